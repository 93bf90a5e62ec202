// The keyboard buffer: ASCII code and scan code per key, as the BIOS keeps
// them. Reading a key is a machine point; waiting for one idles the machine.
#include "pc/state.h"
#include "pc/crt.h"

namespace pc {
namespace detail {

void key_arrived(uint8_t ascii, uint8_t scan) {
  Machine& m = machine();
  if (m.keys.size() < 256) m.keys.push_back({ascii, scan});  // a full buffer drops keys
}

}  // namespace detail

using namespace detail;

bool keypressed() {
  machine_point();
  Machine& m = machine();
  return m.pending_scan >= 0 || !m.keys.empty();
}

bool local_keyboard() { return host().has_keyboard(); }

char readkey() {
  Machine& m = machine();
  if (m.pending_scan >= 0) {
    char scan = char(m.pending_scan);
    m.pending_scan = -1;
    machine_point();
    return scan;
  }
  while (!keypressed()) release_time_slice();
  if (m.pending_scan >= 0) return readkey();
  Key k = m.keys.front();
  m.keys.pop_front();
  if (k.ascii == 0) m.pending_scan = k.scan;
  return char(k.ascii);
}

std::string read_line(std::size_t limit) {
  std::string line;
  for (;;) {
    char c = readkey();
    if (c == 0) {
      readkey();  // extended keys have no place in a typed line
    } else if (c == '\r') {
      writeln();
      return line;
    } else if (c == '\b') {
      if (!line.empty()) {
        line.pop_back();
        write("\b \b");
      }
    } else if (uint8_t(c) >= ' ' && line.size() < limit) {
      line += c;
      write(c);
    }
  }
}

}  // namespace pc
