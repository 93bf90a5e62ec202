// What the host tests share: a pty to stand in for a terminal or a serial
// device, tcsetattr made to fail on it, and standard error caught.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <string>

namespace host_test {

// tcsetattr on any descriptor of this device fails with EIO; 0: none.
extern dev_t failing_device;

struct Pty {
  Pty();
  ~Pty();
  termios settings() const;
  std::string name() const;
  int master = -1, slave = -1;
};

// Standard error goes into a pipe until take() hands back what came.
class CaughtStderr {
 public:
  CaughtStderr();
  ~CaughtStderr();
  std::string take();

 private:
  int saved_ = -1, pipe_[2] = {-1, -1};
};

bool same_settings(const termios& a, const termios& b);

}  // namespace host_test
