/*
 * Waits on descriptors with ppoll: each Waited becomes a pollfd, and the results are written back
 * as ready or hung up.
 */
#include "host/poll.h"

#include <cerrno>
#include <poll.h>
#include <time.h>

namespace host {

void wait_for(std::vector<Waited>& fds, int timeout_ms) {
  wait_for_us(fds, timeout_ms < 0 ? -1 : int64_t(timeout_ms) * 1000);
}

void wait_for_us(std::vector<Waited>& fds, int64_t timeout_us) {
  std::vector<pollfd> p;
  for (const Waited& w : fds) p.push_back({w.fd, short(w.write ? POLLOUT : POLLIN), 0});
  timespec limit{time_t(timeout_us / 1000000), long(timeout_us % 1000000) * 1000};
  int n = ::ppoll(p.data(), p.size(), timeout_us < 0 ? nullptr : &limit, nullptr);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    short wanted = fds[i].write ? POLLOUT : POLLIN;
    fds[i].ready = n > 0 && (p[i].revents & wanted);
    // A hang-up counts only when the wanted event is absent, so a peer that sent data and then
    // closed is read first.
    fds[i].hangup = n > 0 && (p[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[i].revents & wanted);
  }
}

}  // namespace host
