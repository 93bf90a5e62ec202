/*
 * Maps DOS-style paths onto the Linux file system. to_slashes normalizes separators. resolve then
 * walks the path one component at a time. It keeps a component whose exact spelling exists;
 * otherwise find_in looks for a directory entry that same_name accepts after folding ASCII
 * lowercase to uppercase.
 */
#include "dospath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace dospath {

namespace {

// Only a to z are folded; every other byte, including non-ASCII, must match exactly.
char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool exists(const std::string& path) {
  struct stat st;
  // lstat is used, so a symbolic link exists even when its target does not.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `name` without regard to case.
std::string find_in(const std::string& dir, const std::string& name) {
  // An empty dir means the current directory. The first matching entry in readdir order wins.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (same_name(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string to_slashes(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') c = '/';
    // Example: "a\\b//c" becomes "a/b/c", and a leading separator is kept.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

std::string resolve(std::string_view path) {
  std::string p = to_slashes(path);
  std::vector<std::string> parts;
  std::string done = (!p.empty() && p[0] == '/') ? "/" : "";
  std::size_t start = done.size();
  // Splitting up to and including p.size() yields an empty last part for a trailing slash; empty
  // parts are skipped below.
  while (start <= p.size()) {
    std::size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    parts.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  bool trailing = p.size() > 1 && p.back() == '/';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) continue;
    std::string base = done;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string next = base + part;
    // "." and ".." are never looked up by case. A part with no match keeps its given spelling, and
    // later parts are searched for under it.
    if (!exists(next) && part != "." && part != "..") {
      std::string match = find_in(done, part);
      if (!match.empty()) next = base + match;
    }
    done = next;
  }
  // Parts dropped the trailing separator, so it is restored here: "docs\\" with only DOCS on disk
  // resolves to "DOCS/".
  if (trailing && (done.empty() || done.back() != '/')) done += '/';
  return done;
}

}  // namespace dospath
