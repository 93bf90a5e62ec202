#include "host/terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/raw_mode.h"

namespace host {

namespace {

constexpr char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char LEAVE_SEQUENCE[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

}  // namespace

// What the crash handler needs of each open terminal, kept where it can
// read it without locks.
struct SavedConsole {
  int fd = -1;
  bool raw = false;
  termios settings{};
};

namespace {

constexpr int MAX_TERMINALS = 4;
SavedConsole saved_terminals[MAX_TERMINALS];

SavedConsole* take_slot(int fd, const termios& settings) {
  for (SavedConsole& s : saved_terminals)
    if (s.fd < 0) {
      s.settings = settings;
      s.raw = false;
      s.fd = fd;
      return &s;
    }
  return nullptr;
}

int open_terminal(const char* path) { return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace

ConsoleFds choose_console(std::string_view console_setting, bool sysop_at_terminal) {
  ConsoleFds fds;
  if (console_setting == "none") return fds;
  if (console_setting.empty() || console_setting == "stdio") {
    if ((console_setting.empty() && !sysop_at_terminal) || !::isatty(0) || !::isatty(1)) return fds;
    fds.in = 0;
    fds.out = 1;
    return fds;
  }
  std::string path = console_setting == "tty" ? "/dev/tty" : std::string(console_setting);
  int fd = open_terminal(path.c_str());
  if (fd < 0) return fds;
  if (!::isatty(fd)) {
    ::close(fd);
    return fds;
  }
  fds.in = fds.out = fd;
  fds.owned = true;
  return fds;
}

bool Terminal::open(const ConsoleFds& fds) {
  termios t{};
  if (fds.in < 0 || fds.out < 0 || !::isatty(fds.in) || !::isatty(fds.out) || ::tcgetattr(fds.in, &t) != 0) {
    if (fds.owned && fds.in >= 0) ::close(fds.in);
    return false;
  }
  in_ = fds.in;
  out_ = fds.out;
  owned_ = fds.owned;
  settings_ = t;
  saved_ = take_slot(in_, t);
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0) {
    original_rows_ = ws.ws_row;
    original_cols_ = ws.ws_col;
  }
  return true;
}

void Terminal::send(std::string_view bytes) {
  if (out_ < 0 || gone_) return;
  int stalls = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal shared in non-blocking mode: wait for room, but not
      // for ever. What could not be sent is drawn again in full later.
      pollfd p{out_, POLLOUT, 0};
      if (::poll(&p, 1, 100) <= 0 && ++stalls >= 20) {
        renderer_.invalidate();
        return;
      }
      continue;
    }
    if (n <= 0) {
      gone_ = true;  // hung up: nothing more is drawn
      return;
    }
    bytes.remove_prefix(std::size_t(n));
  }
}

void Terminal::enter() {
  if (in_ < 0 || gone_ || raw_) return;
  termios in_force{};
  if (!switch_settings(in_, TCSANOW, raw_settings(settings_), in_force)) {
    // Nothing is drawn on a terminal in its normal mode; say why.
    report_settings_failure("the console could not be switched to raw mode", -1, errno);
    ::tcsetattr(in_, TCSANOW, &settings_);  // a part of it may have been taken
    return;
  }
  raw_ = true;
  if (saved_) saved_->raw = true;
  send(ENTER_SEQUENCE);
  renderer_.invalidate();
}

void Terminal::leave() {
  if (in_ < 0 || !raw_) return;
  std::string out = LEAVE_SEQUENCE;
  if (resized_ && original_rows_ > 0)
    out += "\x1b[8;" + std::to_string(original_rows_) + ";" + std::to_string(original_cols_) + "t";
  resized_ = false;
  rows_shown_ = 0;
  send(out);
  ::tcsetattr(in_, TCSADRAIN, &settings_);
  raw_ = false;
  if (saved_) saved_->raw = false;
}

void Terminal::restore() {
  leave();
  if (in_ < 0) return;
  ::tcsetattr(in_, TCSADRAIN, &settings_);
  if (saved_) saved_->fd = -1;
  saved_ = nullptr;
  if (owned_) {
    // A console device opened by path is ours to close.
    ::close(in_);
    if (out_ != in_) ::close(out_);
    in_ = out_ = -1;
    owned_ = false;
  }
}

void Terminal::emergency_restore() {
  for (SavedConsole& s : saved_terminals) {
    if (!s.raw || s.fd < 0) continue;
    [[maybe_unused]] ssize_t n = ::write(s.fd, LEAVE_SEQUENCE, sizeof LEAVE_SEQUENCE - 1);
    ::tcsetattr(s.fd, TCSANOW, &s.settings);
    s.raw = false;
  }
}

void Terminal::draw(const ScreenState& screen, unsigned bells) {
  if (!active() || !raw_) return;
  std::string out;
  if (screen.rows != rows_shown_) {
    // Ask for a window of the screen's height; a terminal that can't resize
    // ignores it and shows what fits.
    if (screen.rows > original_rows_ || resized_) {
      out += "\x1b[8;" + std::to_string(screen.rows) + ";80t";
      resized_ = true;
    }
    rows_shown_ = screen.rows;
    renderer_.invalidate();
    size_known_ = false;
  }
  if (!size_known_) {
    // A terminal that ignored the request keeps its size; the renderer then
    // shows a window of the screen (the change, if any, brings a SIGWINCH).
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0) renderer_.set_terminal_size(ws.ws_row, ws.ws_col);
    size_known_ = true;
  }
  out += renderer_.update(screen);
  out.append(bells, '\a');
  if (!out.empty()) send(out);
}

void Terminal::read_keys(uint64_t now_ms, std::vector<Key>& out) {
  if (!active()) return;
  for (;;) {
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
      break;
    }
    char buffer[256];
    ssize_t n = ::read(in_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // end of file or an error: the terminal is gone
      gone_ = true;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(uint8_t(buffer[i]), now_ms, out);
    if (std::size_t(n) < sizeof buffer) break;
  }
  decoder_.expire(now_ms, out);
}

}  // namespace host
