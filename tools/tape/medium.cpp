#include "medium.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mtio.h>
#include <unistd.h>

#include <cerrno>

namespace tape {

namespace {

// A tape in fixed-block mode takes reads in whole blocks; in variable mode a
// read returns one record, so the buffer must hold the largest one.
std::size_t tape_block(int fd) {
  constexpr std::size_t STREAM = 1 << 20;
  struct mtget status;
  if (ioctl(fd, MTIOCGET, &status) != 0) return STREAM;
  std::size_t block = std::size_t(status.mt_dsreg & MT_ST_BLKSIZE_MASK) >> MT_ST_BLKSIZE_SHIFT;
  if (block == 0) return STREAM;
  return (STREAM / block + (STREAM % block ? 1 : 0)) * block;
}

}  // namespace

Medium::~Medium() {
  if (base_ && !borrowed_) munmap(const_cast<unsigned char*>(base_), std::size_t(size_));
  if (fd_ >= 0) close(fd_);
}

bool Medium::open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0 || fstat(fd_, &st_) != 0) return false;
  if (S_ISDIR(st_.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st_.st_mode)) {
    block_ = S_ISCHR(st_.st_mode) ? tape_block(fd_) : std::size_t(1 << 16);
    return true;
  }
  size_ = st_.st_size;
  if (size_ == 0) {  // nothing to map: libarchive says what it is
    block_ = 1 << 16;
    return true;
  }
  void* p = mmap(nullptr, std::size_t(size_), PROT_READ, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) {
    block_ = 1 << 16;  // read it as a stream instead
    return true;
  }
  base_ = static_cast<const unsigned char*>(p);
  return true;
}

void Medium::borrow(const unsigned char* bytes, std::size_t size) {
  borrowed_ = true;
  base_ = bytes;
  size_ = std::int64_t(size);
  st_ = {};
  st_.st_mode = S_IFREG;
  st_.st_size = off_t(size);
}

std::int64_t Medium::offset_of(const void* p) const {
  auto* b = static_cast<const unsigned char*>(p);
  if (!base_ || b < base_ || b >= base_ + size_) return -1;
  return b - base_;
}

}  // namespace tape
