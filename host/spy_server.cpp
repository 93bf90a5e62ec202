#include "host/spy_server.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/spy_wire.h"

namespace host {

namespace {

constexpr std::size_t READ_PER_ROUND = 512;  // a flooding spy is read this much per look
constexpr int FINISH_WAIT_MS = 200;          // the last word to slow spies, at most this long

// The socket's absolute path, for removal from a crash handler.
char emergency_path[PATH_MAX + 1];
char emergency_lock_path[PATH_MAX + 1];

std::string errno_text(int error) { return std::strerror(error); }

bool make_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int bind_private(int fd, const sockaddr_un& address) {
  mode_t old = ::umask(077);  // the socket file is made 0600, with no moment of a wider mode
  int r = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  ::umask(old);
  errno = error;
  return r;
}

// Whether a door still listens on the socket at `address`.
enum class Probe { live, stale, unknown };
Probe probe(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::unknown;
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = errno;
  ::close(fd);
  if (r == 0 || error == EAGAIN || error == EINPROGRESS) return Probe::live;  // a full backlog is a live door too
  if (error == ECONNREFUSED) return Probe::stale;
  return Probe::unknown;
}

bool same_file(const std::string& path, uint64_t dev, uint64_t ino) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

struct SpyServer::Client {
  int fd = -1;
  std::string out;     // what is still to be sent: at most one frame and the last messages
  bool stale = false;  // the screen changed while a frame was on its way
  bool fresh = true;   // has not had a screen yet
  bool dead = false;
  KeyDecoder decoder;
};

SpyServer::SpyServer() = default;

SpyServer::~SpyServer() { close_all(); }

SpyServer::Start SpyServer::start(std::string_view setting) {
  if (setting == "none") return Start::off;
  path_ = setting.empty() ? DEFAULT_PATH : std::string(setting);
  sockaddr_un address;
  if (!make_address(path_, address)) {
    problem_ = "the path is too long for a socket";
    return Start::failed;
  }
  absolute_ = path_;
  if (path_[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) absolute_ = std::string(cwd) + "/" + path_;
  }
  Start locked = take_lock();
  if (locked != Start::listening) return locked;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  Start made = fd < 0 ? Start::failed : make_socket(fd);
  if (fd < 0) problem_ = errno_text(errno);
  if (made != Start::listening) {
    if (fd >= 0) ::close(fd);
    release_lock();
    return made;
  }
  listen_fd_ = fd;
  if (absolute_.size() < sizeof emergency_path) std::memcpy(emergency_path, absolute_.c_str(), absolute_.size() + 1);
  if (lock_absolute_.size() < sizeof emergency_lock_path)
    std::memcpy(emergency_lock_path, lock_absolute_.c_str(), lock_absolute_.size() + 1);
  return Start::listening;
}

// PATH.lock, made 0600 and locked for the door's life. listening: ours.
SpyServer::Start SpyServer::take_lock() {
  std::string lock = path_ + ".lock";
  for (int tries = 0; tries < 3; ++tries) {
    mode_t old = ::umask(077);
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    int error = errno;
    ::umask(old);
    if (fd < 0) {
      problem_ = "its lock file " + lock + " cannot be opened: " + errno_text(error);
      return Start::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      problem_ = "its lock file " + lock + " is not a file of this door's user";
      return Start::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
      ::close(fd);
      problem_ = error == EWOULDBLOCK ? "another door holds it (its lock file " + lock + " is locked)"
                                      : "its lock file " + lock + " cannot be locked: " + errno_text(error);
      return error == EWOULDBLOCK ? Start::in_use : Start::failed;
    }
    // A door that ended may have removed the file between the open and the
    // lock: only a lock on the file that is there now counts.
    struct stat now {};
    if (::lstat(lock.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      lock_fd_ = fd;
      lock_absolute_ = absolute_ + ".lock";
      return Start::listening;
    }
    ::close(fd);
  }
  problem_ = "its lock file " + lock + " keeps being replaced";
  return Start::failed;
}

// Binds and listens, with the lock held: whatever lies at the path is no
// other door's of this kind. listening: done.
SpyServer::Start SpyServer::make_socket(int fd) {
  sockaddr_un address;
  make_address(path_, address);
  if (bind_private(fd, address) != 0) {
    int error = errno;
    struct stat st {};
    if (error != EADDRINUSE || ::lstat(path_.c_str(), &st) != 0) {
      problem_ = errno_text(error);
      return Start::failed;
    }
    if (!S_ISSOCK(st.st_mode)) {
      problem_ = "a file that is no socket has that name";
      return Start::failed;
    }
    Probe found = probe(address);
    if (found == Probe::live) {  // a door that keeps no lock
      problem_ = "a running door holds it";
      return Start::in_use;
    }
    if (::unlink(path_.c_str()) != 0) {
      error = errno;
      std::string whose = st.st_uid != ::geteuid() ? " of user id " + std::to_string(st.st_uid) : "";
      problem_ = (found == Probe::stale ? "a stale socket" : "a socket") + whose +
                 " is there and cannot be removed: " + errno_text(error);
      return Start::failed;
    }
    if (bind_private(fd, address) != 0) {
      problem_ = errno_text(errno);
      return Start::failed;
    }
  }
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::listen(fd, MAX_SPIES) != 0) {
    problem_ = errno_text(errno);
    return Start::failed;
  }
  ::chmod(path_.c_str(), 0600);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return Start::listening;
}

// The lock file goes while still locked, so a door that opens it later
// finds it gone and makes its own.
void SpyServer::release_lock() {
  if (lock_fd_ < 0) return;
  struct stat ours {}, there {};
  if (::fstat(lock_fd_, &ours) == 0 && ::lstat(lock_absolute_.c_str(), &there) == 0 && ours.st_dev == there.st_dev &&
      ours.st_ino == there.st_ino)
    ::unlink(lock_absolute_.c_str());
  ::close(lock_fd_);
  lock_fd_ = -1;
  emergency_lock_path[0] = 0;
}

void SpyServer::watched(std::vector<Waited>& out) const {
  if (listen_fd_ < 0) return;
  out.push_back({listen_fd_});
  for (const auto& c : clients_) {
    out.push_back({c->fd});
    if (!c->out.empty()) out.push_back({c->fd, false, false, true});
  }
}

void SpyServer::accept_spies() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nobody else waits
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    std::string refusal;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
      refusal = "the door cannot tell who you are";
    else if (peer.uid != ::geteuid() && peer.uid != 0)
      refusal = "only the door's own user may watch it";
    else if (clients_.size() >= std::size_t(MAX_SPIES))
      refusal = "too many spies watch this node";
    if (!refusal.empty()) {
      std::string m = spy::message(spy::REFUSED, refusal);
      [[maybe_unused]] ssize_t n = ::send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->out = spy::message(spy::HELLO, std::string(1, char(spy::SPY_VERSION)));
    send_pending(*c);
    clients_.push_back(std::move(c));
  }
}

void SpyServer::send_pending(Client& c) {
  while (!c.dead) {
    if (c.out.empty()) {
      if (!c.stale || frame_.empty()) return;
      c.out = frame_;  // a whole screen for one that missed frames
      c.stale = false;
    }
    ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      c.dead = true;
      return;
    }
    c.out.erase(0, std::size_t(n));
  }
}

