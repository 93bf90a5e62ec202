// What a Tape command comes to: the error numbers the door knows, and the
// one line that says it.
#pragma once
#include <cstdint>
#include <string>

namespace tape {

enum ErrorNumber : int {
  OK = 0,
  FILE_EXISTS = 12,     // the file is there and "/O" was not given
  FILE_ERROR = 14,      // the volume cannot be read, or is damaged
  BAD_COMMAND = 41,     // the command line makes no sense
  INVALID_PATH = 42,    // the restore directory is missing or unusable
  INVALID_VOL = 45,     // no such volume, or no telling which file it is
  NO_FILE_MATCH = 46,   // the file is not on the volume, or is no file
  WRONG_PASSWORD = 65,  // the member is encrypted
  NO_TAPE_IN = 85,      // the tape device has no medium
  NO_DRIVE = 87,        // the tape device does not exist
  DISK_FULL = 175,
};

struct Outcome {
  int error = OK;
  std::string message;  // the short text for an error, or what was done
};

// The short message the door shows for the numbers above.
const char* error_text(int error);

// An error: its short text, " - ", then what happened.
Outcome fail(int error, const std::string& detail);

// 2311 as "2,311", as a sysop reads member numbers.
std::string with_commas(std::uint64_t n);

}  // namespace tape
