// The host's clocks.
#pragma once
#include <cstdint>

namespace host {

uint64_t monotonic_ms();  // since an arbitrary start
struct LocalTime { int hour, minute, second, hundredths; };
LocalTime local_time();

}  // namespace host