void SpyServer::service(uint64_t now_ms, std::vector<Key>& keys) {
  if (listen_fd_ < 0) return;
  std::vector<pollfd> p;
  p.push_back({listen_fd_, POLLIN, 0});
  for (const auto& c : clients_) p.push_back({c->fd, short(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
  if (::poll(p.data(), p.size(), 0) > 0) {
    std::size_t count = clients_.size();  // those accepted now come after
    for (std::size_t i = 0; i < count; ++i) {
      Client& c = *clients_[i];
      short r = p[i + 1].revents;
      if (r & POLLOUT) send_pending(c);
      if (r & POLLIN) {
        char buffer[READ_PER_ROUND];
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
          for (ssize_t k = 0; k < n; ++k) c.decoder.feed(uint8_t(buffer[k]), now_ms, keys);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          c.dead = true;  // detached
      } else if (r & (POLLHUP | POLLERR | POLLNVAL)) {
        c.dead = true;
      }
    }
    if (p[0].revents & POLLIN) accept_spies();
  }
  for (auto& c : clients_) c->decoder.expire(now_ms, keys);
  for (std::size_t i = clients_.size(); i-- > 0;)
    if (clients_[i]->dead) drop(i);
}

void SpyServer::show(const ScreenState& screen, unsigned bells) {
  if (clients_.empty()) return;
  std::string still = spy::screen_message(screen, 0);
  bool changed = still != shown_ || bells > 0;
  if (changed) {
    frame_ = bells ? spy::screen_message(screen, bells) : still;
    shown_ = std::move(still);
  }
  for (auto& c : clients_) {
    if (!changed && !c->fresh) continue;
    c->fresh = false;
    if (c->out.empty()) {
      c->out = frame_;
      send_pending(*c);
    } else {
      c->stale = true;  // this frame is dropped; the spy gets the screen once it reads again
    }
  }
  if (bells) frame_ = shown_;  // a spy that catches up later hears no old bells
  for (std::size_t i = clients_.size(); i-- > 0;)
    if (clients_[i]->dead) drop(i);
}

bool SpyServer::key_sequence_pending() const {
  for (const auto& c : clients_)
    if (c->decoder.pending()) return true;
  return false;
}

uint64_t SpyServer::key_deadline() const {
  uint64_t deadline = UINT64_MAX;
  for (const auto& c : clients_)
    if (c->decoder.pending()) deadline = std::min(deadline, c->decoder.deadline());
  return deadline;
}

void SpyServer::drop(std::size_t index) {
  ::close(clients_[index]->fd);
  clients_.erase(clients_.begin() + std::ptrdiff_t(index));
}

void SpyServer::finish(int exit_code, std::string_view report) {
  if (listen_fd_ < 0) return;
  std::string body(1, char(exit_code & 0xFF));
  body += report;
  std::string end = spy::message(spy::END, body);
  for (auto& c : clients_) {
    c->stale = false;
    c->out += end;  // after the rest of a frame on its way, if any
    send_pending(*c);
  }
  // Spies that are slow to read get a moment, not more: the door's end is
  // never held up by one.
  int waited = 0;
  for (;;) {
    std::vector<pollfd> p;
    for (const auto& c : clients_)
      if (!c->dead && !c->out.empty()) p.push_back({c->fd, POLLOUT, 0});
    if (p.empty() || waited >= FINISH_WAIT_MS) break;
    ::poll(p.data(), p.size(), 20);
    waited += 20;
    for (auto& c : clients_) send_pending(*c);
  }
  close_all();
}

void SpyServer::close_all() {
  while (!clients_.empty()) drop(clients_.size() - 1);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    if (same_file(absolute_, dev_, ino_)) ::unlink(absolute_.c_str());
    emergency_path[0] = 0;
  }
  release_lock();  // the socket is gone first: a door that finds the lock free finds the path free
}

void SpyServer::emergency_remove() {
  if (emergency_path[0]) ::unlink(emergency_path);
  emergency_path[0] = 0;
  if (emergency_lock_path[0]) ::unlink(emergency_lock_path);  // still locked until the process is gone
  emergency_lock_path[0] = 0;
}

}  // namespace host
