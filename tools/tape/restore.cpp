#include "restore.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dospath.h"
#include "tar_run.h"
#include "volume.h"

namespace fs = std::filesystem;

namespace tape {

namespace {

Outcome fail(int error, const std::string& detail) {
  return {error, std::string(error_text(error)) + " - " + detail};
}

// The member path inside the archive: "/" separators, no leading one, and
// nothing that could climb out of wherever it is put.
bool member_path(const std::string& backup_path, std::string& path, std::string& name) {
  path = dospath::to_slashes(backup_path);
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  if (path.empty() || path.back() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  return true;
}

Outcome check_volume(const std::string& volume, int number) {
  std::string n = std::to_string(number);
  if (volume.empty()) return fail(INVALID_VOL, "volume " + n + " is not configured");
  struct stat st;
  if (stat(volume.c_str(), &st) != 0) {
    if (volume.rfind("/dev/", 0) == 0) return fail(NO_DRIVE, volume + " does not exist");
    return fail(INVALID_VOL, "volume " + n + " (" + volume + ") does not exist");
  }
  if (S_ISDIR(st.st_mode)) return fail(INVALID_VOL, volume + " is a directory");
  int fd = open(volume.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOMEDIUM) return fail(NO_TAPE_IN, volume);
    return fail(FILE_ERROR, volume + ": " + std::strerror(errno));
  }
  close(fd);
  return {};
}

// What tar said, reduced to the lines that mean something went wrong.
// "Not found" is expected: several spellings of the member are asked for.
int judge_messages(const std::string& messages, std::string& first) {
  int error = OK;
  std::size_t start = 0;
  while (start < messages.size()) {
    std::size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    std::string line = messages.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.find("Not found in archive") != std::string::npos ||
        line.find("Exiting with failure status") != std::string::npos ||
        line.find("Removing leading") != std::string::npos)
      continue;
    if (line.find("No space left on device") != std::string::npos) {
      first = line;
      return DISK_FULL;
    }
    if (error == OK) {
      error = FILE_ERROR;
      first = line;
    }
  }
  return error;
}

// The regular file tar put under `dir` for the member `path`: its exact
// spelling if it is there, else one that differs only in case. Anything
// else under `dir` (the parents tar made) is not the file asked for.
std::string extracted_file(const fs::path& dir, const std::string& path) {
  std::error_code ec;
  fs::path exact = dir / path;
  if (fs::is_regular_file(fs::symlink_status(exact, ec))) return exact;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (!it->is_symlink(ec) && it->is_regular_file(ec) &&
        dospath::same_name(it->path().lexically_relative(dir).string(), path))
      return it->path();
  }
  return {};
}

// The scratch directory lives in the restore directory, so the finished
// file arrives there by rename: the BBS never sees half a file.
struct Scratch {
  std::string path;
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

Outcome place(const std::string& from, const std::string& target, bool overwrite) {
  if (overwrite) {
    if (rename(from.c_str(), target.c_str()) != 0)
      return fail(FILE_ERROR, target + ": " + std::strerror(errno));
  } else if (link(from.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return fail(FILE_EXISTS, target + " exists and /O was not given");
    return fail(FILE_ERROR, target + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace

const char* error_text(int error) {
  switch (error) {
    case FILE_ERROR: return "File Error";
    case BAD_COMMAND: return "Bad Command";
    case FILE_EXISTS: return "File Exists";
    case INVALID_PATH: return "Invalid Path";
    case INVALID_VOL: return "Invalid Vol";
    case NO_FILE_MATCH: return "No File Match";
    case NO_TAPE_IN: return "No Tape In";
    case NO_DRIVE: return "No Drive";
    case DISK_FULL: return "Disk Full";
    default: return "Failed";
  }
}

Outcome restore(const RestoreRequest& request) {
  std::string path, name;
  if (!member_path(request.backup_path, path, name))
    return fail(NO_FILE_MATCH, "\"" + request.backup_path + "\" names no file");

  std::string dir = dospath::resolve(request.restore_dir);
  if (dir.empty()) dir = ".";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(INVALID_PATH, request.restore_dir + " is not a directory");
  if (dir.back() != '/') dir += '/';
  std::string target = dir + name;
  if (!request.overwrite && lstat(target.c_str(), &st) == 0)
    return fail(FILE_EXISTS, target + " exists and /O was not given");

  std::string volume = volume_path(request.volume);
  Outcome checked = check_volume(volume, request.volume);
  if (checked.error != OK) return checked;

  Scratch scratch;
  std::string pattern = dir + ".Tape-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    if (errno == ENOSPC) return fail(DISK_FULL, dir);
    return fail(INVALID_PATH, dir + ": " + std::strerror(errno));
  }
  scratch.path = pattern;

  TarResult tar = run_tar({"-x", "-f", volume, "-C", scratch.path, "--ignore-case", "--no-wildcards", "--no-recursion",
                           "--no-same-owner", "--no-same-permissions", "--warning=no-timestamp",
                           "--warning=no-unknown-keyword", "--", path, "./" + path, "/" + path});
  if (!tar.started) return fail(FILE_ERROR, "tar could not be run");
  std::string said;
  int error = judge_messages(tar.messages, said);
  if (error != OK) return fail(error, said);

  std::string found = extracted_file(scratch.path, path);
  if (found.empty())
    return fail(NO_FILE_MATCH, request.backup_path + " is not on volume " + std::to_string(request.volume));
  Outcome placed = place(found, target, request.overwrite);
  if (placed.error != OK) return placed;
  struct stat done;
  long long size = stat(target.c_str(), &done) == 0 ? (long long)done.st_size : 0;
  return {OK, "Restored " + request.backup_path + " from volume " + std::to_string(request.volume) +
                  " to " + target + " (" + std::to_string(size) + " bytes)"};
}

}  // namespace tape
