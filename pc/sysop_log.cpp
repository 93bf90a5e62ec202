#include "pc/services.h"

#include "pc/state.h"

namespace pc {

namespace {

int log_node = 0;  // 0: not known yet

// One event, one line: line ends and other control bytes inside a message
// become spaces.
std::string one_line(std::string_view event) {
  std::string out(event);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

void set_sysop_log_node(int node) { log_node = node; }

void sysop_log(std::string_view event) {
  std::string node = log_node > 0 ? std::to_string(log_node) : std::string("-");
  detail::host().sysop_log("node " + node + ": " + one_line(event));
}

namespace detail {
void reset_sysop_log() { log_node = 0; }
}  // namespace detail

}  // namespace pc
