// reelgate-spy: watch a node's console from any terminal and type on its
// local keyboard. Attaches to the door's spy socket, draws the whole console
// at once with the same renderer as the door's own console, then follows
// it. Ctrl-] detaches and leaves the visit running.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/spy_server.h"
#include "host/spy_wire.h"
#include "host/terminal.h"

#ifndef REELGATE_VERSION
#define REELGATE_VERSION "1.0.0"
#endif

namespace {

constexpr char DETACH_KEY = 0x1D;  // Ctrl-]
constexpr int BANNER_MS = 4000;    // the banner stays this long, or until a key
// How long run waits for the door's HELLO before giving up.
constexpr int HELLO_WAIT_MS = 5000;
// Black on light grey, as a text-mode attribute byte.
constexpr uint8_t BANNER_ATTR = 0x70;

constexpr char USAGE[] =
    "Usage: reelgate-spy [PATH]\n"
    "Watch a running reelgate door's console and type on its local keyboard.\n"
    "\n"
    "PATH is the door's spy socket (REELGATE_SPY of the door), by default\n"
    "reelgate.spy in the current directory. The node's whole screen is drawn\n"
    "at once and followed live; what you type goes to the door as the sysop's\n"
    "local keyboard, hot keys included. Ctrl-] detaches and leaves the visit\n"
    "running. When the door ends, its exit code is shown.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Only a door run by your own user or root is attached to: a socket served\n"
    "by anyone else is refused before a key is sent.\n"
    "\n"
    "Exit status: 0 after a detach or the door's end, 1 when the door cannot\n"
    "be reached, is not trusted, refuses or goes away without a word, 2 for a\n"
    "wrong command line.\n";

// Written only by on_signal and read only in run's loop; the flags are of type sig_atomic_t so
// they can be set from a handler.
volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t resized = 0;

void on_signal(int sig) {
  if (sig == SIGWINCH)
    resized = 1;
  else
    stop_signal = sig;
}

// Puts the terminal back before the crash signal's default action takes over, then raises the
// signal again so the process still ends by it.
void on_crash(int sig) {
  host::Terminal::emergency_restore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The stop signals are held back except inside the wait, so none slips in
// between a look at the flag and the wait.
void install_signals(sigset_t& wait_mask) {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigaddset(&held, sig);
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND makes a second crash inside the handler take the default action, and SA_NODEFER
    // lets the raise inside the handler be delivered at once.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(sig, &sa, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGTTOU, SIG_IGN);
  ::sigprocmask(SIG_BLOCK, &held, &wait_mask);
  // wait_mask holds the mask from before the blocking, less the five signals, so passing it to
  // ppoll opens them only during the wait.
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) sigdelset(&wait_mask, sig);
}

int connect_to(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must keep room for a terminating NUL, which the zeroed address already holds.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, so the connect error is kept and put back for the caller's message.
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Whoever listens at the path gets every key typed here, a password for a
// fake prompt as much as a hot key: only a door of this user or root is
// trusted. Empty when the peer is one; else why not.
std::string untrusted_peer(int fd, const std::string& path) {
  // SO_PEERCRED gives the credentials of the process on the other end of the socket.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return "cannot tell who listens at " + path + ": " + std::strerror(errno);
  // The spy's own effective uid or root passes. Anyone else is named, by login name when the user
  // database knows the uid.
  if (peer.uid == ::geteuid() || peer.uid == 0) return {};
  const passwd* user = ::getpwuid(peer.uid);
  std::string who = user ? std::string(user->pw_name) + " (uid " + std::to_string(peer.uid) + ")"
                         : "uid " + std::to_string(peer.uid);
  return path + " is served by user " + who + ", not by you or root: refusing to attach, nothing was sent";
}

// Loops over partial sends and retries on EINTR; an error or zero bytes sent gives false.
// MSG_NOSIGNAL, with SIGPIPE ignored at setup, turns a vanished door into a failed send instead of
// a killed spy.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Holds one attachment. fd_ is the connected socket, buffer_ keeps bytes of a message not yet
// complete, and cells_ holds the latest screen cells. exit_code_ and last_words_ are what leave
// reports when the door ends the session.
class Spy {
 public:
  Spy(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  int run();

 private:
  bool read_door();  // false once the door has had its last word
  void draw();
  int leave(int code, const std::string& message);

  std::string path_;
  int fd_;
  host::Terminal terminal_;
  std::string buffer_;
  std::string cells_;
  host::spy::Screen screen_;
  bool have_screen_ = false;
  bool hello_ = false;
  unsigned bells_ = 0;
  uint64_t banner_until_ = 0;
  int exit_code_ = 1;
  std::string last_words_;
};

// Restores the terminal before printing, so the message lands on the normal screen, then closes
// the socket. The code becomes the process's exit status.
int Spy::leave(int code, const std::string& message) {
  terminal_.restore();
  if (!message.empty()) std::fprintf(stderr, "reelgate-spy: %s\n", message.c_str());
  ::close(fd_);
  return code;
}

// Works on a copy of the cells, so the banner laid over the bottom row never touches cells_. Each
// cell is a character byte then an attribute byte, so with 25 rows the banner starts at byte 24 ×
// COLUMNS × 2.
void Spy::draw() {
  if (!have_screen_) return;
  std::string cells = cells_;
  if (host::monotonic_ms() < banner_until_) {
    std::string text = " reelgate-spy on " + path_ + ": Ctrl-] detaches, keys go to the node";
    // The banner text is padded or cut to exactly one row.
    text.resize(host::spy::COLUMNS, ' ');
    std::size_t row = std::size_t(screen_.rows - 1) * host::spy::COLUMNS * 2;
    for (int x = 0; x < host::spy::COLUMNS; ++x) {
      cells[row + std::size_t(x) * 2] = text[std::size_t(x)];
      cells[row + std::size_t(x) * 2 + 1] = char(BANNER_ATTR);
    }
  }
  host::ScreenState s{reinterpret_cast<const uint8_t*>(cells.data()), screen_.rows, screen_.cursor_x,
                      screen_.cursor_y, screen_.cursor_visible};
  terminal_.draw(s, bells_);
  // Bells gathered since the last draw are handed over once, then cleared.
  bells_ = 0;
}

bool Spy::read_door() {
  char chunk[16384];
  ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  // An interrupted recv changes nothing. A close or an error ends the session with exit code 1.
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    last_words_ = "the door closed the connection without a word";
    exit_code_ = 1;
    return false;
  }
  // Bytes are appended and whole messages are taken from the front. take_message moves rest past
  // each one, and a partial message stays in buffer_ for the next recv.
  buffer_.append(chunk, std::size_t(n));
  std::string_view rest = buffer_;
  host::spy::Message m;
  bool drawn = false, going = true;
  while (going && host::spy::take_message(rest, m)) {
    switch (m.type) {
      case host::spy::HELLO:
        // A HELLO with no body or another version byte ends the session with that reason.
        if (m.body.empty() || uint8_t(m.body[0]) != host::spy::SPY_VERSION) {
          last_words_ = "the door speaks another version of the spy protocol";
          going = false;
        }
        hello_ = true;
        break;
      case host::spy::SCREEN:
        if (host::spy::read_screen(m.body, screen_)) {
          // The cells are copied into cells_ and screen_.cells is emptied; screen_ keeps the rows,
          // cursor and bells.
          cells_.assign(screen_.cells);
          screen_.cells = {};
          bells_ += screen_.bells;
          have_screen_ = drawn = true;
        }
        break;
      case host::spy::END: {
        // The first body byte is the exit code, and an empty body means 0. Any further bytes are
        // appended as a reason, so the body "\x03bye" gives "exit code 3: bye".
        int code = m.body.empty() ? 0 : uint8_t(m.body[0]);
        last_words_ = "the door ended with exit code " + std::to_string(code);
        if (m.body.size() > 1) last_words_ += ": " + std::string(m.body.substr(1));
        // An END is a normal finish, so the spy exits 0.
        exit_code_ = 0;
        going = false;
        break;
      }
      case host::spy::REFUSED:
        last_words_ = "the door refused: " + std::string(m.body);
        going = false;
        break;
      default: break;  // a message of a later version
    }
  }
  // Only consumed bytes are dropped: if 10 bytes are held and one 6-byte message was taken, the
  // last 4 stay.
  buffer_.erase(0, buffer_.size() - rest.size());
  // Draws once for all the messages of this read, only if a screen arrived and the session goes
  // on.
  if (drawn && going) draw();
  return going;
}

int Spy::run() {
  sigset_t wait_mask;
  install_signals(wait_mask);
  // Nothing is drawn before the door has let this spy in.
  uint64_t give_up = host::monotonic_ms() + HELLO_WAIT_MS;
  while (!hello_) {
    pollfd p{fd_, POLLIN, 0};
    // The time left is worked out afresh on each pass, so wakeups do not stretch the limit; it
    // stops at 0 instead of wrapping below it.
    uint64_t left = give_up > host::monotonic_ms() ? give_up - host::monotonic_ms() : 0;
    if (stop_signal || left == 0) return leave(1, "the door did not answer");
    // 5000 ms becomes 5 s and 0 ns, and 1500 ms would be 1 s and 500000000 ns.
    timespec timeout{time_t(left / 1000), long(left % 1000) * 1000000};
    // read_door may set hello_, or end the session with the door's code and reason.
    if (::ppoll(&p, 1, &timeout, &wait_mask) > 0 && !read_door()) return leave(exit_code_, last_words_);
  }
  if (!terminal_.open({0, 1, false})) return leave(2, "standard input and output must be a terminal");
  terminal_.enter();
  banner_until_ = host::monotonic_ms() + BANNER_MS;
  draw();
  for (;;) {
    if (stop_signal) {
      int sig = stop_signal;
      // A hang-up leaves without a message; any other stop signal is named.
      return leave(1, sig == SIGHUP ? "" : std::string("stopped by ") + strsignal(sig));
    }
    if (resized) {
      resized = 0;
      terminal_.redraw_all();
      draw();
    }
    // Watches the socket and the keyboard together.
    pollfd p[2] = {{fd_, POLLIN, 0}, {0, POLLIN, 0}};
    uint64_t now = host::monotonic_ms();
    timespec timeout{};
    timespec* wait = nullptr;
    // While the banner shows, the wait is bounded by its time left. Once that is up, the bottom
    // row is drawn again and the wait has no timeout.
    if (banner_until_ && banner_until_ > now) {
      uint64_t left = banner_until_ - now;
      timeout = {time_t(left / 1000), long(left % 1000) * 1000000};
      wait = &timeout;
    } else if (banner_until_) {
      banner_until_ = 0;  // its time is up: the node's bottom row comes back
      draw();
    }
    int n = ::ppoll(p, 2, wait, &wait_mask);
    if (n < 0) continue;  // a signal: looked at above
    // POLLHUP and POLLERR also go to read_door, whose recv then reports the close.
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_door()) return leave(exit_code_, last_words_);
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char keys[512];
      ssize_t got = ::read(0, keys, sizeof keys);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return leave(1, "");  // the terminal is gone
      // Any key takes the banner away before its time is up.
      if (banner_until_) {
        banner_until_ = 0;
        draw();
      }
      // Only the keys before the first Ctrl-] are sent; the detach key and anything after it in
      // this read are not.
      const char* detach = static_cast<const char*>(std::memchr(keys, DETACH_KEY, std::size_t(got)));
      std::size_t size = detach ? std::size_t(detach - keys) : std::size_t(got);
      if (size > 0 && !send_all(fd_, keys, size)) {
        // The door went away; its last word may still be waiting.
        while (read_door()) {
        }
        return leave(exit_code_, last_words_);
      }
      // Detaching exits 0 and leaves the door running.
      if (detach) return leave(0, "detached from " + path_ + "; the visit goes on");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = host::SpyServer::DEFAULT_PATH;
  int paths = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("reelgate-spy (reelgate) %s\n", REELGATE_VERSION);
      return 0;
    }
    // At most one path is accepted. A lone "-" counts as a path, while any other argument starting
    // with '-' is a usage error with status 2.
    if ((a.size() > 1 && a[0] == '-') || ++paths > 1) {
      std::fprintf(stderr, "reelgate-spy: unexpected argument %s\n%s", argv[i], USAGE);
      return 2;
    }
    path = a;
  }
  // Checked before connecting, so the door is not contacted when the spy could not show the
  // screen.
  if (!::isatty(0) || !::isatty(1)) {
    std::fputs("reelgate-spy: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  int fd = connect_to(path);
  if (fd < 0) {
    int error = errno;
    std::fprintf(stderr, "reelgate-spy: cannot reach the door at %s: %s\n", path.c_str(), std::strerror(error));
    // ECONNREFUSED means the socket file is there but nothing accepts on it.
    if (error == ECONNREFUSED) std::fputs("reelgate-spy: no door listens there (it ended)\n", stderr);
    return 1;
  }
  // The trust check comes before Spy is built, so no key is ever sent to a refused peer.
  std::string distrust = untrusted_peer(fd, path);
  if (!distrust.empty()) {
    std::fprintf(stderr, "reelgate-spy: %s\n", distrust.c_str());
    ::close(fd);
    return 1;
  }
  Spy spy(path, fd);
  return spy.run();
}
