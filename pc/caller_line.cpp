// The caller's line once the drop file is read.
#include "pc/caller_line.h"

#include <memory>
#include <string_view>

#include "pc/dos.h"
#include "pc/fossil.h"
#include "pc/serial_boot.h"
#include "pc/services.h"
#include "pc/state.h"
#include "pc/uart8250.h"

namespace pc {

namespace {

using detail::machine;

// Standard input/output as the caller's line, made by the host.
CallerLine put_caller_on_stdio(bool fossil_road, int port) {
  std::shared_ptr<host::Line> line;
  // The host decides what standard input/output is. TAKEN gives a line to hand on, CONSOLE means
  // the sysop sits there, and any other answer leaves the caller nowhere.
  switch (detail::host().open_comm_handle(STDIO_HANDLE, line)) {
    case CommHandle::TAKEN: break;
    case CommHandle::CONSOLE: return CallerLine::AT_CONSOLE;
    default: return CallerLine::NOWHERE;
  }
  // The same line goes either to the FOSSIL driver or to the UART at the drop file's port,
  // whichever one the door drives.
  if (fossil_road)
    install_fossil(line);
  else
    com_port(port)->attach(line);
  return CallerLine::HANDED_OVER;
}

}  // namespace

bool sysop_at_terminal(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "?" || args[0] == "/?")) return true;
  // Only the first argument counts for the hot-key screen. /L, /S or /M may appear anywhere, in
  // either case, and only the letter after the slash is checked, so "/Local" matches too.
  for (const std::string& arg : args)
    if (arg.size() >= 2 && arg[0] == '/' && std::string_view("LSMlsm").find(arg[1]) != std::string_view::npos)
      return true;
  return false;
}

CallerLine settle_caller_line(bool fossil_road, int port) {
  if (fossil()) return CallerLine::HANDED_OVER;  // REELGATE_FOSSIL or a DOOR32.SYS handle
  // A test's machine has the lines its test attached.
  if (!machine().lines_from_settings) return CallerLine::AS_NAMED;
  // A REELGATE_COMn that names a device takes precedence over standard input/output. Ports outside
  // 1..4 skip this check.
  if (port >= 1 && port <= 4 && setting_named(get_env("REELGATE_COM" + std::to_string(port)))) return CallerLine::AS_NAMED;
  if (!fossil_road && !com_port(port)) return CallerLine::NOWHERE;
  return put_caller_on_stdio(fossil_road, port);
}

std::string caller_line_advice(CallerLine where) {
  std::string why = where == CallerLine::AT_CONSOLE
                        ? "standard input/output is the sysop's console (REELGATE_CONSOLE)"
                        : "standard input/output is not a terminal, socket, pipe or FIFO";
  return "No caller's line is named and " + why +
         ": set REELGATE_FOSSIL (stdio, fd:N, tcp:HOST:PORT or a device), or REELGATE_COMn for the drop file's port";
}

CallerLine take_stdio_handle() {
  if (fossil()) return CallerLine::HANDED_OVER;
  if (!machine().lines_from_settings) return CallerLine::AS_NAMED;
  // A stdio handle always takes the FOSSIL road, so the port number passed here is not used.
  return put_caller_on_stdio(true, 1);
}

}  // namespace pc
