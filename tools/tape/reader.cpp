#include "reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "outcome.h"

namespace tape {

namespace {

// A member that comes out this many times larger than what it took from
// the volume, past the first 16 MiB, is a zip bomb and not a caller's file.
constexpr std::int64_t BOMB_RATIO = 200;
constexpr std::int64_t BOMB_FLOOR = std::int64_t(16) << 20;

using Source = Reader::Source;

la_ssize_t read_volume(archive* a, void* data, const void** buffer) {
  auto* s = static_cast<Source*>(data);
  const Medium& m = *s->medium;
  if (m.mapped()) {  // the rest of the volume at once; libarchive never copies it
    if (s->pos >= m.size()) return 0;
    *buffer = m.base() + s->pos;
    la_ssize_t n = m.size() - s->pos;
    s->pos = m.size();
    return n;
  }
  for (;;) {
    ssize_t n = ::read(m.fd(), s->buffer, m.block());
    if (n >= 0) {
      *buffer = s->buffer;
      return n;
    }
    if (errno != EINTR) {
      archive_set_error(a, errno, "%s", std::strerror(errno));
      return ARCHIVE_FATAL;
    }
  }
}

la_int64_t seek_volume(archive*, void* data, la_int64_t offset, int whence) {
  auto* s = static_cast<Source*>(data);
  std::int64_t to = whence == SEEK_SET ? s->start + offset : whence == SEEK_CUR ? s->pos + offset
                                                                                : s->medium->size() + offset;
  if (to < s->start || to > s->medium->size()) return ARCHIVE_FATAL;
  s->pos = to;
  return to - s->start;
}

// Only decoders built into libarchive: never one that runs another program.
void support_compression(archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_lz4(a);
  archive_read_support_filter_compress(a);
}

Kind kind_of(archive_entry* e) {
  if (archive_entry_hardlink(e)) return Kind::HARDLINK;
  switch (archive_entry_filetype(e)) {
    case AE_IFREG: return Kind::FILE;
    case AE_IFDIR: return Kind::DIRECTORY;
    case AE_IFLNK: return Kind::SYMLINK;
    default: return Kind::SPECIAL;
  }
}

bool write_all(int fd, const void* data, std::size_t size, std::int64_t at, int& errno_out) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, p, size, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errno_out = n < 0 ? errno : ENOSPC;
      return false;
    }
    p += n;
    at += n;
    size -= std::size_t(n);
  }
  return true;
}

std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

// A zip member's local header: the one just before its data, whose own
// lengths end exactly where the data starts. -1 when there is none.
std::int64_t zip_local_header(const Medium& m, std::int64_t data_at) {
  const unsigned char* base = m.base();
  std::int64_t lowest = std::max<std::int64_t>(0, data_at - 30 - 2 * 65535);
  for (std::int64_t at = data_at - 30; at >= lowest; --at) {
    const unsigned char* h = base + at;
    if (h[0] == 'P' && h[1] == 'K' && h[2] == 3 && h[3] == 4 && at + 30 + le16(h + 26) + le16(h + 28) == data_at)
      return at;
  }
  return -1;
}

}  // namespace

std::string member_key(const std::string& path) {
  std::string key;
  key.reserve(path.size());
  std::size_t part = 0;  // where the part being copied starts in key
  for (std::size_t i = 0; i <= path.size(); ++i) {
    char c = i < path.size() ? path[i] : '/';
    if (c != '/' && c != '\\') {
      key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
      continue;
    }
    std::size_t length = key.size() - part;
    if (length == 2 && key[part] == '.' && key[part + 1] == '.') return {};
    if (length == 0 || (length == 1 && key[part] == '.')) {
      key.resize(part);  // an empty or "." part
    } else {
      key += '/';
    }
    part = key.size();
  }
  if (!key.empty()) key.pop_back();
  return key;
}

Reader::~Reader() {
  if (a_) archive_read_free(a_);
  std::free(source_.buffer);
}

bool Reader::open(const Medium& medium, std::int64_t from) {
  window_ = from >= 0;
  a_ = archive_read_new();
  if (!a_) return false;
  if (window_) {
    archive_read_support_format_tar(a_);
    archive_read_support_format_cpio(a_);
    archive_read_support_format_zip_streamable(a_);
  } else {
    support_compression(a_);
    archive_read_support_format_tar(a_);
    archive_read_support_format_cpio(a_);
    archive_read_support_format_zip(a_);
    archive_read_support_format_7zip(a_);
    archive_read_support_format_iso9660(a_);
  }
  source_.medium = &medium;
  source_.start = window_ ? from : 0;
  source_.pos = source_.start;
  if (!medium.mapped()) {
    source_.buffer = static_cast<unsigned char*>(std::malloc(medium.block()));
    if (!source_.buffer) return false;
  } else if (!window_) {
    archive_read_set_seek_callback(a_, seek_volume);
  }
  archive_read_set_read_callback(a_, read_volume);
  archive_read_set_callback_data(a_, &source_);
  return archive_read_open1(a_) == ARCHIVE_OK;
}

