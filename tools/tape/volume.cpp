/*
 * Locates tape volume n from environment settings and opens it, turning each failure into an
 * Outcome with a message. volume_path takes TAPE_VOLUME_<n> as given. Otherwise it scans the
 * TAPE_VOLUMES directory for exactly one non-directory entry naming VOL<n>. open_volume then opens
 * that path on the Medium and maps errno to the door's error codes.
 */
#include "volume.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dospath.h"

namespace tape {

namespace {

std::string setting(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// "VOL<n>" alone or followed by an extension, so VOL1 never takes VOL12.
bool names_volume(const std::string& entry, const std::string& stem) {
  // For stem VOL1, VOL1.TAR.GZ matches, but VOL12 fails because the character after the stem is 2,
  // not a dot.
  if (entry.size() < stem.size() || !dospath::same_name(entry.substr(0, stem.size()), stem)) return false;
  return entry.size() == stem.size() || entry[stem.size()] == '.';
}

}  // namespace

VolumePlace volume_path(int number) {
  std::string n = std::to_string(number);
  std::string named = setting("TAPE_VOLUME_" + n);
  if (!named.empty()) return {named, {}};
  std::string dir = setting("TAPE_VOLUMES");
  if (dir.empty()) return {{}, "volume " + n + " is not configured (TAPE_VOLUMES or TAPE_VOLUME_" + n + ")"};
  dir = dospath::resolve(dir);
  if (dir.back() != '/') dir += '/';
  std::vector<std::string> found;
  // An unreadable directory leaves found empty, so it is reported as having no VOL<n>.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      struct stat st;
      if (names_volume(e->d_name, "VOL" + n) && stat((dir + e->d_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        found.push_back(e->d_name);
    }
    closedir(d);
  }
  // Sorting puts the ambiguity message in byte order, for example "VOL1.TAR, VOL1.ZIP or vol1".
  std::sort(found.begin(), found.end());
  if (found.empty()) return {{}, "there is no VOL" + n + " in " + dir};
  if (found.size() > 1) {
    std::string names;
    for (std::size_t i = 0; i < found.size(); ++i)
      names += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + found[i];
    return {{}, "volume " + n + " could be " + names + " in " + dir};
  }
  return {dir + found[0], {}};
}

}  // namespace tape

#include <cerrno>
#include <cstring>

namespace tape {

Outcome open_volume(int number, Medium& medium, std::string& path) {
  VolumePlace place = volume_path(number);
  if (place.path.empty()) return fail(INVALID_VOL, place.problem);
  // path is set before the open, so the caller has it even when opening fails.
  path = place.path;
  std::string n = std::to_string(number);
  if (medium.open(path)) return {};
  if (errno == ENOENT || errno == ENOTDIR) {
    // A missing path under /dev/ means the drive itself is absent, not the volume.
    if (path.rfind("/dev/", 0) == 0) return fail(NO_DRIVE, path + " does not exist");
    return fail(INVALID_VOL, "volume " + n + " (" + path + ") does not exist");
  }
  if (errno == ENOMEDIUM) return fail(NO_TAPE_IN, path);
  if (errno == EISDIR) return fail(INVALID_VOL, path + " is a directory");
  return fail(FILE_ERROR, path + ": " + std::strerror(errno));
}

}  // namespace tape
