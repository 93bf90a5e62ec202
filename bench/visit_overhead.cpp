// How long the built door takes to greet a caller, and what it adds around
// one restore. The real `reelgate` runs as a BBS runs it (caller on a pty
// served by the FOSSIL driver) on a scratch node with a tar volume; the
// figures are wall-clock times:
//   - start to welcome: from starting the program to the last byte of the
//     welcome screen reaching the caller;
//   - one restore: from the volume's Enter to the next name field ready;
//   - Tape alone: the same restore run directly, as the door's interpreter
//     runs it (a new process, output to a file);
//   - the door's overhead: one restore less Tape alone. It includes the key
//     reader's 20 ms wait after each of the two keys (the volume digit and
//     Enter), which gives an escape sequence time to arrive.
//
//   bench_visit_overhead [visits]      (default 5; five restores per visit)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string NAME_READY = "\x1b[12;20f \x1b[12;20f";   // the name field waits for a key
const std::string VOLUME_READY = "\x1b[20;29f \x1b[20;29f";  // the volume field waits
const std::string WELCOME_END = " Hit \"Q\" to quit now or ENTER to continue. ";

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_visit_overhead: %s\n", why.c_str());
  std::exit(1);
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

int run(const std::vector<std::string>& argv, const fs::path& dir, const std::string& output = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path make_node(const fs::path& build) {
  fs::path node = fs::temp_directory_path() / ("reelgate-bench-" + std::to_string(getpid()));
  fs::remove_all(node);
  fs::create_directories(node / "RESTORE");
  fs::create_directories(node / "volumes" / "ARCHIVE");
  std::string payload(64 * 1024, 'x');
  write_file(node / "volumes" / "ARCHIVE" / "README.TXT", payload);
  write_file(node / "volumes" / "ARCHIVE" / "OTHER.ZIP", "other");
  if (run({"tar", "-cf", "VOL1.TAR", "ARCHIVE"}, node / "volumes") != 0) fail("tar could not make the volume");
  write_file(node / "reelgate.cfg", crlf({"Bench BBS", "1", "ARCHIVE", "RESTORE", "1", "CALLS.LOG", "0", "0",
                                          "FLAG.TXT", "TXT", "ZIP"}));
  write_file(node / "HINGEWRK.CTL", crlf({"BBSTYPE DOORSYS"}));
  std::vector<std::string> door_sys(20);
  door_sys[0] = "COM1:";
  door_sys[4] = "19200";
  door_sys[9] = "BENCH CALLER";
  door_sys[18] = "60";
  door_sys[19] = "GR";
  write_file(node / "DOOR.SYS", crlf(door_sys));
  write_file(node / "CALLS.LOG", "");
  for (const char* tool : {"tools/tape/Tape", "tools/dlz/dlz.com"})
    fs::copy_file(build / tool, node / fs::path(tool).filename(), fs::copy_options::overwrite_existing);
  return node;
}

struct Door {
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  void start(const fs::path& program, const fs::path& node) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("no pty");
    std::string slave_name = ptsname(master);
    pid = fork();
    if (pid == 0) {
      setsid();
      int slave = open(slave_name.c_str(), O_RDWR);
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
      dup2(slave, 0);
      dup2(slave, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(node.c_str()) != 0) _exit(126);
      setenv("REELGATE_FOSSIL", "stdio", 1);
      setenv("REELGATE_CONSOLE", "none", 1);
      setenv("DLZ_ACCESS_WORD", "Marigold", 1);
      setenv("TAPE_VOLUMES", (node / "volumes").c_str(), 1);
      unsetenv("COMSPEC");
      execl(program.c_str(), program.c_str(), (char*)nullptr);
      _exit(127);
    }
  }

  // Reads what the door sends until `marker` has arrived after `from`.
  void wait_for(const std::string& marker) {
    std::size_t from = seen.size();
    while (seen.find(marker, from > marker.size() ? from - marker.size() : 0) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) fail("the door stopped before \"" + marker + "\"");
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) fail("the line closed");
      seen.append(buffer, std::size_t(n));
    }
  }

  void send(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) fail("cannot type");
  }

  int finish() {
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

struct Figures {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
  }
  double mean() {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / double(values.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  int visits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  fs::path door_program = build / "app" / "reelgate";
  if (!fs::exists(door_program) || !fs::exists(build / "tools/tape/Tape"))
    fail("build the targets reelgate, Tape and dlz.com first");
  fs::path node = make_node(build);

  Figures welcome, cycle, tape;
  for (int v = 0; v < visits; ++v) {
    Door door;
    Clock::time_point started = Clock::now();
    door.start(door_program, node);
    door.wait_for(WELCOME_END);
    welcome.add(ms_since(started));
    door.send("\r");
    door.wait_for(NAME_READY);
    for (int r = 0; r < 5; ++r) {
      door.send("readme.txt\r");
      door.wait_for(VOLUME_READY);
      Clock::time_point t0 = Clock::now();
      door.send("1\r");
      door.wait_for(NAME_READY);
      cycle.add(ms_since(t0));
    }
    door.send("\rY");
    if (door.finish() != 1) fail("the visit did not end with exit code 1");
  }
  // Every timed restore at the door must have been a real one.
  std::ifstream log(node / "CALLS.LOG");
  int restored = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("Restored from Volume#") != std::string::npos) ++restored;
  if (restored != visits * 5) fail("the door restored " + std::to_string(restored) + " files, not all");

  setenv("TAPE_VOLUMES", (node / "volumes").c_str(), 1);
  std::string tape_program = (node / "Tape").string();
  for (int i = 0; i < visits * 5; ++i) {
    Clock::time_point t0 = Clock::now();
    int code = run({tape_program, "RESTORE", "\\ARCHIVE\\README.TXT", "RESTORE\\", "/O/V=1"}, node,
                   (node / "TAPETEMP").string());
    tape.add(ms_since(t0));
    if (code != 0) fail("Tape alone did not restore the file");
  }
  fs::remove_all(node);

  std::printf("visits: %d, restores: %zu\n", visits, cycle.values.size());
  std::printf("start to welcome screen:  median %7.2f ms  mean %7.2f ms\n", welcome.median(), welcome.mean());
  std::printf("one restore at the door:  median %7.2f ms  mean %7.2f ms\n", cycle.median(), cycle.mean());
  std::printf("Tape alone:               median %7.2f ms  mean %7.2f ms\n", tape.median(), tape.mean());
  std::printf("door's own overhead:      median %7.2f ms  mean %7.2f ms\n", cycle.median() - tape.median(),
              cycle.mean() - tape.mean());
  return 0;
}
