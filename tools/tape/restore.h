// The tape program's RESTORE command: one file from one volume into the
// restore directory, judged into the error numbers the door knows.
#pragma once
#include <string>

namespace tape {

// The door's error numbers this program reports.
enum ErrorNumber : int {
  OK = 0,
  FILE_ERROR = 14,      // the archive cannot be read
  BAD_COMMAND = 41,     // the command line makes no sense
  FILE_EXISTS = 12,     // the file is there and "/O" was not given
  INVALID_PATH = 42,    // the restore directory is missing or unusable
  INVALID_VOL = 45,     // no such volume
  NO_FILE_MATCH = 46,   // the file is not on the volume
  NO_TAPE_IN = 85,      // the tape device has no medium
  NO_DRIVE = 87,        // the tape device does not exist
  DISK_FULL = 175,
};

struct RestoreRequest {
  std::string backup_path;   // as the door gives it, "\DIR\NAME.EXT"
  std::string restore_dir;   // as the door gives it, "\SRV\RESTORE\"
  int volume = 0;
  bool overwrite = false;
};

struct Outcome {
  int error = OK;
  std::string message;  // the short text for an error, or what was restored
};

Outcome restore(const RestoreRequest& request);

// The short message the door shows for the numbers above.
const char* error_text(int error);

}  // namespace tape
