// The real host's lines and console, from the settings.
#include "pc/real_lines.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/handover.h"
#include "host/line.h"
#include "pc/caller_line.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "pc/state.h"

namespace pc::detail {

namespace {

// A BBS waiting for the door to connect gives up soon; so does the door,
// and the start-up ends well within five seconds.
constexpr int CONNECT_BACK_MS = 4000;

// The settings that may name the caller's line: the FOSSIL driver's first,
// then the four UARTs'.
constexpr const char* LINE_SETTINGS[] = {"REELGATE_FOSSIL", "REELGATE_COM1", "REELGATE_COM2", "REELGATE_COM3",
                                         "REELGATE_COM4"};

std::vector<std::string> line_settings() {
  std::vector<std::string> values;
  for (const char* name : LINE_SETTINGS) values.push_back(get_env(name));
  return values;
}

bool is_stdio(const std::string& s) { return s == "stdio" || s == "fd:0" || s == "fd:1"; }

// A line that was named but cannot be had: there is no caller to serve,
// so the start-up ends, said on the console and in the sysop log.
[[noreturn]] void start_up_failed(const std::string& message) {
  writeln(message);
  sysop_log("Start-up failed: " + message);
  Halt(0);
}

// "tcp:HOST:PORT": the door connects to a BBS that waits for it.
std::shared_ptr<host::Line> connect_back(std::string_view target) {
  host::Connection c = host::connect_back(target, CONNECT_BACK_MS);
  if (c.line) return c.line;
  start_up_failed("Cannot connect to " + std::string(target) + ": " + c.error);
}

// What is wrong with a line setting, checked against the descriptors the
// door was given (host::note_inherited_descriptors): "" when nothing.
std::string setting_problem(const std::string& value) {
  std::string problem = host::line_setting_problem(value);
  if (problem.empty() && machine().console_on_stdio && is_stdio(value))
    problem = "standard input/output is the sysop's console (REELGATE_CONSOLE)";
  return problem;
}

// A checked line setting's line, or the end of the start-up naming the
// setting (a device that will not open).
std::shared_ptr<host::Line> named_line(const std::string& name, const std::string& setting) {
  std::string problem;
  std::shared_ptr<host::Line> line = host::open_line(setting, problem);
  if (!line) start_up_failed(name + "=" + setting + ": " + problem);
  return line;
}

}  // namespace

host::ConsoleFds console_fds() {
  return host::choose_console(get_env("REELGATE_CONSOLE"), sysop_at_terminal(machine().args));
}

void console_opened(bool on_stdio) {
  machine().lines_from_settings = true;
  machine().console_on_stdio = on_stdio;
}

MachineLines open_lines() {
  MachineLines lines;
  std::vector<std::string> values = line_settings();
  // Every setting is checked before any line is opened.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (setting_named(values[i]))
      if (std::string problem = setting_problem(values[i]); !problem.empty())
        start_up_failed(std::string(LINE_SETTINGS[i]) + "=" + values[i] + ": " + problem);
  // A UART nobody named has nothing behind it: no serial device is opened
  // that no setting names.
  for (int n = 0; n < 4; ++n)
    if (setting_named(values[n + 1])) lines.com[n] = named_line(LINE_SETTINGS[n + 1], values[n + 1]);
  const std::string& fossil = values[0];
  if (fossil.starts_with("tcp:"))
    lines.fossil = connect_back(std::string_view(fossil).substr(4));
  else if (setting_named(fossil))
    lines.fossil = named_line(LINE_SETTINGS[0], fossil);
  return lines;
}

CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line) {
  if (handle == STDIO_HANDLE) {
    if (machine().console_on_stdio) return CommHandle::CONSOLE;
    if (!host::can_be_line(0) || !host::can_be_line(1)) return CommHandle::NOT_A_LINE;
    line = host::open_line("stdio");
    machine().caller_on_stdio = true;
    return CommHandle::TAKEN;
  }
  host::Handle kind = host::Handle::NOT_OPEN;
  line = host::open_handle(handle, kind);
  if (kind == host::Handle::NOT_OPEN) return CommHandle::NOT_OPEN;
  return line ? CommHandle::TAKEN : CommHandle::NOT_A_LINE;
}

bool stderr_is_callers_line() {
  if (machine().caller_on_stdio && (host::same_file(2, 0) || host::same_file(2, 1))) return true;
  for (const std::string& s : line_settings()) {
    if (!setting_named(s)) continue;
    if (s == "fd:2") return true;
    if (is_stdio(s)) {
      if (host::same_file(2, 0) || host::same_file(2, 1)) return true;
    } else if (s.rfind("fd:", 0) == 0) {
      int fd = std::atoi(s.c_str() + 3);
      if (fd > 2 && host::same_file(2, fd)) return true;
    } else if (s.find('/') != std::string::npos && host::fd_is_path(2, s)) {
      return true;
    }
  }
  return false;
}

}  // namespace pc::detail
