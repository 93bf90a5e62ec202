// Waiting on file descriptors.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

struct Waited {
  int fd;
  bool ready = false;   // readable
  bool hangup = false;  // closed, hung up or invalid
  bool write = false;   // wait for room to write instead (ready: writable)
};
// Blocks until one is readable, hung up, or timeout_ms passes (0 = just look).
void wait_for(std::vector<Waited>& fds, int timeout_ms);
// The same with the time limit in microseconds (negative: no limit).
void wait_for_us(std::vector<Waited>& fds, int64_t timeout_us);

}  // namespace host
