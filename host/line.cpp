// Byte lines over host file descriptors: standard input/output, an inherited
// socket or pipe, a pty, a serial device.
#include "host/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/clock.h"
#include "host/handover.h"
#include "host/line_queue.h"
#include "host/raw_mode.h"
#include "host/telnet.h"

namespace host {

namespace {

constexpr std::size_t INPUT_QUEUE = 4096;    // beyond this the host holds the caller back
constexpr std::size_t OUTPUT_QUEUE = 16384;  // what the door may run ahead of the host
constexpr std::size_t WRITE_AT = 4096;       // a queue this full goes out at once
// Machine points come by the thousand while the program is busy, so the
// host is looked at every so many of them rather than at each (and without
// reading a clock, which would cost more than the rest of a machine point).
// When the program itself looks at the line (a key check between two bytes
// of a display), the host is asked unless it was asked within LOOK_GAP_US
// (the machine looks at every line right after each wait): a key is never
// much later than that, and a display pays neither a system call nor a clock reading per
// byte.
constexpr int LOOK_EVERY = 256;          // machine points between looks for input
constexpr uint64_t LOOK_GAP_US = 1000;   // a program's looks closer than this see the last one
constexpr int GLANCES_PER_LOOK = 16;     // a program's looks between two readings of the clock
constexpr uint64_t HOLD_US = 2000;       // queued output older than this goes out at the next look
constexpr int MODEM_EVERY = 256;         // modem line reads while nobody asks
constexpr int RELEASE_DRAIN_MS = 1000;       // output still pushed out when the line is given back

// Terminal settings to put back on the way out, kept in plain storage that
// a crash handler can walk.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
};
constexpr int MAX_SAVED = 8;
SavedTerminal saved_terminals[MAX_SAVED];

bool telnet_on_sockets = false;  // REELGATE_TELNET

void remember_terminal(int fd, const termios& settings) {
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(restore_line_terminals);
    at_exit = true;
  }
  for (SavedTerminal& s : saved_terminals)
    if (s.fd < 0) {
      s.settings = settings;
      s.fd = fd;
      return;
    }
}

void forget_terminal(int fd) {
  for (SavedTerminal& s : saved_terminals)
    if (s.fd == fd) s.fd = -1;
}

speed_t nearest_speed(uint32_t baud) {
  struct Rate {
    uint32_t bits;
    speed_t code;
  };
  static const Rate rates[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},
                               {150, B150},     {200, B200},     {300, B300},     {600, B600},
                               {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
                               {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                               {115200, B115200}, {230400, B230400}};
  const Rate* best = &rates[0];
  for (const Rate& r : rates) {
    uint32_t d = r.bits > baud ? r.bits - baud : baud - r.bits;
    uint32_t b = best->bits > baud ? best->bits - baud : baud - best->bits;
    if (d < b) best = &r;
  }
  return best->code;
}

class DeadLine : public Line {
 public:
  std::size_t input_pending() override { return 0; }
  std::size_t read(uint8_t*, std::size_t) override { return 0; }
  int peek() override { return -1; }
  // Bits sent into a line with nothing on it are gone; the sender never stalls.
  std::size_t write(const uint8_t*, std::size_t n) override { return n; }
  std::size_t output_pending() override { return 0; }
  std::size_t output_room() override { return OUTPUT_QUEUE; }
  void purge_input() override {}
  void purge_output() override {}
  void service(bool) override {}
  void flush() override {}
  ModemStatus modem_status() override { return {}; }
  bool hung_up() override { return true; }
  void cut() override {}
  void set_control(bool, bool) override {}
  void set_format(const LineFormat&) override {}
  int wait_fd() const override { return -1; }
  void release() override {}
};

// A descriptor the BBS shares with us, switched to O_NONBLOCK, and the
// flags it had before.
struct SharedFlags {
  int fd = -1;
  int flags = 0;
};

bool set_nonblocking(int fd, SharedFlags& saved) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  saved = {fd, flags};
  return true;
}

void put_back(SharedFlags& saved) {
  if (saved.fd >= 0) fcntl(saved.fd, F_SETFL, saved.flags);
  saved.fd = -1;
}

