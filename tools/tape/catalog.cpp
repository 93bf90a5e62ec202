/*
 * Builds and reads the on-disk catalog of a volume. bytes() lays out a header, a table of bucket
 * start offsets, a slot array of record numbers grouped by bucket, fixed 72-byte records, and then
 * the key and path bytes packed together. write() puts those bytes in a temporary file and renames
 * it over the catalog path. open() or open_bytes() must succeed before find(), all() or the
 * accessors are used, because check_header() fills count_, buckets_ and names_, and every later
 * offset is computed from them. Every read goes through read_at(), which serves either the
 * in-memory copy or the open file, and record() checks each record's own hash before handing it
 * out.
 */
#include "catalog.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "scratch.h"

namespace tape {

namespace {

constexpr char MAGIC[16] = {'T', 'a', 'p', 'e', ' ', 'c', 'a', 't', 'a', 'l', 'o', 'g', ' ', 'v', '1', '\n'};
// Header fields: magic at 0, total file length at 16, volume identity at 24 to 79, record count at
// 80, bucket count at 88, name bytes at 96, compressed flag at 104, and at 120 a hash of bytes 0
// to 119.
constexpr std::uint64_t HEADER = 128;
// Record fields: key hash at 0, name offset at 8, key and path lengths at 16 and 20, size, mtime,
// header_at and data_at at 24 to 55, index at 56, kind at 60, encrypted flag at 61, and at 64 a
// hash of the first 64 bytes chained over the key and path bytes.
constexpr std::uint64_t RECORD = 72;
// One lookup reads at most this many records: a bucket longer than this was
// not written by Tape.
constexpr std::uint64_t LONGEST_BUCKET = 4096;

// A hash of 8 bytes a step (little-endian words, the tail zero-padded):
// quick enough that a catalog of 100,000 members costs little to check.
std::uint64_t hash(const void* data, std::size_t size, std::uint64_t h = 14695981039346656037ull) {
  auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t at = 0; at < size; at += 8) {
    std::uint64_t word = 0;
    if (size - at >= 8) {
      std::memcpy(&word, p + at, 8);
      // Whole words are read little-endian on every host, so the same bytes hash alike whatever
      // the host byte order.
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    } else {
      // A tail of 1 to 7 bytes is assembled little-endian with its missing high bytes zero, giving
      // the same word the full-word path would on either byte order.
      for (std::size_t i = 0; at + i < size; ++i) word |= std::uint64_t(p[at + i]) << (8 * i);
    }
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  // Mixing in the length keeps apart inputs that differ only by trailing zero bytes: "ab" and
  // "ab\0" pad to the same word but end with different sizes. An empty input skips the loop and
  // hashes only the seed and the size.
  return (h ^ size) * 1099511628211ull;
}

// These fixed-width little-endian stores and loads keep the file layout independent of host byte
// order; get and get32 read back what put and put32 wrote.
void put(unsigned char* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put32(unsigned char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t get(const unsigned char* at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}
std::uint32_t get32(const unsigned char* at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

// What the catalog records of the volume; any change means another volume.
void identity(unsigned char* header, const struct stat& st) {
  // Fills bytes 24 to 79 of a header. check_header builds the same 56 bytes from the volume's
  // current stat and compares them, so any change in size, either timestamp, device or inode
  // rejects the catalog.
  put(header + 24, std::uint64_t(st.st_size));
  put(header + 32, std::uint64_t(st.st_mtim.tv_sec));
  put(header + 40, std::uint64_t(st.st_mtim.tv_nsec));
  put(header + 48, std::uint64_t(st.st_ctim.tv_sec));
  put(header + 56, std::uint64_t(st.st_ctim.tv_nsec));
  put(header + 64, std::uint64_t(st.st_dev));
  put(header + 72, std::uint64_t(st.st_ino));
}

// Returns the smallest power of two not below members, and at least 1: 0 or 1 gives 1, 5 gives 8,
// 8 gives 8. A power of two lets a hash pick its bucket with & (buckets - 1), and check_header
// rejects any other count.
std::uint64_t bucket_count(std::uint64_t members) {
  std::uint64_t b = 1;
  while (b < members) b <<= 1;
  return b;
}

// Loops over short writes and retries on EINTR; a zero-byte write counts as failure, so the loop
// cannot spin.
bool write_whole(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

std::string hex(std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  // Writes sixteen lowercase hex digits, zero-padded, most significant first.
  for (int i = 15; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
  return s;
}

std::string setting(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable reads as empty, the same as one set to the empty string.
  return v ? v : "";
}

}  // namespace

std::string catalog_directory() {
  std::string dir = setting("TAPE_CATALOGS");
  // TAPE_CATALOGS is taken as given, relative or not.
  if (!dir.empty()) return dir;
  std::string cache = setting("XDG_CACHE_HOME");
  // XDG_CACHE_HOME counts only when it is absolute; otherwise HOME, again only when absolute,
  // supplies ~/.cache. With neither, the empty result tells callers there is no catalog directory.
  if (cache.empty() || cache[0] != '/') {
    std::string home = setting("HOME");
    if (home.empty() || home[0] != '/') return {};
    cache = home + "/.cache";
  }
  return cache + "/reelgate/tape";
}

std::string Catalog::path_for(const std::string& dir, const std::string& volume) {
  std::error_code ec;
  // The canonical form gives different spellings of one volume's path the same catalog; when it
  // cannot be computed, the path is used as given.
  std::string full = std::filesystem::weakly_canonical(volume, ec).string();
  if (ec || full.empty()) full = volume;
  std::string base = std::filesystem::path(full).filename().string();
  // The hash of the full path separates volumes with the same file name in different directories:
  // /a/v.tar and /b/v.tar both start with "v.tar-" but differ in their 16 hex digits.
  return dir + (dir.back() == '/' ? "" : "/") + base + "-" + hex(hash(full.data(), full.size())) + ".catalog";
}

std::string Catalog::bytes(const struct stat& st, bool compressed, const std::vector<Member>& members) {
  // Records go in volume order; each bucket lists its records' numbers (a
  // counting sort keeps volume order within a bucket). Only the first
  // member of a name gets a record.
  std::vector<const Member*> named;
  // A member with an empty key gets no record and is left out of the catalog.
  for (const Member& m : members)
    if (!m.key.empty()) named.push_back(&m);
  std::uint64_t buckets = bucket_count(named.size());
  std::vector<std::uint64_t> hashes;
  hashes.reserve(named.size());
  std::vector<std::uint64_t> starts(buckets + 1, 0);
  for (const Member* m : named) {
    hashes.push_back(hash(m->key.data(), m->key.size()));
    // Each member is counted one slot to the right, so the prefix sum below turns starts[b] into
    // the first grouped index of bucket b and starts[buckets] into the total.
    ++starts[(hashes.back() & (buckets - 1)) + 1];
  }
  for (std::uint64_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
  std::vector<std::uint32_t> grouped(named.size());
  {
    std::vector<std::uint64_t> next(starts.begin(), starts.end() - 1);
    // This placement is stable: members enter their bucket in volume order, which the duplicate
    // pass relies on to keep the earliest member of a name.
    for (std::size_t i = 0; i < named.size(); ++i) grouped[next[hashes[i] & (buckets - 1)]++] = std::uint32_t(i);
  }
  std::vector<bool> twice(named.size(), false);
  // A member is marked twice when an earlier, unmarked member of its bucket has the same hash and
  // key. Comparing within a bucket is enough because equal keys hash alike. For example, keys A,
  // B, A in one bucket mark only the third.
  for (std::uint64_t b = 0; b < buckets; ++b)
    for (std::uint64_t g = starts[b]; g < starts[b + 1]; ++g)
      for (std::uint64_t k = starts[b]; k < g && !twice[grouped[g]]; ++k)
        twice[grouped[g]] = !twice[grouped[k]] && hashes[grouped[k]] == hashes[grouped[g]] &&
                            named[grouped[k]]->key == named[grouped[g]]->key;
  // Surviving members are numbered in volume order, and names totals their key and path bytes to
  // size the name area.
  std::vector<std::uint32_t> record_of(named.size());
  std::uint64_t count = 0, names = 0;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (twice[i]) continue;
    record_of[i] = std::uint32_t(count++);
    names += named[i]->key.size() + named[i]->path.size();
  }

  // Example with three distinct members: 4 buckets, so slots start at 128 + 8*5 = 168, records at
  // 168 + 4*3 = 180, and names at 180 + 72*3 = 396. The file is 396 plus the name bytes, the same
  // sum check_header demands.
  std::uint64_t slots_at = HEADER + 8 * (buckets + 1);
  std::uint64_t records_at = slots_at + 4 * count;
  std::uint64_t names_at = records_at + RECORD * count;
  // The buffer starts zero-filled, so header and record bytes that are never written read as zero.
  std::string out(names_at + names, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());

  std::memcpy(bytes, MAGIC, sizeof MAGIC);
  put(bytes + 16, out.size());
  identity(bytes, st);
  put(bytes + 80, count);
  put(bytes + 88, buckets);
  put(bytes + 96, names);
  put(bytes + 104, compressed ? 1 : 0);
  // The header hash is computed last, once every header field is in place; check_header recomputes
  // it over the same 120 bytes.
  put(bytes + 120, hash(bytes, 120));

  std::uint64_t slot = 0;
  for (std::uint64_t b = 0; b < buckets; ++b) {
    // Bucket b's entry holds its first slot and entry b+1 holds its end, so find() reads two
    // adjacent words. Duplicates take no slot, which is why slot is counted here rather than taken
    // from starts.
    put(bytes + HEADER + 8 * b, slot);
    for (std::uint64_t g = starts[b]; g < starts[b + 1]; ++g)
      if (!twice[grouped[g]]) put32(bytes + slots_at + 4 * slot++, record_of[grouped[g]]);
  }
  // This closing entry ends the last bucket and equals count.
  put(bytes + HEADER + 8 * buckets, slot);

  std::uint64_t name_at = 0, r = 0;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (twice[i]) continue;
    const Member& m = *named[i];
    unsigned char* rec = bytes + records_at + RECORD * r++;
    put(rec, hashes[i]);
    put(rec + 8, name_at);
    put32(rec + 16, std::uint32_t(m.key.size()));
    put32(rec + 20, std::uint32_t(m.path.size()));
    put(rec + 24, std::uint64_t(m.size));
    put(rec + 32, std::uint64_t(m.mtime));
    put(rec + 40, std::uint64_t(m.header_at));
    put(rec + 48, std::uint64_t(m.data_at));
    put32(rec + 56, m.index);
    rec[60] = static_cast<unsigned char>(m.kind);
    rec[61] = m.encrypted ? 1 : 0;
    unsigned char* name = bytes + names_at + name_at;
    std::memcpy(name, m.key.data(), m.key.size());
    std::memcpy(name + m.key.size(), m.path.data(), m.path.size());
    // The hash covers the name bytes and is seeded with the hash of the record's first 64 bytes,
    // so record() catches a change to either.
    put(rec + 64, hash(name, m.key.size() + m.path.size(), hash(rec, 64)));
    // Names sit back to back with no separator; the two lengths in the record split the key from
    // the path.
    name_at += m.key.size() + m.path.size();
  }
  return out;
}

bool Catalog::write(const std::string& path, const struct stat& st, bool compressed,
                    const std::vector<Member>& members) {
  std::string out = bytes(st, compressed, members);
  std::error_code ec;
  // Errors are ignored here; if the directory is still missing, making the temporary file below
  // fails and write returns false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string temp = path;
  // The name left in temp after this call is what gets renamed into place or unlinked.
  int fd = scratch::make_catalog_file(temp);
  if (fd < 0) return false;
  // Group and others may not write the file, which open() demands of any catalog it believes.
  fchmod(fd, 0644);
  bool ok = write_whole(fd, out);
  // The result of close counts too, since a write error can surface only there.
  ok = close(fd) == 0 && ok;
  // rename replaces any existing catalog in one step, so a reader opens either the old file or the
  // new one whole.
  if (ok && rename(temp.c_str(), path.c_str()) == 0) {
    scratch::forget_catalog();
    return true;
  }
  // errno is kept across unlink and forget_catalog so the caller sees why writing failed.
  int saved = errno;
  unlink(temp.c_str());
  scratch::forget_catalog();
  errno = saved;
  return false;
}

Catalog::~Catalog() {
  if (fd_ >= 0) close(fd_);
}

bool Catalog::read_at(std::uint64_t offset, void* to, std::size_t size) const {
  if (fd_ < 0) {
    // The offset is tested first, so size() - offset cannot wrap.
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::memcpy(to, bytes_.data() + offset, size);
    return true;
  }
  auto* p = static_cast<char*>(to);
  while (size > 0) {
    // Loops over short reads and EINTR; reaching end of file before size bytes are read returns
    // false.
    ssize_t n = pread(fd_, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += std::uint64_t(n);
    size -= std::size_t(n);
  }
  return true;
}

bool Catalog::check_header(const unsigned char* h, std::uint64_t length, const struct stat& st) {
  // expected holds the volume's identity as it is now, at the same offsets a written header uses.
  unsigned char expected[HEADER] = {};
  identity(expected, st);
  // A mismatch in magic, header hash, recorded length or identity rejects the catalog before its
  // counts are read.
  if (std::memcmp(h, MAGIC, sizeof MAGIC) != 0 || get(h + 120) != hash(h, 120) || get(h + 16) != length ||
      std::memcmp(h + 24, expected + 24, 56) != 0)
    return false;
  count_ = get(h + 80);
  buckets_ = get(h + 88);
  names_ = get(h + 96);
  compressed_ = get(h + 104) & 1;
  // The parts must add up to the file's length, with nothing that overflows.
  if (buckets_ == 0 || (buckets_ & (buckets_ - 1)) != 0 || buckets_ > length / 8 || count_ > length / RECORD ||
      names_ > length)
    return false;
  // The length must match exactly: header, bucket table, a 4-byte slot and a 72-byte record per
  // member, then the names.
  return HEADER + 8 * (buckets_ + 1) + (4 + RECORD) * count_ + names_ == length;
}

bool Catalog::open(const std::string& path, const struct stat& st) {
  // fd_ is kept even when opening fails later; the destructor closes it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat own;
  unsigned char header[HEADER];
  // Only a regular file at least a header long is accepted; read_at fails on a file shorter than
  // 128 bytes.
  if (fd_ < 0 || fstat(fd_, &own) != 0 || !S_ISREG(own.st_mode) || !read_at(0, header, HEADER)) return false;
  // Only a catalog this user (or root) wrote and no one else may change:
  // another local user must not tell Tape where a member lies.
  if ((own.st_uid != geteuid() && own.st_uid != 0) || (own.st_mode & (S_IWGRP | S_IWOTH))) return false;
  // The header must match the file's real size, not only the size it claims.
  return check_header(header, std::uint64_t(own.st_size), st);
}

bool Catalog::open_bytes(const std::string& bytes, const struct stat& st) {
  // The catalog keeps its own copy, so it does not depend on the caller's string.
  bytes_ = bytes;
  // Input shorter than a header is rejected before check_header reads 128 bytes.
  if (bytes_.size() < HEADER) return false;
  return check_header(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size(), st);
}

bool Catalog::record(std::uint64_t i, Member& m) const {
  unsigned char rec[RECORD];
  // Records start after the header, the bucket table and one 4-byte slot per record.
  std::uint64_t records_at = HEADER + 8 * (buckets_ + 1) + 4 * count_;
  if (i >= count_ || !read_at(records_at + RECORD * i, rec, RECORD)) return false;
  std::uint64_t at = get(rec + 8);
  std::uint32_t key_size = get32(rec + 16), path_size = get32(rec + 20);
  // The name span is checked against the name area without overflow: at is bounded first, then the
  // two lengths against what remains.
  if (at > names_ || std::uint64_t(key_size) + path_size > names_ - at) return false;
  std::string name(std::size_t(key_size) + path_size, '\0');
  if (!read_at(records_at + RECORD * count_ + at, name.data(), name.size())) return false;
  // Rejects the record when its fields or its names no longer match the hash bytes() stored.
  if (get(rec + 64) != hash(name.data(), name.size(), hash(rec, 64))) return false;
  // m is overwritten from here on, even when the final check fails.
  m = {};
  m.key = name.substr(0, key_size);
  m.path = name.substr(key_size);
  m.size = std::int64_t(get(rec + 24));
  m.mtime = std::int64_t(get(rec + 32));
  m.header_at = std::int64_t(get(rec + 40));
  m.data_at = std::int64_t(get(rec + 48));
  m.index = get32(rec + 56);
  m.kind = static_cast<Kind>(rec[60]);
  m.encrypted = rec[61] != 0;
  // The stored key hash must match the key that was read back.
  return get(rec) == hash(m.key.data(), m.key.size());
}

std::optional<Member> Catalog::find(const std::string& key, bool& damaged) const {
  damaged = false;
  std::uint64_t h = hash(key.data(), key.size());
  std::uint64_t b = h & (buckets_ - 1);
  unsigned char range[16];
  // Reads bucket b's first slot and the next bucket's first slot, which ends bucket b.
  if (!read_at(HEADER + 8 * b, range, sizeof range)) {
    damaged = true;
    return std::nullopt;
  }
  std::uint64_t first = get(range), end = get(range + 8);
  // A reversed range, a range past the slot count or a bucket longer than LONGEST_BUCKET means the
  // table is damaged, not that the key is absent.
  if (first > end || end > count_ || end - first > LONGEST_BUCKET) {
    damaged = true;
    return std::nullopt;
  }
  std::uint64_t slots_at = HEADER + 8 * (buckets_ + 1);
  for (std::uint64_t slot = first; slot < end; ++slot) {
    unsigned char number[4];
    Member m;
    // Every record listed in bucket b must hash back to b; a record number out of range, or a
    // record failing its own checks, also counts as damage.
    if (!read_at(slots_at + 4 * slot, number, sizeof number) || !record(get32(number), m) || (hash(m.key.data(), m.key.size()) & (buckets_ - 1)) != b) {
      damaged = true;
      return std::nullopt;
    }
    if (m.key == key) return m;
  }
  // The bucket was read whole without damage and holds no such key, so the key is absent and
  // damaged stays false.
  return std::nullopt;
}

bool Catalog::all(std::vector<Member>& members) const {
  // On a damaged record this returns false, leaving the records read so far in members.
  members.clear();
  for (std::uint64_t i = 0; i < count_; ++i) {
    Member m;
    if (!record(i, m)) return false;
    members.push_back(std::move(m));
  }
  // Sorting by member index puts the records back in volume order.
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.index < b.index; });
  return true;
}

}  // namespace tape
