// Members of a volume, one after another, through libarchive: tar in all its
// dialects, cpio, zip, 7z and ISO 9660 images, plain or compressed with
// gzip, bzip2, xz, zstd or lz4, told apart by their content.
#pragma once
#include <cstdint>
#include <string>

#include "medium.h"

struct archive;

namespace tape {

// What kind of thing a member is; only FILE is ever restored.
enum class Kind : std::uint8_t { FILE = 'f', DIRECTORY = 'd', SYMLINK = 'l', HARDLINK = 'h', SPECIAL = 's' };

struct Member {
  std::string path;   // as stored on the volume
  std::string key;    // as the door matches it; empty when nothing can match
  Kind kind = Kind::FILE;
  bool encrypted = false;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  std::uint32_t index = 0;       // 1 for the first member
  std::int64_t header_at = -1;   // where a reader may start to reach it
  std::int64_t data_at = -1;     // where its bytes lie in the volume as they are
};

// How a copy out of the volume ended.
enum class Copied { OK, DAMAGED, WRITE_FAILED, BOMB };

class Reader {
 public:
  // Where libarchive's reads come from: offsets are the volume's own.
  struct Source {
    const Medium* medium = nullptr;
    std::int64_t start = 0;
    std::int64_t pos = 0;
    unsigned char* buffer = nullptr;
  };

  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();

  // Reads `medium` from its start with every format, or, with `from` >= 0,
  // reads a mapped volume from that offset with the formats that can start
  // at a member's header (tar, cpio, zip's local headers).
  bool open(const Medium& medium, std::int64_t from = -1);

  enum Step { MEMBER, END, DAMAGED };
  Step next(Member& member);

  // Passes over the member's data; false when it is damaged.
  bool skip();

  // Reads through the member's data to learn whether its bytes lie in the
  // volume as they are (stored, contiguous); sets member.data_at if so.
  bool locate(Member& member);

  // Copies the member's data into `fd`, `size` bytes long in the end (a
  // sparse member has holes); `errno_out` holds a write error.
  Copied copy(int fd, std::int64_t size, int& errno_out);

  // libarchive's words for the last failure.
  std::string error() const;
  // The same, said of the volume: "is damaged at member 2,311: ...", or
  // "is not a volume Tape can read: ..." when no member could be read.
  std::string damage(std::uint32_t member) const;
  // True when the volume as a whole is compressed (a tar.gz, not a zip).
  bool compressed() const;
  // The number of the member being read, for messages about damage.
  std::uint32_t count() const { return count_; }

 private:
  archive* a_ = nullptr;
  Source source_;
  std::uint32_t count_ = 0;
  bool window_ = false;
};

// The name as the door matches it: "\" and "/" both separate, any leading
// separators and "." parts dropped, letters in upper case. Empty when the
// name has a ".." part or names nothing.
std::string member_key(const std::string& path);

}  // namespace tape
