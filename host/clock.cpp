/*
 * Reads the host's monotonic and wall clocks with clock_gettime, turning seconds and nanoseconds
 * into milliseconds, microseconds, or local hours, minutes, seconds and hundredths.
 */
#include "host/clock.h"

#include <ctime>

namespace host {

uint64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

uint64_t monotonic_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

LocalTime local_time() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  // Hundredths truncate the nanoseconds: 523,000,000 ns divided by 10,000,000 gives 52.
  return {tm.tm_hour, tm.tm_min, tm.tm_sec, int(ts.tv_nsec / 10000000)};
}

}  // namespace host
