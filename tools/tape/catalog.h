// A volume's catalog: every member's name as the door matches it, its size,
// date and where it lies, so a restore goes straight to the member and a
// name that is not there is answered without reading the volume.
//
// It is believed only while the volume's size, modification and change
// times, device and inode are the ones it recorded, only when this user or
// root owns it and no one else may write it, and only where its own checks
// hold; a stale, foreign or damaged catalog is rebuilt, never trusted.
// It is written whole (a temporary file renamed into place), so two Tapes
// building it at once leave one whole catalog.
//
// The file: a header, a hash table of buckets listing record numbers,
// fixed-size records in volume order, then the names. A lookup reads the
// header, one bucket and that bucket's records.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader.h"

namespace tape {

class Catalog {
 public:
  Catalog() = default;
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ~Catalog();

  // Where the catalog of the volume at `volume` lives in the directory
  // `dir`: the volume's file name and a hash of its full path.
  static std::string path_for(const std::string& dir, const std::string& volume);

  // Writes `members` (in volume order; only the first of a name is kept)
  // for the volume whose status is `st`. False with errno on failure.
  static bool write(const std::string& path, const struct stat& st, bool compressed,
                    const std::vector<Member>& members);
  // The catalog's bytes, as write() puts them in the file.
  static std::string bytes(const struct stat& st, bool compressed, const std::vector<Member>& members);

  // Opens the catalog at `path` if it is whole and belongs to the volume
  // whose status is `st`.
  bool open(const std::string& path, const struct stat& st);
  // The same for a catalog held in memory (the fuzz target's).
  bool open_bytes(const std::string& bytes, const struct stat& st);

  // The member named `key`, or nothing; `damaged` is set when the part of
  // the catalog it read does not hold together.
  std::optional<Member> find(const std::string& key, bool& damaged) const;
  // Every member in volume order; false when the catalog does not hold together.
  bool all(std::vector<Member>& members) const;

  std::uint64_t members() const { return count_; }
  bool compressed() const { return compressed_; }

 private:
  bool read_at(std::uint64_t offset, void* to, std::size_t size) const;
  bool record(std::uint64_t i, Member& member) const;
  bool check_header(const unsigned char* header, std::uint64_t length, const struct stat& st);

  std::string bytes_;  // a catalog in memory
  int fd_ = -1;        // or an open catalog file
  std::uint64_t count_ = 0, buckets_ = 0, names_ = 0;
  bool compressed_ = false;
};

// The directory that holds catalogs: TAPE_CATALOGS, else the user's cache
// directory ($XDG_CACHE_HOME or ~/.cache, then reelgate/tape); empty when
// there is none.
std::string catalog_directory();

}  // namespace tape
