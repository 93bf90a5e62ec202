// The host's clocks.
#pragma once
#include <cstdint>

namespace host {

uint64_t monotonic_ms();  // since an arbitrary start
uint64_t monotonic_us();  // the same clock in microseconds
struct LocalTime { int hour, minute, second, hundredths; };
LocalTime local_time();

}  // namespace host
