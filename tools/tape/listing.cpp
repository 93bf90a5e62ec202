/*
 * Serves the CATALOG and LIST commands. open_shelf opens a volume and, for a regular file when a
 * catalog directory exists, works out its catalog path. from_catalog then tries the catalog; when
 * that fails, read_through reads every member with Reader and the result is written as a new
 * catalog. list filters members with wildcard_match, which reduces a DOS pattern to match_here on
 * the member keys.
 */
#include "listing.h"

#include <sys/stat.h>

#include <ctime>
#include <set>
#include <vector>

#include "catalog.h"
#include "reader.h"
#include "volume.h"

namespace tape {

namespace {

// Holds one volume being listed or catalogued: the opened medium, its catalog path (empty when it
// has none), and its members in volume order.
struct Shelf {
  int number = 0;
  std::string path, catalog_path;
  Medium medium;
  std::vector<Member> members;
  bool compressed = false;
  std::string n() const { return std::to_string(number); }
};

Outcome read_through(Shelf& shelf) {
  Reader reader;
  // Damage is reported with the member number where it was met: 1 when the volume cannot be
  // opened, and one past the members read when next() fails.
  if (!reader.open(shelf.medium)) return fail(FILE_ERROR, "volume " + shelf.n() + " " + reader.damage(1));
  for (Member m;;) {
    switch (reader.next(m)) {
      // The compression flag is taken once the end of the volume is reached.
      case Reader::END: shelf.compressed = reader.compressed(); return {};
      case Reader::DAMAGED: return fail(FILE_ERROR, "volume " + shelf.n() + " " + reader.damage(reader.count() + 1));
      case Reader::MEMBER: break;
    }
    // A member that cannot be located stops the read and is reported by its index.
    if (!reader.locate(m)) return fail(FILE_ERROR, "volume " + shelf.n() + " " + reader.damage(m.index));
    shelf.members.push_back(std::move(m));
  }
}

// The catalog's members when it can be believed; else false.
bool from_catalog(Shelf& shelf) {
  Catalog catalog;
  // Returns false without a catalog path, when the catalog is stale, foreign or damaged, or when
  // any record fails its checks.
  return !shelf.catalog_path.empty() && catalog.open(shelf.catalog_path, shelf.medium.status()) &&
         catalog.all(shelf.members);
}

Outcome open_shelf(int volume, Shelf& shelf) {
  shelf.number = volume;
  Outcome opened = open_volume(volume, shelf.medium, shelf.path);
  if (opened.error != OK) return opened;
  std::string dir = catalog_directory();
  // Devices and FIFOs get no catalog path, and neither does any volume when there is no catalog
  // directory.
  if (S_ISREG(shelf.medium.status().st_mode) && !dir.empty()) shelf.catalog_path = Catalog::path_for(dir, shelf.path);
  return {};
}

std::string date(std::int64_t when) {
  std::time_t t = std::time_t(when);
  std::tm tm;
  char text[32] = "";
  // A time that localtime_r cannot convert leaves the empty string.
  if (localtime_r(&t, &tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The member's path without the leading "/" or "./" some archivers store.
std::string stored_path(const std::string& path) {
  std::size_t at = 0;
  while (at < path.size() && (path[at] == '/' || (path[at] == '.' && at + 1 < path.size() && path[at + 1] == '/'))) ++at;
  return path.substr(at);
}

bool match_here(const char* p, const char* k) {
  for (; *p; ++p, ++k) {
    // "*" tries every split from here up to the next "/" or the end, shortest first, so it never
    // crosses a separator. "?" takes one character other than "/".
    if (*p == '*') {
      for (const char* from = k;; ++from) {
        if (match_here(p + 1, from)) return true;
        if (*from == '\0' || *from == '/') return false;
      }
    }
    if (*k == '\0' || (*p == '?' ? *k == '/' : *p != *k)) return false;
  }
  // A match must consume the whole key.
  return *k == '\0';
}

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& key) {
  std::string p = member_key(pattern);
  // An empty pattern lists everything.
  if (p.empty()) p = "*";
  std::string k = key;
  // A pattern without a separator is matched against the key's last component only.
  if (p.find('/') == std::string::npos) k = key.substr(key.rfind('/') == std::string::npos ? 0 : key.rfind('/') + 1);
  // Example: "*.*" against "README". The name has no dot, so "*" alone is tried, and it matches.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0) {
    std::string base = k.substr(k.rfind('/') == std::string::npos ? 0 : k.rfind('/') + 1);
    if (base.find('.') == std::string::npos && match_here(p.substr(0, p.size() - 2).c_str(), k.c_str())) return true;
  }
  return match_here(p.c_str(), k.c_str());
}

Outcome make_catalog(int volume) {
  Shelf shelf;
  Outcome opened = open_shelf(volume, shelf);
  if (opened.error != OK) return opened;
  if (!S_ISREG(shelf.medium.status().st_mode))
    return fail(FILE_ERROR, "volume " + shelf.n() + " (" + shelf.path + ") is no file: only files have catalogs");
  if (shelf.catalog_path.empty()) return fail(FILE_ERROR, "no directory for catalogs: set TAPE_CATALOGS or HOME");
  // A catalog that passes every check is left as it is.
  if (from_catalog(shelf))
    return {OK, "The catalog of volume " + shelf.n() + " is up to date: " + with_commas(shelf.members.size()) +
                    " members in " + shelf.catalog_path};
  Outcome read = read_through(shelf);
  if (read.error != OK) return read;
  if (!Catalog::write(shelf.catalog_path, shelf.medium.status(), shelf.compressed, shelf.members))
    return fail(FILE_ERROR, shelf.catalog_path + " cannot be written");
  return {OK, "Catalog of volume " + shelf.n() + " made: " + with_commas(shelf.members.size()) + " members in " +
                  shelf.catalog_path};
}

Outcome list(int volume, const std::string& pattern, std::string& out) {
  Shelf shelf;
  Outcome opened = open_shelf(volume, shelf);
  if (opened.error != OK) return opened;
  if (!from_catalog(shelf)) {
    shelf.members.clear();
    Outcome read = read_through(shelf);
    if (read.error != OK) return read;
    // Writing the catalog is best effort here: failing to write it does not fail the listing.
    if (!shelf.catalog_path.empty())
      Catalog::write(shelf.catalog_path, shelf.medium.status(), shelf.compressed, shelf.members);
  }
  std::set<std::string> shown;  // a restore takes the first of a name: so does the list
  for (const Member& m : shelf.members) {
    // Only the first member of each key is shown, and only regular files.
    if (m.key.empty() || !shown.insert(m.key).second) continue;
    if (m.kind != Kind::FILE || !wildcard_match(pattern, m.key)) continue;
    out += stored_path(m.path) + "\t" + std::to_string(m.size) + "\t" + date(m.mtime) + "\n";
  }
  return {};
}

}  // namespace tape
