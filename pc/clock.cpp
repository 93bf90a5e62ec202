// The machine clock, delays and the speaker. The virtual clock only moves
// when the program waits, so tests pay nothing for long pauses.
#include "pc/clock.h"

#include "pc/crt.h"
#include "pc/state.h"

namespace pc {

using namespace detail;

uint64_t milliseconds() { return machine().real ? host_milliseconds() : machine().virtual_ms; }

TimeOfDay time_of_day() {
  Machine& m = machine();
  if (m.real) return host_time_of_day();
  const TimeOfDay& s = m.start_time;
  uint64_t day_ms = 24ULL * 3600 * 1000;
  uint64_t start = ((uint64_t(s.hour) * 60 + s.minute) * 60 + s.second) * 1000 + uint64_t(s.hundredths) * 10;
  uint64_t now = (start + m.virtual_ms) % day_ms;
  return {uint16_t(now / 3600000), uint16_t(now / 60000 % 60), uint16_t(now / 1000 % 60), uint16_t(now / 10 % 100)};
}

void delay(unsigned ms) {
  Machine& m = machine();
  machine_point();
  const uint64_t end = milliseconds() + ms;
  // Step by timer ticks so the lines and the keyboard are serviced while
  // the program pauses.
  for (uint64_t now = milliseconds(); now < end; now = milliseconds()) {
    uint64_t step = std::min<uint64_t>(end - now, TICK_MS);
    if (m.real)
      host_wait(step);
    else
      testing::advance(step);
    machine_point();
  }
}

void sound(unsigned hz) {
  Machine& m = machine();
  if (m.tone_on) nosound();
  m.tones.push_back({hz, milliseconds(), milliseconds()});
  m.tone_on = true;
}

void nosound() {
  Machine& m = machine();
  if (!m.tone_on) return;
  m.tones.back().off_ms = milliseconds();
  m.tone_on = false;
}

}  // namespace pc
