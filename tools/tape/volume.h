// Where tape volume n lives: the file or tape device named by TAPE_VOLUME_<n>,
// else VOL<n>.TAR in the directory TAPE_VOLUMES.
#pragma once
#include <string>

namespace tape {

// The volume's path, or empty when neither setting names one.
std::string volume_path(int number);

}  // namespace tape
