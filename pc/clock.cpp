// The machine clock, delays and the speaker, all from the host.
#include "pc/clock.h"

#include "pc/crt.h"
#include "pc/state.h"
#include "pc/trace.h"

namespace pc {

using namespace detail;

uint64_t milliseconds() { return host().milliseconds(); }

TimeOfDay time_of_day() { return host().time_of_day(); }

void delay(unsigned ms) {
  machine_point();
  const uint64_t end = milliseconds() + ms;
  // Step by timer ticks so the lines and the keyboard are serviced while
  // the program pauses.
  if (trace::on()) trace::idle();
  std::vector<host::Waited> nothing;
  for (uint64_t now = milliseconds(); now < end; now = milliseconds()) {
    host().wait(std::min<uint64_t>(end, now + TICK_MS), nothing);
    machine_point();
  }
}

void sound(unsigned hz) { host().tone(hz); }
void nosound() { host().tone_off(); }

}  // namespace pc
