// Running programs, and the machine's own command interpreter.
//
// "/C program words > file" is carried out here: the tail is split at
// blanks, the program is looked up in the current directory, the door's
// program directory and on PATH (without regard to case, with .com, .exe
// or nothing), its output goes to the named file, and it is started
// directly. No host shell ever sees a tail, so "|", ";", "&", "`" or "$("
// in it are only text. An empty tail gives the sysop a shell on the local
// console; any other tail without "/C" is a bad command.
#include <algorithm>
#include <cerrno>

#include "host/files.h"
#include "host/poll.h"
#include "host/process.h"
#include "host/program_run.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/crt.h"
#include "pc/dosname.h"
#include "pc/state.h"

namespace pc::detail {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

std::string base_name(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool is_own_interpreter(std::string_view program) { return lower(base_name(program)) == "command.com"; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The names a program may have on disk: as written, and with .com or .exe
// added (or, for a DOS name that has one, taken away: Linux programs rarely
// carry it).
std::vector<std::string> program_names(const std::string& name) {
  std::string ext = lower(name.size() > 4 ? name.substr(name.size() - 4) : "");
  if (ext == ".com" || ext == ".exe") return {name, name.substr(0, name.size() - 4)};
  if (base_name(name).find('.') != std::string::npos) return {name};
  return {name, name + ".com", name + ".exe"};
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Where a program named without a directory is looked for: the node's own
// directory, then the programs installed with the door (found from the
// door's own file, so any install prefix works), then PATH.
std::vector<std::string> program_directories() {
  std::vector<std::string> dirs{"."};
  std::string own = host::own_program_directory();
  if (!own.empty()) dirs.push_back(join(own, REELGATE_PROGRAM_DIR));
  std::string path = get_env("PATH");
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || path[i] == ':') {
      std::string dir = path.substr(start, i - start);
      dirs.push_back(dir.empty() ? "." : dir);
      start = i + 1;
    }
  return dirs;
}

std::string find_program(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) {
    // A name with a directory is looked up there only.
    for (const std::string& candidate : program_names(name)) {
      HostName h = host_name(candidate);
      if (!h.error && h.exists && host::is_executable_file(h.path)) return h.path;
    }
    return {};
  }
  for (const std::string& dir : program_directories())
    for (const std::string& candidate : program_names(name)) {
      std::string found = find_in_directory(dir, candidate);
      if (found.empty()) continue;
      std::string full = join(dir, found);
      if (host::is_executable_file(full)) return dir == "." ? "./" + found : full;
    }
  return {};
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  for (const auto& [name, value] : machine().env) env.push_back(name + "=" + value);
  return env;
}

// A program's console output, shown as a DOS console would: LF alone also
// returns to the start of the line. Reads what is there, or everything up
// to the end once the program has ended.
void show_output(int fd, char& last, bool to_the_end) {
  for (;;) {
    std::vector<host::Waited> w{{fd}};
    host::wait_for(w, 0);
    if (!w[0].ready && !(to_the_end && w[0].hangup)) return;
    char buffer[512];
    long n = host::read_some(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    std::string text;
    for (long i = 0; i < n; ++i) {
      if (buffer[i] == '\n' && last != '\r') text += '\r';
      text += buffer[i];
      last = buffer[i];
    }
    write(text);
    if (!to_the_end) return;
  }
}

host::ProgramRun& program_run() { return host().program_run(); }

// Waits for the run while the machine keeps running: the lines are
// serviced and interrupts delivered, so a caller's keys are not lost. The
// wait is the machine's one wait; the host knows from its run whether the
// program holds the sysop's terminal.
int wait_run() {
  host::ProgramRun& run = program_run();
  int output_fd = run.output_fd();
  int status = 0;
  char last = 0;
  for (;;) {
    if (output_fd >= 0) show_output(output_fd, last, false);
    if (run.finished(status)) break;
    run.watch_round();
    std::vector<host::Waited> sources;
    run.add_waited(sources);
    full_machine_point();
    machine_wait(host().microseconds() + uint64_t(run.wait_ms(int(TICK_MS))) * 1000, sources);
  }
  if (output_fd >= 0) show_output(output_fd, last, true);
  run.end();
  return status;
}

int run(const std::string& path, std::vector<std::string> argv, int stdout_fd) {
  host::Spawn job;
  job.path = path;
  job.argv = std::move(argv);
  job.env = environment();
  job.stdout_fd = job.stderr_fd = stdout_fd;
  int error = program_run().start(job, true, false);
  if (error != 0) return error == ENOMEM ? NOT_ENOUGH_MEMORY : ACCESS_DENIED;
  machine().child_exit_code = wait_run();
  return DOS_OK;
}

int run_shell() {
  Machine& m = machine();
  std::string shell = get_env("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  host::Spawn job;
  job.path = shell;
  job.argv = {shell};
  job.env = environment();
  host::Terminal* terminal = host().terminal();
  bool console = terminal && terminal->active();
  bool foreground = false;
  if (console) {
    // The sysop's terminal in its normal mode for the shell, and Ctrl-C
    // typed there is the shell's, not a reason to end the door.
    terminal->leave();
    job.stdin_fd = job.stdout_fd = job.stderr_fd = terminal->input_fd();
    host::ignore_interrupt(true);
    // On the terminal the door was started from, the shell's group is the
    // one that reads it while it runs.
    foreground = host::in_foreground(terminal->input_fd());
    if (foreground) job.foreground_fd = terminal->input_fd();
  }
  int error = program_run().start(job, false, true);
  if (error == 0) m.child_exit_code = wait_run();
  if (foreground) host::take_foreground(terminal->input_fd());
  if (console) {
    host::ignore_interrupt(false);
    terminal->enter();
    terminal->redraw_all();
  }
  return error == 0 ? DOS_OK : FILE_NOT_FOUND;
}

void bad_command(int stdout_fd) {
  const char message[] = "Bad command or file name\r\n";
  if (stdout_fd >= 0)
    host::write_all(stdout_fd, message, sizeof message - 1);
  else
    write(message);
  machine().child_exit_code = 1;
}

int interpret(std::string_view tail) {
  std::vector<std::string> words = split_words(tail);
  if (words.empty()) return run_shell();
  // Anything but "/C" first is refused: only an empty tail means a shell.
  if (lower(words[0]) != "/c") {
    bad_command(-1);
    return DOS_OK;
  }
  words.erase(words.begin());

  std::vector<std::string> command;
  std::string output;
  bool append = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w[0] != '>') {
      command.push_back(w);
      continue;
    }
    append = w.rfind(">>", 0) == 0;
    std::string target = w.substr(append ? 2 : 1);
    if (target.empty() && i + 1 < words.size()) target = words[++i];
    output = target;
  }
  machine().child_exit_code = 0;
  if (command.empty()) return DOS_OK;

  int out_fd = -1;
  if (!output.empty()) {
    HostName h = host_name(output);
    int fd = h.error ? -1 : (append ? host::open_append(h.path) : host::open_truncate(h.path));
    if (fd < 0) {
      writeln("File creation error");
      machine().child_exit_code = 1;
      return DOS_OK;
    }
    out_fd = fd;
  }
  std::string path = find_program(command[0]);
  int result = DOS_OK;
  if (path.empty())
    bad_command(out_fd);
  else
    result = run(path, command, out_fd);
  host::close_fd_quietly(out_fd);
  return result;
}

}  // namespace

int run_program(std::string_view program, std::string_view tail) {
  if (is_own_interpreter(program)) return interpret(tail);
  std::string path = find_program(std::string(program));
  if (path.empty()) return FILE_NOT_FOUND;
  std::vector<std::string> argv{std::string(program)};
  for (std::string& w : split_words(tail)) argv.push_back(std::move(w));
  return run(path, argv, -1);
}

void stop_running_child() { program_run().stop(); }

void forget_interruption() { program_run().forget_interruption(); }

}  // namespace pc::detail

namespace pc {
void set_run_watch(RunWatch watch) { detail::program_run().set_watch(watch); }
bool run_interrupted() { return detail::program_run().interrupted(); }
}  // namespace pc
