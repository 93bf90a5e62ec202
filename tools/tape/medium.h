// A volume opened for reading. A regular file is mapped whole, so libarchive
// reads it without copying and a member stored as it is can be found where
// its bytes lie; a tape device or a FIFO is read in the device's own blocks
// and never seeked.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace tape {

class Medium {
 public:
  Medium() = default;
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;
  ~Medium();

  // Opens `path`; on failure returns false with errno set.
  bool open(const std::string& path);
  // A volume held in memory (the fuzz target's).
  void borrow(const unsigned char* bytes, std::size_t size);

  bool mapped() const { return base_ != nullptr || borrowed_; }
  const unsigned char* base() const { return base_; }
  std::int64_t size() const { return size_; }
  int fd() const { return fd_; }
  std::size_t block() const { return block_; }  // read size for a stream
  const struct stat& status() const { return st_; }

  // The offset in the volume of a byte libarchive handed out, or -1 when the
  // byte is not the volume's own (it came out of a decompressor).
  std::int64_t offset_of(const void* p) const;

 private:
  int fd_ = -1;
  const unsigned char* base_ = nullptr;
  std::int64_t size_ = 0;
  std::size_t block_ = 0;
  bool borrowed_ = false;
  struct stat st_ {};
};

}  // namespace tape
