// The machine's trace: one line per event, with the machine's time, to the
// file REELGATE_TRACE names. Port reads and writes of the UARTs and the
// interrupt controller, interrupts raised and served, INT 14h calls with
// their registers, line events (carrier up and down, bytes in and out as
// counts), text written to the console and program runs. Off, it costs one
// test of a pointer per event.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/cpu.h"

namespace pc::trace {

inline std::FILE* file = nullptr;  // the open trace, or nullptr when off
inline bool on() { return file != nullptr; }

// Opens (appending) and closes the trace; false when it cannot be opened.
// `tell`: a trace that cannot be opened or written is said once on
// standard error (never when that is the caller's line); a trace that
// fails is closed and tracing stops.
bool start(const std::string& path, bool tell = false);
void stop();

// A line of its own: the machine's time, then the text.
void event(const char* format, ...) __attribute__((format(printf, 1, 2)));
void port(std::string_view device, bool write, uint16_t port, std::string_view reg, uint8_t value);
void interrupt_call(uint8_t number, const Registers& before, const Registers& after);
// Text written to the console, quoted, with `line_end` as the CR LF that
// follows it. Control bytes, bytes above 7Eh, the quote and the backslash
// are escaped (\r \n \a \t \" \\, else \xNN), so an event stays one line.
void console(std::string_view text, bool line_end);

// Bytes through one line, shown as counts when the machine waits.
struct LineTally {
  uint64_t in = 0, out = 0;
  uint64_t shown_in = 0, shown_out = 0;
  int carrier = -1;  // unknown until first seen
};
void carrier(std::string_view line, LineTally& tally, bool up);
void counts(std::string_view line, LineTally& tally);
// The machine waits or ends: counts of the lines that moved, and the file
// is flushed.
void idle();

}  // namespace pc::trace
