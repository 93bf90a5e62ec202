// The door's latencies and memory as a caller meets them, each beside its
// floor taken the same way in the same run. The real `reelgate` runs as a
// BBS runs it: the caller on a pty served by the FOSSIL driver, no console,
// a scratch node with a tar volume. Printed, one figure per line as
// "name value" (milliseconds or KiB):
//   - welcome_ms: from starting the door to the last byte of the welcome
//     screen at the caller; start_floor_ms: from starting bench_hello the
//     same way to its line at the reader. The door's start-up includes the
//     250 ms pause after the information screen.
//   - echo_ms: a letter typed at the name field until its echo arrives;
//     echo_floor_ms: the same for bench_echo on an identical raw pty, a
//     trivial echo program that pauses 20 ms before each echo as the door's
//     key reader does. The difference is the door's own time beyond the
//     pause; the floor carries the pause and the wake-up after it.
//   - restore_ms: the volume's digit and Enter typed until the name field is
//     ready again; tape_ms: right after it, the same restore run by Tape
//     alone as the door's interpreter runs it (a new process, standard
//     output to a file). The door's figure includes two 20 ms key pauses.
//   - memory_kib: the door's peak resident memory (VmHWM) at the leave
//     question, after all restores; hello_memory_kib: bench_hello's.
//   - quit_ms: "Q" typed at the welcome screen until the door has ended
//     (a door of its own, started for it).
// REELGATE_BENCH_ROAD=uart puts the caller on the door's own UART driver
// (INTERNAL, the pty as REELGATE_COM1, DOOR.SYS at 38400) instead of the
// FOSSIL driver.
// Left out: the sysop's console (none is attached), the drawing of screens
// on a terminal, and the time the caller's own terminal would take.
//
//   bench_visit [visits]      (default 3; five restores and 100 keys a visit)
//   bench_visit --node DIR    only lays out a node in DIR (for scripts/bench)
// REELGATE_BENCH_DOOR names another build directory whose reelgate, Tape
// and dlz.com are measured instead (for a before/after comparison).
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

bool uart_road() {
  const char* road = std::getenv("REELGATE_BENCH_ROAD");
  return road && std::string(road) == "uart";
}

const std::string NAME_READY = "\x1b[12;20f \x1b[12;20f";   // the name field waits for a key
const std::string VOLUME_READY = "\x1b[20;29f \x1b[20;29f";  // the volume field waits
const std::string WELCOME_END = " Hit \"Q\" to quit now or ENTER to continue. ";
const std::string LEAVE_QUESTION = "Leave the Reelgate now (Y/N)";
constexpr int RESTORES_PER_VISIT = 5;
constexpr int ECHOES_PER_VISIT = 100;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_visit: %s\n", why.c_str());
  std::exit(1);
}

void figure(const char* name, double value) { std::printf("%s %.3f\n", name, value); }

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

void make_node(const fs::path& node, const fs::path& door_build) {
  fs::remove_all(node);
  fs::create_directories(node / "RESTORE");
  fs::create_directories(node / "volumes" / "ARCHIVE");
  write_file(node / "volumes" / "ARCHIVE" / "README.TXT", std::string(64 * 1024, 'x'));
  write_file(node / "volumes" / "ARCHIVE" / "OTHER.ZIP", "other");
  if (run({"tar", "-cf", "VOL1.TAR", "ARCHIVE"}, node / "volumes") != 0) fail("tar could not make the volume");
  write_file(node / "reelgate.cfg", crlf({"Bench BBS", "1", "ARCHIVE", "RESTORE", "1", "CALLS.LOG", "0", "0",
                                          "FLAG.TXT", "TXT", "ZIP"}));
  write_file(node / "HINGEWRK.CTL", uart_road() ? crlf({"BBSTYPE DOORSYS", "INTERNAL"}) : crlf({"BBSTYPE DOORSYS"}));
  std::vector<std::string> door_sys(20);
  door_sys[0] = "COM1:";
  if (uart_road()) door_sys[1] = "38400";
  door_sys[4] = uart_road() ? "38400" : "19200";
  door_sys[9] = "BENCH CALLER";
  door_sys[18] = "60";
  door_sys[19] = "GR";
  write_file(node / "DOOR.SYS", crlf(door_sys));
  write_file(node / "CALLS.LOG", "");
  for (const char* tool : {"tools/tape/Tape", "tools/dlz/dlz.com"})
    fs::copy_file(door_build / tool, node / fs::path(tool).filename(), fs::copy_options::overwrite_existing);
}

