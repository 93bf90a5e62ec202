// Who stands where at run time: the console and the caller's line.
#include "pc/caller_line.h"

#include <memory>
#include <string_view>

#include "host/line.h"
#include "pc/dos.h"
#include "pc/fossil.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/uart8250.h"

namespace pc {

namespace {

using detail::machine;

bool named(const std::string& setting) { return !setting.empty() && setting != "none"; }
bool is_stdio(const std::string& setting) { return setting == "stdio" || setting == "fd:0" || setting == "fd:1"; }

CallerLine put_caller_on_stdio(bool fossil_road, int port) {
  if (machine().console_on_stdio) return CallerLine::AT_CONSOLE;
  if (!host::can_be_line(0) || !host::can_be_line(1)) return CallerLine::NOWHERE;
  std::shared_ptr<host::Line> line = host::open_line("stdio");
  if (fossil_road)
    install_fossil(line);
  else
    com_port(port)->attach(line);
  machine().caller_on_stdio = true;
  return CallerLine::HANDED_OVER;
}

}  // namespace

bool sysop_at_terminal(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "?" || args[0] == "/?")) return true;
  for (const std::string& arg : args)
    if (arg.size() >= 2 && arg[0] == '/' && std::string_view("LSMlsm").find(arg[1]) != std::string_view::npos)
      return true;
  return false;
}

void lines_from_settings(bool console_on_stdio) {
  machine().lines_from_settings = true;
  machine().console_on_stdio = console_on_stdio;
}

std::string line_settings_problem() {
  for (const char* name : {"REELGATE_FOSSIL", "REELGATE_COM1", "REELGATE_COM2", "REELGATE_COM3", "REELGATE_COM4"}) {
    std::string value = get_env(name);
    if (!named(value)) continue;
    std::string problem = host::line_setting_problem(value);
    if (problem.empty() && machine().console_on_stdio && is_stdio(value))
      problem = "standard input/output is the sysop's console (REELGATE_CONSOLE)";
    if (!problem.empty()) return std::string(name) + "=" + value + ": " + problem;
  }
  return {};
}

CallerLine settle_caller_line(bool fossil_road, int port) {
  if (fossil()) return CallerLine::HANDED_OVER;  // REELGATE_FOSSIL or a DOOR32.SYS handle
  if (!machine().lines_from_settings) return CallerLine::AS_NAMED;
  if (port >= 1 && port <= 4 && named(get_env("REELGATE_COM" + std::to_string(port)))) return CallerLine::AS_NAMED;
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
  return put_caller_on_stdio(true, 1);
}

bool caller_on_stdio() { return machine().caller_on_stdio; }

}  // namespace pc
