// Tape: the tape program the door runs to restore a caller's file.
//
//   Tape RESTORE <path in the backup> <restore directory> /O/V=<n>
//
// Prints one line: what was restored, or "Error <number>: <message>" with the
// number starting in column 7, where the door reads it.
#include <cstdio>
#include <string>
#include <vector>

#include "dospath.h"
#include "restore.h"

namespace {

// "/O/V=2" may come as one word or several; letters in either case.
bool read_switches(const std::vector<std::string>& words, tape::RestoreRequest& request) {
  for (const std::string& word : words) {
    std::size_t at = 0;
    while (at < word.size()) {
      if (word[at] != '/') return false;
      std::size_t next = word.find('/', at + 1);
      std::string sw = word.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (dospath::same_name(sw, "O")) {
        request.overwrite = true;
      } else if (sw.size() > 2 && dospath::same_name(sw.substr(0, 2), "V=")) {
        std::string digits = sw.substr(2);
        if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        request.volume = std::stoi(digits);
      } else {
        return false;
      }
      at = next == std::string::npos ? word.size() : next;
    }
  }
  return true;
}

constexpr const char* USAGE = R"(Usage: Tape RESTORE <path in the backup> <restore directory> /O/V=<n>
       Tape --help | --version

Restores one file from tape volume n into the restore directory and prints
one line: what was restored, or "Error <number>: <message>".
  <path in the backup>  the file's path inside the volume, DOS or Linux
                        separators, letters in either case (\ARCHIVE\A.ZIP)
  /O                    overwrite a file of that name in the directory
  /V=<n>                the volume number

Settings (environment):
  TAPE_VOLUMES          directory holding VOL1.TAR, VOL2.TAR, ... (GNU tar
                        archives, compressed or not)
  TAPE_VOLUME_<n>       volume n somewhere else: a file or a tape device

Exit codes: 0 restored (or --help, --version); 1 an error, whose number is
on the line printed: 12 File Exists, 14 File Error, 41 Bad Command,
42 Invalid Path, 45 Invalid Vol, 46 No File Match, 85 No Tape In,
87 No Drive, 175 Disk Full.

See Tape(1).
)";

int report(const tape::Outcome& outcome) {
  if (outcome.error == tape::OK) {
    std::printf("%s\n", outcome.message.c_str());
    return 0;
  }
  std::printf("Error %d: %s\n", outcome.error, outcome.message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("Tape (reelgate) " REELGATE_VERSION);
    return 0;
  }
  tape::RestoreRequest request;
  if (args.size() < 3 || !dospath::same_name(args[0], "RESTORE") ||
      !read_switches({args.begin() + 3, args.end()}, request)) {
    return report({tape::BAD_COMMAND,
                   "Bad Command - use: Tape RESTORE <path in the backup> <restore directory> /O/V=<n>"});
  }
  request.backup_path = args[1];
  request.restore_dir = args[2];
  if (request.volume < 1) return report({tape::INVALID_VOL, "Invalid Vol - no volume given (/V=<n>)"});
  return report(tape::restore(request));
}
