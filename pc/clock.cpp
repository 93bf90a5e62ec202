// The machine clock, delays and the speaker. The virtual clock only moves
// when the program waits, so tests pay nothing for long pauses.
#include "pc/clock.h"

#include "host/clock.h"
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
  if (!m.real) {
    const uint64_t end = m.virtual_ms + ms;
    while (m.virtual_ms < end) {
      testing::advance(std::min<uint64_t>(end - m.virtual_ms, TICK_MS));
      machine_point();
    }
    return;
  }
  // The end is kept in microseconds: one taken from the millisecond clock
  // would be up to a millisecond early. The lines and the keyboard are
  // serviced while the program pauses.
  const uint64_t end = host::monotonic_us() + uint64_t(ms) * 1000;
  for (uint64_t now = host::monotonic_us(); now < end; now = host::monotonic_us()) {
    uint64_t left_ms = (end - now + 999) / 1000;
    host_wait(std::min<uint64_t>(left_ms, TICK_MS));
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
