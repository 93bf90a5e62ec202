// The tape program's RESTORE command: one file from one volume into the
// restore directory, by a catalog where there is one, else by reading the
// volume up to the first member of that name.
#pragma once
#include <string>

#include "outcome.h"

namespace tape {

struct RestoreRequest {
  std::string backup_path;   // as the door gives it, "\DIR\NAME.EXT"
  std::string restore_dir;   // as the door gives it, "\SRV\RESTORE\"
  int volume = 0;
  bool overwrite = false;
};

Outcome restore(const RestoreRequest& request);

}  // namespace tape
