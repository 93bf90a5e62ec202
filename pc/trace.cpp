// The machine's trace.
#include "pc/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "pc/clock.h"
#include "pc/serial_boot.h"

namespace pc::trace {

namespace {

std::string trace_path;
bool tell_failure = false;

void say(const char* what) {
  if (tell_failure) std::fprintf(stderr, "reelgate: cannot %s the trace %s: %s\n", what, trace_path.c_str(), std::strerror(errno));
}

// A trace that stopped being written is said once and closed: the rest of
// the visit runs untraced rather than tracing into nothing.
void give_up() {
  say("write");
  std::fclose(file);
  file = nullptr;
}

// Text as one line of the trace: printable ASCII as it is, the rest as
// C escapes.
std::string escaped(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\a': out += "\\a"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F)
          out += ch;
        else
          out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

}  // namespace

bool start(const std::string& path, bool tell) {
  stop();
  trace_path = path;
  tell_failure = tell;
  file = std::fopen(path.c_str(), "a");
  if (!file) {
    say("open");
    return false;
  }
  event("trace start");
  return true;
}

void stop() {
  if (!file) return;
  idle();
  if (!file) return;
  event("trace end");
  if (std::fclose(file) != 0) say("write");
  file = nullptr;
}

void event(const char* format, ...) {
  if (!file) return;
  uint64_t ms = milliseconds();
  std::fprintf(file, "%7llu.%03u ", (unsigned long long)(ms / 1000), unsigned(ms % 1000));
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  if (std::ferror(file)) [[unlikely]]
    give_up();
}

void port(std::string_view device, bool write, uint16_t port, std::string_view reg, uint8_t value) {
  event("%-6.*s %s %03X %-4.*s %s %02X", int(device.size()), device.data(), write ? "out" : "in ", port,
        int(reg.size()), reg.data(), write ? "<-" : "->", value);
}

void interrupt_call(uint8_t number, const Registers& a, const Registers& b) {
  event("int %02Xh  AX=%04X BX=%04X CX=%04X DX=%04X -> AX=%04X BX=%04X CX=%04X DX=%04X", number, a.ax, a.bx,
        a.cx, a.dx, b.ax, b.bx, b.cx, b.dx);
}

void console(std::string_view text, bool line_end) {
  if (!file) return;
  std::string quoted = escaped(text);
  if (line_end) quoted += "\\r\\n";
  event("console \"%s\"", quoted.c_str());
}

void carrier(std::string_view line, LineTally& tally, bool up) {
  if (tally.carrier == int(up)) return;
  bool first = tally.carrier < 0;
  tally.carrier = up;
  if (first && !up) return;  // no carrier on a line nobody called on yet says nothing
  counts(line, tally);
  event("line   %.*s carrier %s", int(line.size()), line.data(), up ? "up" : "down");
}

void counts(std::string_view line, LineTally& tally) {
  if (tally.in == tally.shown_in && tally.out == tally.shown_out) return;
  event("line   %.*s bytes in %llu out %llu (total in %llu out %llu)", int(line.size()), line.data(),
        (unsigned long long)(tally.in - tally.shown_in), (unsigned long long)(tally.out - tally.shown_out),
        (unsigned long long)tally.in, (unsigned long long)tally.out);
  tally.shown_in = tally.in;
  tally.shown_out = tally.out;
}

void idle() {
  if (!file) return;
  trace_line_counts();
  if (file && std::fflush(file) != 0) give_up();
}

}  // namespace pc::trace
