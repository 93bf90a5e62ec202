/*
 * Builds the raw terminal mode and applies settings with the result read back, reporting a failed
 * switch on standard error.
 */
#include "host/raw_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/files.h"

namespace host {

termios raw_settings(termios t) {
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8 | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

bool switch_settings(int fd, int when, const termios& wanted, termios& in_force) {
  bool switched = ::tcsetattr(fd, when, &wanted) == 0;
  int error = errno;
  termios now{};
  // errno is kept across tcgetattr so the caller still sees why tcsetattr failed; in_force is left
  // alone if the read-back fails.
  if (::tcgetattr(fd, &now) == 0) in_force = now;
  errno = error;
  return switched;
}

void report_settings_failure(std::string_view what, int fd, int error) {
  // Nothing is written when standard error is the same file as the line.
  if (same_file(2, fd)) return;
  std::string line = "reelgate: " + std::string(what) + ": " + std::strerror(error) + "\n";
  [[maybe_unused]] ssize_t n = ::write(2, line.data(), line.size());
}

}  // namespace host
