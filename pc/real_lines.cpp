// The real host's lines and console, from the settings.
#include "pc/real_lines.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/handover.h"
#include "host/line.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"

namespace pc::detail {

namespace {

// A BBS waiting for the door to connect gives up soon; so does the door,
// and the start-up ends well within five seconds.
constexpr int CONNECT_BACK_MS = 4000;

// The settings that may name the caller's line: the FOSSIL driver's first.
std::vector<std::string> line_settings() {
  std::vector<std::string> values{get_env("REELGATE_FOSSIL")};
  for (char n = '1'; n <= '4'; ++n) values.push_back(get_env(std::string("REELGATE_COM") + n));
  return values;
}

bool is_stdio(const std::string& s) { return s == "stdio" || s == "fd:0" || s == "fd:1"; }

// Whether the caller's line is the door's own standard input or output (the
// FOSSIL driver or a UART serving it): the terminal there is the caller's.
bool caller_on_stdio() {
  for (const std::string& s : line_settings())
    if (is_stdio(s)) return true;
  return false;
}

// "tcp:HOST:PORT": the door connects to a BBS that waits for it. Without
// that connection there is no caller to serve, so the start-up ends, with
// the target named on the console and in the sysop log.
std::shared_ptr<host::Line> connect_back(std::string_view target) {
  host::Connection c = host::connect_back(target, CONNECT_BACK_MS);
  if (c.line) return c.line;
  std::string message = "Cannot connect to " + std::string(target) + ": " + c.error;
  writeln(message);
  sysop_log("Start-up failed: " + message);
  Halt(0);
}

}  // namespace

host::ConsoleFds console_fds() { return host::choose_console(get_env("REELGATE_CONSOLE"), caller_on_stdio()); }

MachineLines open_lines() {
  MachineLines lines;
  for (int n = 0; n < 4; ++n) {
    std::string setting = get_env("REELGATE_COM" + std::to_string(n + 1));
    // A UART nobody named stands for the machine's own serial device,
    // opened only once the program drives that port.
    lines.com[n] = setting.empty() ? host::open_when_used("/dev/ttyS" + std::to_string(n)) : host::open_line(setting);
  }
  std::string fossil = get_env("REELGATE_FOSSIL");
  if (fossil.starts_with("tcp:"))
    lines.fossil = connect_back(std::string_view(fossil).substr(4));
  else if (!fossil.empty() && fossil != "none")
    lines.fossil = host::open_line(fossil);
  return lines;
}

CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line) {
  host::Handle kind = host::Handle::NOT_OPEN;
  line = host::open_handle(handle, kind);
  if (kind == host::Handle::NOT_OPEN) return CommHandle::NOT_OPEN;
  return line ? CommHandle::TAKEN : CommHandle::NOT_A_LINE;
}

bool stderr_is_callers_line() {
  for (const std::string& s : line_settings()) {
    if (s.empty() || s == "none") continue;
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
