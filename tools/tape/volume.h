// Where tape volume n lives: the file or tape device named by TAPE_VOLUME_<n>,
// else the one file VOL<n> with any extension (VOL1.TAR, VOL2.TAR.GZ,
// VOL3.ZIP, VOL4.ISO, letters in either case) in the directory TAPE_VOLUMES.
#pragma once
#include <string>

namespace tape {

struct VolumePlace {
  std::string path;     // empty when there is none
  std::string problem;  // and why
};

VolumePlace volume_path(int number);

}  // namespace tape

#include "medium.h"
#include "outcome.h"

namespace tape {

// Finds and opens volume n, judged into the door's numbers: Invalid Vol for
// a volume that is not there, No Drive and No Tape In for a tape device.
Outcome open_volume(int number, Medium& medium, std::string& path);

}  // namespace tape
