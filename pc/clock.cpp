// The machine clock, delays and the speaker, all from the host.
#include "pc/clock.h"

#include <algorithm>

#include "pc/crt.h"
#include "pc/state.h"
#include "pc/trace.h"

namespace pc {

using namespace detail;

uint64_t milliseconds() { return host().milliseconds(); }

TimeOfDay time_of_day() { return host().time_of_day(); }

void delay(unsigned ms) {
  full_machine_point();
  // The end is kept in microseconds: one taken from the millisecond clock
  // would be up to a millisecond early. The lines and the keyboard are
  // serviced while the program pauses.
  const uint64_t end = host().microseconds() + uint64_t(ms) * 1000;
  if (trace::on()) trace::idle();
  for (uint64_t now = host().microseconds(); now < end; now = host().microseconds()) {
    machine_wait(std::min<uint64_t>(end, now + TICK_MS * 1000));
    full_machine_point();
  }
}

void sound(unsigned hz) { host().tone(hz); }
void nosound() { host().tone_off(); }

}  // namespace pc
