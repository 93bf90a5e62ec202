// The machine clock: time of day and milliseconds since boot. On the real
// host it follows the wall clock; in tests it is virtual and only moves when
// the program waits.
#pragma once
#include <cstdint>

namespace pc {

struct TimeOfDay { uint16_t hour, minute, second, hundredths; };
TimeOfDay time_of_day();
uint64_t milliseconds();  // monotonic, since the machine started

}  // namespace pc