// How a line was opened, and what has to be put back when it is released.
struct FdSetup {
  int in = -1, out = -1;
  bool own_in = false, own_out = false;  // opened here: closed on release
  bool socket = false;                   // send/recv without waiting
  bool device = false;                   // a serial device: speed, format, modem lines
  SharedFlags shared[2];                 // shared descriptors switched to O_NONBLOCK
};

class FdLine : public Line {
 public:
  explicit FdLine(const FdSetup& setup) : s_(setup), in_(INPUT_QUEUE), out_(OUTPUT_QUEUE) {
    if (isatty(s_.in) && tcgetattr(s_.in, &saved_) == 0) {
      tty_ = s_.in;
      termios t = raw_settings(saved_);
      if (s_.device) {
        t.c_cflag |= CLOCAL;            // carrier is read from the modem lines, not enforced by the kernel
        t.c_cflag &= ~tcflag_t(HUPCL);  // closing must never drop DTR
      }
      remember_terminal(tty_, settings_to_restore());
      wanted_ = current_ = saved_;
      apply(t, "the caller's line could not be switched to raw mode");
      int bits = 0;
      modem_ioctl_ = s_.device && ioctl(tty_, TIOCMGET, &bits) == 0;
    }
    if (s_.socket && telnet_on_sockets) {
      telnet_ = std::make_unique<Telnet>();
      std::string offer = telnet_->greeting();
      out_.push(reinterpret_cast<const uint8_t*>(offer.data()), offer.size());
      queued_at_ = monotonic_us();
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    update_interest();
  }
  ~FdLine() override { release(); }

  std::size_t input_pending() override { return in_.size(); }
  std::size_t read(uint8_t* into, std::size_t max) override {
    std::size_t n = in_.pop(into, max);
    if (n) update_interest();
    return n;
  }
  int peek() override { return in_.front(); }

  std::size_t write(const uint8_t* bytes, std::size_t n) override {
    if (released_ || hung_up_) return n;  // nobody there to send to
    if (out_.empty()) queued_at_ = monotonic_us();
    std::size_t taken = telnet_ ? push_escaped(bytes, n) : out_.push(bytes, n);
    if (out_.size() >= WRITE_AT && !blocked_) push_output();
    return taken;
  }
  std::size_t output_pending() override { return out_.size(); }
  std::size_t output_room() override { return out_.room(); }

  void purge_input() override {
    in_.clear();
    update_interest();
  }
  void purge_output() override {
    out_.clear();
    blocked_ = false;
    update_interest();
  }

  void service(bool now) override {
    if (released_ || hung_up_) return;
    if (!now && ++since_look_ < LOOK_EVERY) return;
    look(now, monotonic_us());
  }

  void glance() override {
    if (released_ || hung_up_) return;
    if (++glances_ < GLANCES_PER_LOOK) return;
    glances_ = 0;
    uint64_t t = monotonic_us();
    if (t - looked_at_ >= LOOK_GAP_US) {
      look(true, t);
    } else if (held_too_long(t)) {
      push_output();
      update_interest();
    }
  }

  void flush() override {
    if (released_ || hung_up_) return;
    push_output();
    update_interest();
  }

  ModemStatus modem_status() override {
    if (modem_ioctl_ && !hung_up_) {
      if (++since_modem_ >= MODEM_EVERY || !modem_read_) read_modem_lines();
      return modem_;
    }
    if (hung_up_) return {false, true, true, false};
    return {true, true, true, false};
  }
  bool hung_up() override { return hung_up_; }
  bool carrier_polled() const override { return modem_ioctl_ && !hung_up_; }
  void cut() override {
    if (!hung_up_ && !released_) hang_up();
  }

  void set_control(bool dtr, bool rts) override {
    if (!modem_ioctl_ || released_) return;
    if (control_known_ && dtr == dtr_ && rts == rts_) return;
    int set = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int clear = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (set) ioctl(tty_, TIOCMBIS, &set);
    if (clear) ioctl(tty_, TIOCMBIC, &clear);
    dtr_ = dtr;
    rts_ = rts;
    control_known_ = true;
  }

  void set_format(const LineFormat& f) override {
    // Only a serial device has a speed; a pty or socket carries 8-bit bytes.
    if (!s_.device || tty_ < 0 || released_) return;
    termios t = wanted_;
    if (f.baud) {
      cfsetispeed(&t, nearest_speed(f.baud));
      cfsetospeed(&t, nearest_speed(f.baud));
    }
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[f.data_bits >= 5 && f.data_bits <= 8 ? f.data_bits - 5 : 3];
    switch (f.parity) {
      case 'E': t.c_cflag |= PARENB; break;
      case 'O': t.c_cflag |= PARENB | PARODD; break;
      case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case 'S': t.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
    if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
    apply(t, "the caller's line could not take its speed and format");
  }

  int wait_fd() const override { return epoll_; }

  void release() override {
    if (released_) return;
    if (!hung_up_) drain_output();
    released_ = true;
    if (tty_ >= 0) {
      termios back = settings_to_restore();
      // A line whose other end has gone takes no settings (EIO on a pty
      // whose master closed): nobody is left to need them, so that is no
      // fault to report.
      if (tcsetattr(tty_, TCSANOW, &back) != 0 && !hung_up_ && errno != EIO)
        report_settings_failure("the caller's line's settings could not be put back", s_.out, errno);
      forget_terminal(tty_);
    }
    for (SharedFlags& f : s_.shared) put_back(f);
    if (epoll_ >= 0) close(epoll_);
    epoll_ = -1;
    if (s_.own_in) close(s_.in);
    if (s_.own_out && s_.out != s_.in) close(s_.out);
  }

 private:
  // The settings found at open; a device keeps HUPCL off even then, so that
  // our close never drops DTR.
  termios settings_to_restore() const {
    termios back = saved_;
    if (s_.device) back.c_cflag &= ~tcflag_t(HUPCL);
    return back;
  }

  // Input in, the modem lines when asked for, and output that has waited
  // long enough out.
  void look(bool modem, uint64_t t) {
    since_look_ = 0;
    looked_at_ = t;
    pull_input();
    if (modem && modem_ioctl_ && !hung_up_) read_modem_lines();
    if (held_too_long(t)) push_output();
    update_interest();
  }

  bool held_too_long(uint64_t t) const { return !out_.empty() && !blocked_ && t - queued_at_ >= HOLD_US; }

  // Asks for `t`; what the device really took is kept in current_, and a
  // refusal is reported once. A later call asks again for what it refused.
  void apply(const termios& t, std::string_view what) {
    wanted_ = t;
    if (std::memcmp(&t, &current_, sizeof t) == 0) return;
    if (switch_settings(tty_, TCSANOW, t, current_)) return;
    if (!reported_) report_settings_failure(what, s_.out, errno);
    reported_ = true;
  }

  void hang_up() {
    hung_up_ = true;
    out_.clear();
    if (epoll_ >= 0) {
      // A hung-up descriptor stays "ready" for ever; it must not wake the machine.
      epoll_ctl(epoll_, EPOLL_CTL_DEL, s_.in, nullptr);
      if (s_.out != s_.in) epoll_ctl(epoll_, EPOLL_CTL_DEL, s_.out, nullptr);
      in_events_ = out_events_ = 0;
      in_registered_ = out_registered_ = false;
    }
  }

  void pull_input() {
    if (telnet_) return pull_telnet();
    while (!in_.full()) {
      auto [at, room] = in_.back_run();
      ssize_t n = s_.socket ? recv(s_.in, at, room, MSG_DONTWAIT) : ::read(s_.in, at, room);
      if (n > 0) {
        in_.commit_back(std::size_t(n));
        if (std::size_t(n) < room) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      hang_up();  // end of file or an error: the other end has gone
      break;
    }
  }

  // A raw telnet socket: what is read loses its telnet, and the answers the
  // client is owed join the output.
  void pull_telnet() {
    uint8_t buffer[INPUT_QUEUE];
    std::string data, reply;
    while (!in_.full()) {
      std::size_t room = in_.room();
      ssize_t n = recv(s_.in, buffer, room, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        hang_up();
        break;
      }
      data.clear();
      for (ssize_t i = 0; i < n; ++i) telnet_->take(buffer[i], data, reply);
      in_.push(reinterpret_cast<const uint8_t*>(data.data()), data.size());  // never more than was read
      if (std::size_t(n) < room) break;
    }
    // An answer goes whole or not at all: half a command would garble the talk.
    if (!reply.empty() && !hung_up_ && out_.room() >= reply.size()) {
      if (out_.empty()) queued_at_ = monotonic_us();
      out_.push(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    }
  }

  // The door's bytes for a telnet client, 0xFF doubled; a doubled byte
  // goes in whole or waits.
  std::size_t push_escaped(const uint8_t* bytes, std::size_t n) {
    static constexpr uint8_t TWICE[2] = {Telnet::IAC, Telnet::IAC};
    std::size_t done = 0;
    while (done < n) {
      const void* iac = std::memchr(bytes + done, Telnet::IAC, n - done);
      std::size_t run = iac ? std::size_t(static_cast<const uint8_t*>(iac) - (bytes + done)) : n - done;
      std::size_t put = out_.push(bytes + done, run);
      done += put;
      if (put < run || !iac || out_.room() < 2) break;
      out_.push(TWICE, 2);
      ++done;
    }
    return done;
  }

  // Writes what the host takes; a host that takes no more leaves the rest
  // blocked until wait_fd() says there is room.
  void push_output() {
    blocked_ = false;
    while (!out_.empty() && !hung_up_) {
      auto [at, size] = out_.front_run();
      ssize_t n = s_.socket ? send(s_.out, at, size, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(s_.out, at, size);
      if (n > 0) {
        out_.drop(std::size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        blocked_ = true;
        break;
      }
      hang_up();
    }
    queued_at_ = monotonic_us();
  }

  void drain_output() {
    uint64_t start = monotonic_us();
    for (;;) {
      push_output();
      if (out_.empty() || hung_up_) return;
      uint64_t spent = (monotonic_us() - start) / 1000;
      if (spent >= uint64_t(RELEASE_DRAIN_MS)) return;
      pollfd p{s_.out, POLLOUT, 0};
      poll(&p, 1, int(RELEASE_DRAIN_MS - spent));
    }
  }

  void read_modem_lines() {
    int bits = 0;
    since_modem_ = 0;
    if (ioctl(tty_, TIOCMGET, &bits) != 0) {
      if (errno == EIO) hang_up();  // the device itself is gone (a USB adapter pulled out)
      return;
    }
    modem_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RNG) != 0};
    modem_read_ = true;
  }

  // The descriptors the machine's idle wait watches through the epoll set:
  // input while there is room for it, output while the host holds it back
  // (queued output that is merely gathering is flushed before any wait).
  void update_interest() {
    if (epoll_ < 0 || hung_up_ || released_) return;
    uint32_t in_want = in_.full() ? 0u : uint32_t(EPOLLIN);
    uint32_t out_want = out_.empty() || !blocked_ ? 0u : uint32_t(EPOLLOUT);
    if (s_.in == s_.out) {
      set_interest(s_.in, in_want | out_want, in_events_, in_registered_);
    } else {
      set_interest(s_.in, in_want, in_events_, in_registered_);
      set_interest(s_.out, out_want, out_events_, out_registered_);
    }
  }

  void set_interest(int fd, uint32_t want, uint32_t& have, bool& registered) {
    if (want == have && (registered || !want)) return;
    epoll_event e{};
    e.events = want;
    e.data.fd = fd;
    if (!registered) {
      if (!want) return;
      // Regular files cannot be watched; they are always ready anyway.
      registered = epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0;
    } else {
      epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e);
    }
    have = want;
  }

  FdSetup s_;
  LineQueue in_, out_;
  std::unique_ptr<Telnet> telnet_;  // a raw telnet socket
  int tty_ = -1;
  termios saved_{};
  termios wanted_{};   // what the door asked for last
  termios current_{};  // what the device has, as read back
  bool reported_ = false;
  int epoll_ = -1;
  uint32_t in_events_ = 0, out_events_ = 0;
  bool in_registered_ = false, out_registered_ = false;
  bool hung_up_ = false, released_ = false;
  bool modem_ioctl_ = false, modem_read_ = false;
  ModemStatus modem_{};
  bool control_known_ = false, dtr_ = false, rts_ = false;
  int since_look_ = 0, since_modem_ = 0, glances_ = 0;
  uint64_t looked_at_ = 0;  // the last look for input, in microseconds
  uint64_t queued_at_ = 0;  // the oldest byte still queued came then (or the last push)
  bool blocked_ = false;    // the host took no more output: wait for room
};

bool valid_fd(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool is_socket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A descriptor of our own that does not wait, so the caller's shared one is
// never switched to non-blocking (a BBS would find it changed after we end).
int reopen_nonblocking(int fd, int mode) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::shared_ptr<Line> open_inherited(int in, int out) {
  if (!valid_fd(in) || !valid_fd(out)) return dead_line();
  FdSetup s;
  if (is_socket(in)) {
    s.in = in;
    s.out = out;
    s.socket = is_socket(out);
    if (!s.socket && !set_nonblocking(out, s.shared[0])) return dead_line();
    return std::make_shared<FdLine>(s);
  }
  if (in == out) {
    s.in = s.out = reopen_nonblocking(in, O_RDWR);
    s.own_in = s.own_out = s.in >= 0;
  } else {
    s.in = reopen_nonblocking(in, O_RDONLY);
    s.out = reopen_nonblocking(out, O_WRONLY);
    s.own_in = s.in >= 0;
    s.own_out = s.out >= 0;
  }
  if (s.in < 0 || s.out < 0) {
    // No /proc to reopen through: switch the shared descriptor and put its
    // flags back on release.
    if (s.own_in) close(s.in);
    if (s.own_out && s.out != s.in) close(s.out);
    s = FdSetup{};
      s.in = in;
    s.out = out;
    if (!set_nonblocking(in, s.shared[0]) || (out != in && !set_nonblocking(out, s.shared[1]))) {
      for (SharedFlags& f : s.shared) put_back(f);
      return dead_line();
    }
  }
  s.socket = is_socket(s.out);
  return std::make_shared<FdLine>(s);
}

std::shared_ptr<Line> open_device(const std::string& path, std::string& problem) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return nullptr;
  }
  FdSetup s;
  s.in = s.out = fd;
  s.own_in = s.own_out = true;
  s.device = isatty(fd);
  s.socket = is_socket(fd);
  return std::make_shared<FdLine>(s);
}

bool parse_fd(std::string_view text, int& fd) {
  if (text.empty() || text.size() > 6) return false;
  fd = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    fd = fd * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::shared_ptr<Line> dead_line() { return std::make_shared<DeadLine>(); }

std::shared_ptr<Line> adopt_socket(int fd) {
  FdSetup s;
  s.in = s.out = fd;
  s.own_in = s.own_out = true;
  s.socket = true;
  return std::make_shared<FdLine>(s);
}

std::shared_ptr<Line> open_line(std::string_view setting) {
  std::string problem;
  std::shared_ptr<Line> line = open_line(setting, problem);
  return line ? line : dead_line();
}

std::shared_ptr<Line> open_line(std::string_view setting, std::string& problem) {
  if (setting.empty() || setting == "none") return dead_line();
  if (setting == "stdio") return open_inherited(0, 1);
  if (setting.substr(0, 3) == "fd:") {
    int fd = 0;
    if (!parse_fd(setting.substr(3), fd)) return dead_line();
    return open_inherited(fd, fd);
  }
  return open_device(std::string(setting), problem);
}

bool can_be_line(int fd) {
  Handle kind = handle_kind(fd);
  return kind == Handle::SOCKET || kind == Handle::TERMINAL || kind == Handle::PIPE;
}

std::string line_setting_problem(std::string_view setting) {
  if (setting == "stdio") {
    for (int fd : {0, 1})
      if (!can_be_line(fd))
        return std::string(fd ? "standard output" : "standard input") + " is not a terminal, socket, pipe or FIFO";
    return {};
  }
  if (!setting.starts_with("fd:")) return {};
  int fd = 0;
  if (!parse_fd(setting.substr(3), fd)) return "\"" + std::string(setting.substr(3)) + "\" is not a descriptor number";
  if (handle_kind(fd) == Handle::NOT_OPEN) return "descriptor " + std::to_string(fd) + " is not open";
  if (!can_be_line(fd)) return "descriptor " + std::to_string(fd) + " is not a socket, terminal, pipe or FIFO";
  return {};
}

void set_telnet(bool on) { telnet_on_sockets = on; }

void restore_line_terminals() { emergency_restore_line_terminals(); }

void emergency_restore_line_terminals() {
  for (SavedTerminal& s : saved_terminals)
    if (s.fd >= 0) tcsetattr(s.fd, TCSANOW, &s.settings);
}

}  // namespace host
