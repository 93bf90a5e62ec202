#include "host/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

namespace host {

std::string error_text(int error) { return std::strerror(error); }

int open_read(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

int open_write(const std::string& path, bool append) {
  int fd;
  if (append) {
    // Read access too, to look at the last byte; a log we may only write
    // to is still appended to.
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  }
  if (fd < 0) return -errno;
  struct stat st {};
  if (append && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    // Opened for reading too, a FIFO would be its own reader and fill up
    // with nobody to empty it: write only, and only when someone reads.
    ::close(fd);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -errno;
  }
  // Opened without blocking so a FIFO nobody reads fails instead of holding
  // the node; writes then block as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

long read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return long(n);
    if (errno != EINTR) return -errno;
  }
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) return -EIO;
    data += n;
    size -= std::size_t(n);
  }
  return 0;
}

namespace {

constexpr int LOCK_TRIES = 1000;  // 5 ms apart: a holder that keeps a log locked longer is not waited for

// A record lock on the whole file. Polled, not waited for in the kernel, so
// a node holding a log locked for ever cannot freeze this one; false when
// the filesystem has no locks to give or the holder never lets go.
bool lock_whole(int fd, short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  for (int tries = 0; tries < LOCK_TRIES; ++tries) {
    if (::fcntl(fd, F_SETLK, &l) == 0) return true;
    if (errno != EINTR && errno != EAGAIN && errno != EACCES) return false;
    if (errno != EINTR) {
      timespec pause{0, 5'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  return false;
}

void unlock_whole(int fd) {
  struct flock l {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  ::fcntl(fd, F_SETLK, &l);
}

// Filesystems that report a write's failure only when it is synced.
bool on_network_filesystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x65735546UL:  // FUSE (sshfs and the like)
      return true;
    default: return false;
  }
}

}  // namespace

int append_whole(int fd, const char* data, std::size_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode)) return write_all(fd, data, size);  // a FIFO or device cannot be cut back
  // Without a lock another node's line may follow ours at once: it is
  // written, but never cut back.
  bool locked = lock_whole(fd, F_WRLCK);
  off_t end = locked && ::fstat(fd, &st) == 0 ? st.st_size : -1;
  int result = write_all(fd, data, size);
  if (result == 0 && on_network_filesystem(fd) && ::fdatasync(fd) != 0) result = -errno;
  if (result != 0 && end >= 0 && ::ftruncate(fd, end) != 0) {
    // Nothing more can be done: the filesystem refuses even to shrink.
  }
  if (locked) unlock_whole(fd);
  return result;
}

int close_fd(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

bool fd_is_directory(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

void drop_trailing_ctrl_z(int fd) {
  // Locked so two nodes opening the same log don't both cut a byte.
  if (!lock_whole(fd, F_WRLCK)) return;
  struct stat st {};
  char last = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      ::pread(fd, &last, 1, st.st_size - 1) == 1 && last == 26) {
    if (::ftruncate(fd, st.st_size - 1) != 0) {
      // Left as it was: the lines still get appended.
    }
  }
  unlock_whole(fd);
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -errno; }

int rename_path(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_file(int fd_a, int fd_b) {
  struct stat a {}, b {};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  // A terminal opened twice (by its path and as /dev/tty) is one device.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev) return true;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool fd_is_path(int fd, const std::string& path) {
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev) return true;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int append_line(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return -errno;
  // A FIFO or device nobody reads gets what fits now, never a wait: the
  // descriptor stays non-blocking.
  int result = append_whole(fd, line.data(), line.size());
  ::close(fd);
  return result;
}

int open_read_regular(const std::string& path) {
  // Non-blocking, so opening a FIFO with no writer returns at once.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -errno;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = EACCES;
  if (error) {
    ::close(fd);
    return -error;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string own_program_directory() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, std::size_t(n));
  std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut == 0 ? 1 : cut);
}

std::vector<std::string> list_directory(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace host

namespace host {

bool is_real_directory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Empties the directory open at `fd` (and closes it), each entry taken by
// its name under the directory itself, so a name swapped for a link on the
// way leads nowhere else.
int remove_inside(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  int result = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) continue;
    if (errno != EISDIR) {
      result = -errno;
      continue;
    }
    int sub = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int r = sub < 0 ? -errno : remove_inside(sub);
    if (r == 0 && ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0) r = -errno;
    if (r != 0) result = r;
  }
  ::closedir(dir);
  return result;
}

}  // namespace

int remove_tree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  int result = remove_inside(fd);
  if (result == 0 && ::rmdir(path.c_str()) != 0) result = -errno;
  return result;
}

}  // namespace host