Reader::Step Reader::next(Member& member) {
  archive_entry* e = nullptr;
  int r = archive_read_next_header(a_, &e);
  if (r == ARCHIVE_EOF) return END;
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return DAMAGED;  // RETRY: skipped over damage
  member = {};
  member.index = ++count_;
  const char* path = archive_entry_pathname(e);
  member.path = path ? path : "";
  member.key = member_key(member.path);
  member.kind = kind_of(e);
  member.encrypted = archive_entry_is_encrypted(e);
  member.size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
  member.mtime = archive_entry_mtime(e);
  // A zip member's data starts where the reader stands now; the streaming
  // zip reader can begin at its local header, just before it.
  if (!window_ && source_.medium->mapped() && !compressed() &&
      (archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
    std::int64_t data_at = archive_filter_bytes(a_, 0);
    if (data_at >= 30 && data_at <= source_.medium->size()) member.header_at = zip_local_header(*source_.medium, data_at);
  }
  return MEMBER;
}

bool Reader::skip() {
  if (!compressed()) return archive_read_data_skip(a_) >= ARCHIVE_WARN;
  // A compressed stream is decoded to pass over a member all the same, and
  // reading it block by block finds damage at this member, not the next.
  const void* block;
  size_t size;
  la_int64_t offset;
  for (;;) {
    int r = archive_read_data_block(a_, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    if (r != ARCHIVE_OK) return false;  // a warning here is a bad checksum
  }
}

bool Reader::locate(Member& member) {
  if (!source_.medium->mapped() || compressed() || member.encrypted || member.kind != Kind::FILE) return skip();
  const void* block;
  size_t size;
  la_int64_t offset;
  std::int64_t first = -1, done = 0;
  bool in_place = true, read_all = false;
  for (;;) {
    int r = archive_read_data_block(a_, &block, &size, &offset);
    if (r == ARCHIVE_EOF) {
      read_all = true;
      break;
    }
    if (r != ARCHIVE_OK) return false;  // a warning here is a bad checksum
    std::int64_t at = size ? source_.medium->offset_of(block) : first + done;
    if (first < 0) first = at - offset;
    if (at < 0 || offset != done || at != first + done) {
      in_place = false;  // decoded, or in pieces: read it through libarchive
      break;
    }
    done += std::int64_t(size);
  }
  if (in_place && read_all && done == member.size) member.data_at = first < 0 ? 0 : first;
  return read_all || skip();
}

Copied Reader::copy(int fd, std::int64_t size_wanted, int& errno_out) {
  const std::int64_t raw_start = archive_filter_bytes(a_, archive_filter_count(a_) - 1);
  const void* block;
  size_t size;
  la_int64_t offset;
  std::int64_t out = 0, end = 0;
  for (;;) {
    int r = archive_read_data_block(a_, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return Copied::DAMAGED;  // a warning here is a bad checksum
    if (offset < 0) return Copied::DAMAGED;
    if (!write_all(fd, block, size, offset, errno_out)) return Copied::WRITE_FAILED;
    out += std::int64_t(size);
    if (offset + std::int64_t(size) > end) end = offset + std::int64_t(size);
    std::int64_t raw = archive_filter_bytes(a_, archive_filter_count(a_) - 1) - raw_start;
    if (out > BOMB_FLOOR && out / BOMB_RATIO > raw) return Copied::BOMB;
  }
  if (size_wanted > end && ftruncate(fd, off_t(size_wanted)) != 0) {
    errno_out = errno;
    return Copied::WRITE_FAILED;
  }
  return Copied::OK;
}

std::string Reader::error() const {
  const char* said = a_ ? archive_error_string(a_) : nullptr;
  return said ? said : "the volume cannot be read";
}

std::string Reader::damage(std::uint32_t member) const {
  if (count_ == 0) return "is not a volume Tape can read: " + error();
  return "is damaged at member " + with_commas(member) + ": " + error();
}

bool Reader::compressed() const {
  int filters = archive_filter_count(a_);
  return filters > 1 || (filters == 1 && archive_filter_code(a_, 0) != ARCHIVE_FILTER_NONE);
}

}  // namespace tape
