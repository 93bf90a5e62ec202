// dlz.com: the deletion utility the door runs on its restore directory.
//
//   dlz.com <access word> <directory><wildcard>
//
// The access word must equal the setting DLZ_ACCESS_WORD. Only regular files
// in that one directory whose names match the DOS wildcard are deleted; a
// root directory, or a wildcard with no directory in front, is refused.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dospath.h"
#include "wildcard.h"

namespace {

constexpr const char* USAGE = R"(Usage: dlz.com <access word> <directory><wildcard>
       dlz.com --help | --version

Deletes the regular files in one directory whose names match a DOS
wildcard (* and ?, letters in either case), e.g. RESTORE/*.ZIP. Nothing is
deleted unless the access word equals the setting DLZ_ACCESS_WORD; a root
directory, or a wildcard with no directory in front, is refused.

Settings (environment):
  DLZ_ACCESS_WORD   the word that must be given; unset or empty, every
                    deletion is refused

Exit codes: 0 done (or --help, --version); 1 a matching file could not be
deleted; 2 refused (no or wrong access word, bad target).

See dlz.com(1).
)";

// Each refusal prints its reason on standard output and gives exit code 2.
int refuse(const std::string& why) {
  std::printf("dlz: refused: %s\n", why.c_str());
  return 2;
}

// Walks the entries of this one directory only. lstat reports a symbolic link as itself, so links
// are skipped, and only regular files are unlinked. A failed unlink is reported and counted, but
// the loop goes on with the other files, and the summary counts the deletions.
int delete_matching(const std::string& dir, const std::string& pattern) {
  DIR* d = opendir(dir.c_str());
  if (!d) return refuse(dir + ": " + std::strerror(errno));
  int deleted = 0, failed = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The DOS match is applied to the entry's full name, "." and ".." excepted.
    if (name == "." || name == ".." || !dlz::dos_match(pattern, name)) continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) {
      ++deleted;
    } else {
      std::printf("dlz: %s: %s\n", path.c_str(), std::strerror(errno));
      ++failed;
    }
  }
  closedir(d);
  std::printf("dlz: %d file(s) deleted from %s (%s)\n", deleted, dir.c_str(), pattern.c_str());
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("dlz.com (reelgate) " REELGATE_VERSION);
    return 0;
  }
  const char* setting = std::getenv("DLZ_ACCESS_WORD");
  std::string word = setting ? setting : "";
  // The setting is checked before the arguments, so without it nothing can be deleted.
  if (word.empty()) return refuse("no access word is set (DLZ_ACCESS_WORD is empty or unset)");
  if (argc != 3) return refuse("use: dlz.com <access word> <directory><wildcard>");
  if (word != argv[1]) return refuse("wrong access word");

  std::string target = dospath::to_slashes(argv[2]);
  std::size_t slash = target.rfind('/');
  // A bare "*.ZIP" is refused instead of being taken to mean the current directory.
  if (slash == std::string::npos) return refuse("no directory in front of \"" + target + "\"");
  std::string pattern = target.substr(slash + 1);
  if (pattern.empty()) return refuse("no file name or wildcard after the directory");

  std::string dir = dospath::resolve(target.substr(0, slash + 1));
  // realpath follows links and "..", so a path that reaches / by any route still meets the root
  // check. It fails when the directory does not exist.
  char* real = realpath(dir.c_str(), nullptr);
  if (!real) return refuse(dir + ": " + std::strerror(errno));
  std::string resolved = real;
  free(real);
  if (resolved == "/") return refuse("will not delete in a root directory");
  struct stat st;
  // realpath also accepts a file, so whether the target is a directory is tested separately.
  if (stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse(dir + " is not a directory");
  return delete_matching(resolved, pattern);
}
