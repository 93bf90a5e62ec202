/*
 * Backs the shared host-test helpers: Pty opens a pseudo-terminal pair and closes the ends it got;
 * CaughtStderr points descriptor 2 at a nonblocking pipe until take() restores the saved
 * descriptor and drains the pipe; same_settings compares termios flags and control characters. The
 * tcsetattr below fails with EIO on failing_device and otherwise calls the next definition dlsym
 * finds.
 */
#include "host_test.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host_test {

dev_t failing_device = 0;

Pty::Pty() { openpty(&master, &slave, nullptr, nullptr, nullptr); }
Pty::~Pty() {
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
}
termios Pty::settings() const {
  termios t{};
  tcgetattr(slave, &t);
  return t;
}
std::string Pty::name() const { return ttyname(slave); }

CaughtStderr::CaughtStderr() {
  fflush(stderr);
  saved_ = dup(2);
  // Nonblocking, so take() stops at an empty pipe instead of waiting.
  if (pipe2(pipe_, O_NONBLOCK) == 0) dup2(pipe_[1], 2);
}
CaughtStderr::~CaughtStderr() {
  take();
  if (pipe_[0] >= 0) close(pipe_[0]);
}
std::string CaughtStderr::take() {
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
    close(pipe_[1]);
    saved_ = -1;
  }
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
  return got;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace host_test

// The program's own tcsetattr stands in front of the C library's, so a test
// can make a switch fail the way a device that refuses it would.
extern "C" int tcsetattr(int fd, int when, const termios* t) {
  using Real = int (*)(int, int, const termios*);
  // Looked up once, on the first call.
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
  struct stat st {};
  if (host_test::failing_device && fstat(fd, &st) == 0 && st.st_rdev == host_test::failing_device) {
    errno = EIO;
    return -1;
  }
  return real(fd, when, t);
}
