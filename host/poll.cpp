#include "host/poll.h"

#include <cerrno>
#include <poll.h>

namespace host {

void wait_for(std::vector<Waited>& fds, int timeout_ms) {
  std::vector<pollfd> p;
  for (const Waited& w : fds) p.push_back({w.fd, short(w.write ? POLLOUT : POLLIN), 0});
  int n = ::poll(p.data(), p.size(), timeout_ms);
  for (std::size_t i = 0; i < fds.size(); ++i) {
    short wanted = fds[i].write ? POLLOUT : POLLIN;
    fds[i].ready = n > 0 && (p[i].revents & wanted);
    fds[i].hangup = n > 0 && (p[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[i].revents & wanted);
  }
}

}  // namespace host
