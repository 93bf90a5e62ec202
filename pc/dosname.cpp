/*
 * Turns DOS file names into Linux paths. host_name turns backslashes into slashes, drops a drive
 * prefix, and splits the name into parts. It then walks the parts: each loses a trailing dot and
 * is looked up in its directory without regard to case, with the exact spelling preferred,
 * descending only through existing directories. dos_error maps a negative host errno to a DOS
 * error number.
 */
#include "pc/dosname.h"

#include <cerrno>
#include <vector>

#include "host/files.h"
#include "pc/dos.h"

namespace pc::detail {

namespace {

// Only ASCII a-z are folded; any other byte must match exactly.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// "README." becomes "README" and "a.." becomes "a.", while "." and ".." stay as they are.
std::string strip_trailing_dot(std::string part) {
  if (part != "." && part != ".." && !part.empty() && part.back() == '.') part.pop_back();
  return part;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

}  // namespace

// An exact match returns at once; otherwise the first case-insensitive entry in listing order
// wins.
std::string find_in_directory(const std::string& dir, std::string_view name) {
  std::string found;
  for (const std::string& entry : host::list_directory(dir.empty() ? "." : dir)) {
    if (entry == name) return entry;
    if (found.empty() && same_ignoring_case(entry, name)) found = entry;
  }
  return found;
}

HostName host_name(std::string_view dos_name) {
  std::string name(dos_name);
  for (char& c : name)
    if (c == '\\') c = '/';
  // "C:\DOOR\X" becomes "/DOOR/X"; OR-ing 32 folds the drive letter's case.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] | 32) >= 'a' && (name[0] | 32) <= 'z')) name.erase(0, 2);

  std::vector<std::string> parts;
  std::size_t start = 0;
  // Running i up to size() pushes the last part; a leading "/" or "//" yields empty parts.
  for (std::size_t i = 0; i <= name.size(); ++i)
    if (i == name.size() || name[i] == '/') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }

  HostName result;
  std::string dir = (!name.empty() && name[0] == '/') ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string part = strip_trailing_dot(parts[i]);
    bool last = i + 1 == parts.size();
    if (part.empty()) {
      if (last) {  // a name ending in a separator names no file
        result.path = dir.empty() ? "." : dir;
        result.error = PATH_NOT_FOUND;
        return result;
      }
      continue;
    }
    if (part == "." || part == "..") {
      dir = join(dir, part);
      continue;
    }
    std::string found = find_in_directory(dir, part);
    // A missing last part still gets a path in the given spelling, so a create can use it; exists
    // tells which.
    if (last) {
      result.exists = !found.empty();
      result.path = join(dir, found.empty() ? part : found);
      return result;
    }
    if (found.empty() || !host::is_directory(join(dir, found))) {
      result.path = join(dir, part);
      result.error = PATH_NOT_FOUND;
      return result;
    }
    dir = join(dir, found);
  }
  // Reached only when the name ends in "." or "..", which names a directory rather than a file.
  result.path = dir.empty() ? "." : dir;
  result.error = PATH_NOT_FOUND;
  return result;
}

// For example -ENOENT gives FILE_NOT_FOUND (2); an unlisted errno gives `otherwise`.
int dos_error(int negative_errno, int otherwise) {
  switch (-negative_errno) {
    case ENOENT: return FILE_NOT_FOUND;
    case ENOTDIR: return PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ACCESS_DENIED;
    default: return otherwise;
  }
}

}  // namespace pc::detail
