// Tape: the tape program the door runs to restore a caller's file.
//
//   Tape RESTORE <path in the backup> <restore directory> /O/V=<n>
//   Tape CATALOG /V=<n>
//   Tape LIST /V=<n> [PATTERN]
//
// Prints one line: what was done, or "Error <number>: <message>" with the
// number starting in column 7, where the door reads it. LIST prints the
// volume's files instead when it succeeds.
#include <cstdio>
#include <string>
#include <vector>

#include "dospath.h"
#include "listing.h"
#include "restore.h"
#include "scratch.h"

namespace {

struct Switches {
  bool overwrite = false;
  int volume = 0;
};

// "/O/V=2" may come as one word or several; letters in either case.
bool read_switches(const std::vector<std::string>& words, Switches& switches) {
  // "/O/V=2" splits into "O" and then "V=2", and sets overwrite and volume 2. A word that does not
  // start with '/' fails, as does an empty switch such as "//". When /V= comes more than once, the
  // last one wins.
  for (const std::string& word : words) {
    std::size_t at = 0;
    while (at < word.size()) {
      if (word[at] != '/') return false;
      std::size_t next = word.find('/', at + 1);
      std::string sw = word.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (dospath::same_name(sw, "O")) {
        switches.overwrite = true;
      } else if (sw.size() > 2 && dospath::same_name(sw.substr(0, 2), "V=")) {
        std::string digits = sw.substr(2);
        // At most four digits are allowed, so stoi never overflows and the highest volume is 9999.
        // "V=" alone is not longer than two characters and falls through to failure.
        if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        switches.volume = std::stoi(digits);
      } else {
        return false;
      }
      at = next == std::string::npos ? word.size() : next;
    }
  }
  return true;
}

// Only a word that starts with '/' and contains '=' counts as a switch for LIST. A bare "/O" is
// taken as the pattern.
bool is_switch(const std::string& word) { return !word.empty() && word[0] == '/' && word.find('=') != std::string::npos; }

constexpr const char* USAGE = R"(Usage: Tape RESTORE <path in the backup> <restore directory> /O/V=<n>
       Tape CATALOG /V=<n>
       Tape LIST /V=<n> [PATTERN]
       Tape --help | --version

RESTORE restores one file from volume n into the restore directory and
prints one line: what was restored, or "Error <number>: <message>".
  <path in the backup>  the file's path inside the volume, DOS or Linux
                        separators, letters in either case (\ARCHIVE\A.ZIP)
  /O                    overwrite a file of that name in the directory
  /V=<n>                the volume number
CATALOG makes volume n's catalog now rather than at the first restore that
reads the volume through. LIST prints one line per file on volume n: its
path, size and date, separated by tabs; PATTERN takes DOS wildcards (*.ZIP,
ARCHIVE\GAME?.*) and matches the file's name, or its whole path when it has
a "\" or "/".

A volume is a tar (any dialect), cpio, zip, 7z or ISO 9660 image, plain or
compressed with gzip, bzip2, xz, lzma, zstd, lz4 or compress, told by its
content; or a tape device, read in its own blocks and never seeked.

Settings (environment):
  TAPE_VOLUMES          directory holding one file VOL<n> per volume with
                        any extension: VOL1.TAR, VOL2.TAR.GZ, VOL3.ZIP,
                        VOL4.ISO, letters in either case
  TAPE_VOLUME_<n>       volume n somewhere else: a file or a tape device
  TAPE_CATALOGS         directory for the volumes' catalogs (made when
                        missing); default $XDG_CACHE_HOME/reelgate/tape,
                        else ~/.cache/reelgate/tape. A volume directory may
                        be read-only. Without a usable one, Tape works
                        without catalogs.

Exit codes: 0 done (or --help, --version); 1 an error, whose number is on
the line printed: 12 File Exists, 14 File Error, 41 Bad Command,
42 Invalid Path, 45 Invalid Vol, 46 No File Match, 65 Wrong Passwrd
(an encrypted member), 85 No Tape In, 87 No Drive, 175 Disk Full.

See Tape(1).
)";

int report(const tape::Outcome& outcome) {
  if (outcome.error == tape::OK) {
    std::printf("%s\n", outcome.message.c_str());
    return 0;
  }
  // "Error " is six characters long, so the number always starts in column 7.
  std::printf("Error %d: %s\n", outcome.error, outcome.message.c_str());
  return 1;
}

int bad_command() {
  // The message has the same "<short text> - " form that fail builds.
  return report({tape::BAD_COMMAND, "Bad Command - use: Tape RESTORE <path in the backup> <restore directory> "
                                    "/O/V=<n>, Tape CATALOG /V=<n> or Tape LIST /V=<n> [PATTERN]"});
}

int no_volume() { return report({tape::INVALID_VOL, "Invalid Vol - no volume given (/V=<n>)"}); }

int restore(const std::vector<std::string>& args) {
  Switches switches;
  // args[0] is RESTORE, args[1] the backup path and args[2] the directory; the switches start at
  // args[3]. With no switches the volume stays 0, which reports Invalid Vol instead of Bad
  // Command.
  if (args.size() < 3 || !read_switches({args.begin() + 3, args.end()}, switches)) return bad_command();
  if (switches.volume < 1) return no_volume();
  return report(tape::restore({args[1], args[2], switches.volume, switches.overwrite}));
}

int catalog(const std::vector<std::string>& args) {
  Switches switches;
  // /O means nothing to CATALOG, so it is a bad command there.
  if (args.size() < 2 || !read_switches({args.begin() + 1, args.end()}, switches) || switches.overwrite)
    return bad_command();
  if (switches.volume < 1) return no_volume();
  return report(tape::make_catalog(switches.volume));
}

int list(const std::vector<std::string>& args) {
  Switches switches;
  std::vector<std::string> words;
  std::string pattern;
  // Any number of switch words is accepted, but only one other word, the pattern. A second such
  // word is a bad command.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (is_switch(args[i]))
      words.push_back(args[i]);
    else if (pattern.empty())
      pattern = args[i];
    else
      return bad_command();
  }
  // LIST without any switch word is a bad command, not a missing volume.
  if (words.empty() || !read_switches(words, switches) || switches.overwrite) return bad_command();
  if (switches.volume < 1) return no_volume();
  std::string out;
  tape::Outcome listed = tape::list(switches.volume, pattern, out);
  if (listed.error != tape::OK) return report(listed);
  // The listing is written as it is, with nothing added around it.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --version are honoured only as the sole argument, and they are answered before any
  // handler is installed.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("Tape (reelgate) " REELGATE_VERSION);
    return 0;
  }
  // The handlers are installed before any command can create a scratch file or a catalog.
  tape::scratch::guard();
  if (args.empty()) return bad_command();
  if (dospath::same_name(args[0], "RESTORE")) return restore(args);
  if (dospath::same_name(args[0], "CATALOG")) return catalog(args);
  if (dospath::same_name(args[0], "LIST")) return list(args);
  return bad_command();
}
