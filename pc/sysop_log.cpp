#include "pc/sysop_log.h"

#include "host/clock.h"
#include "host/files.h"
#include "pc/dos.h"
#include "pc/state.h"

namespace pc {

namespace {

struct SysopLog {
  int node = 0;  // 0: not known yet
  std::vector<std::string> virtual_lines;
};

SysopLog& state() {
  static SysopLog s;
  return s;
}

// One event, one line: line ends and other control bytes inside a message
// become spaces.
std::string one_line(std::string_view event) {
  std::string out(event);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string log_path() {
  std::string path = get_env("REELGATE_LOG");
  if (path.empty()) return "reelgate.log";
  return path;
}

}  // namespace

void set_sysop_log_node(int node) { state().node = node; }

void sysop_log(std::string_view event) {
  SysopLog& s = state();
  std::string body = "node " + (s.node > 0 ? std::to_string(s.node) : std::string("-")) + ": " + one_line(event);
  if (!detail::machine().real) {
    s.virtual_lines.push_back(body);
    return;
  }
  std::string line = host::timestamp() + " " + body + "\n";
  std::string path = log_path();
  if (path != "none") host::append_line(path, line);
  detail::host_report(line);
}

namespace detail {
void reset_sysop_log() { state() = SysopLog{}; }
}  // namespace detail

namespace testing {
const std::vector<std::string>& sysop_log_lines() { return state().virtual_lines; }
}  // namespace testing

}  // namespace pc