// A program on a raw pty as its standard input and output, as a BBS starts
// a door; the bench holds the master.
struct OnPty {
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  void start(const fs::path& program, const fs::path& dir) {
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
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv(uart_road() ? "REELGATE_COM1" : "REELGATE_FOSSIL", "stdio", 1);
      setenv("REELGATE_CONSOLE", "none", 1);
      setenv("DLZ_ACCESS_WORD", "Marigold", 1);
      setenv("TAPE_VOLUMES", (dir / "volumes").c_str(), 1);
      setenv("TAPE_CATALOGS", (dir / "catalogs").c_str(), 1);
      unsetenv("COMSPEC");
      execl(program.c_str(), program.c_str(), (char*)nullptr);
      _exit(127);
    }
  }

  // Reads until `marker` has arrived after what was seen before.
  void wait_for(const std::string& marker) {
    // A marker may straddle two reads, but not reach back into what an
    // earlier wait already saw in full.
    std::size_t from = seen.size() >= marker.size() ? seen.size() - marker.size() + 1 : 0;
    while (seen.find(marker, from) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) fail("the program stopped before \"" + marker + "\"");
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) fail("the line closed");
      seen.append(buffer, std::size_t(n));
    }
  }

  void send(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) fail("cannot type");
  }

  // Peak resident memory so far, in KiB.
  long peak_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    fail("no VmHWM");
  }

  int finish() {
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// A letter into the name field until its echo; the backspace after it puts
// the field back so it never fills.
double echo_once(OnPty& door) {
  Clock::time_point t0 = Clock::now();
  door.send("a");
  door.wait_for("A");  // the field shows names in capitals
  double ms = ms_since(t0);
  door.send("\b");
  door.wait_for(NAME_READY);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  bool node_only = argc > 2 && std::string(argv[1]) == "--node";
  int visits = argc > 1 && !node_only ? std::max(1, std::atoi(argv[1])) : 3;
  fs::path own_build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const char* other = std::getenv("REELGATE_BENCH_DOOR");
  fs::path door_build = other && *other ? fs::path(other) : own_build;
  fs::path door_program = door_build / "app" / "reelgate";
  fs::path hello = own_build / "bench" / "bench_hello";
  if (!fs::exists(door_program) || !fs::exists(door_build / "tools/tape/Tape") || !fs::exists(hello) ||
      !fs::exists(own_build / "bench" / "bench_echo"))
    fail("build reelgate, Tape, dlz.com, bench_hello and bench_echo first");
  if (node_only) {
    make_node(fs::absolute(argv[2]), door_build);
    return 0;
  }
  fs::path node = fs::temp_directory_path() / ("reelgate-bench-" + std::to_string(getpid()));
  make_node(node, door_build);
  setenv("TAPE_VOLUMES", (node / "volumes").c_str(), 1);
  setenv("TAPE_CATALOGS", (node / "catalogs").c_str(), 1);
  const std::string tape_program = (node / "Tape").string();

  for (int v = 0; v < visits; ++v) {
    // Process start and memory floor first, then the door, in turn.
    OnPty floor;
    Clock::time_point started = Clock::now();
    floor.start(hello, node);
    floor.wait_for("hello");
    figure("start_floor_ms", ms_since(started));
    figure("hello_memory_kib", double(floor.peak_kib()));
    floor.send("x");
    floor.finish();

    OnPty door;
    started = Clock::now();
    door.start(door_program, node);
    door.wait_for(WELCOME_END);
    figure("welcome_ms", ms_since(started));
    door.send("\r");
    door.wait_for(NAME_READY);

    OnPty echo;
    echo.start(own_build / "bench" / "bench_echo", node);
    for (int i = 0; i < ECHOES_PER_VISIT; ++i) {
      figure("echo_ms", echo_once(door));
      Clock::time_point t0 = Clock::now();
      echo.send("a");
      echo.wait_for("a");
      figure("echo_floor_ms", ms_since(t0));
    }
    kill(echo.pid, SIGKILL);
    echo.finish();

    for (int r = 0; r < RESTORES_PER_VISIT; ++r) {
      door.send("readme.txt\r");
      door.wait_for(VOLUME_READY);
      Clock::time_point t0 = Clock::now();
      door.send("1\r");
      door.wait_for(NAME_READY);
      figure("restore_ms", ms_since(t0));
      t0 = Clock::now();
      int code = run({tape_program, "RESTORE", "\\ARCHIVE\\README.TXT", "RESTORE\\", "/O/V=1"}, node,
                     (node / "TAPETEMP").string());
      figure("tape_ms", ms_since(t0));
      if (code != 0) fail("Tape alone did not restore the file");
    }
    door.send("\r");
    door.wait_for(LEAVE_QUESTION);
    figure("memory_kib", double(door.peak_kib()));
    door.send("Y");
    if (door.finish() != 1) fail("the visit did not end with exit code 1");

    OnPty quitting;
    quitting.start(door_program, node);
    quitting.wait_for(WELCOME_END);
    Clock::time_point t0 = Clock::now();
    quitting.send("Q");
    int status = 0;
    waitpid(quitting.pid, &status, 0);
    figure("quit_ms", ms_since(t0));
    close(quitting.master);
  }
  // Every timed restore at the door must have been a real one.
  std::ifstream log(node / "CALLS.LOG");
  int restored = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("Restored from Volume#") != std::string::npos) ++restored;
  fs::remove_all(node);
  if (restored != visits * RESTORES_PER_VISIT) fail("the door restored " + std::to_string(restored) + " files, not all");
  return 0;
}
