// What Tape leaves in the restore directory and the catalog directory while
// it works: a scratch directory with the file being restored in it, and a
// catalog being written. All of it is removed when Tape ends, also when it
// is ended by SIGTERM, SIGHUP or SIGINT (a caller hanging up on the door),
// or by SIGBUS (a mapped volume cut short while it is read).
#pragma once
#include <string>

namespace tape::scratch {

// The signal handlers; call once before anything is made.
void guard();

// Makes DIR/.Tape-XXXXXX; false with errno set on failure.
bool make_directory(const std::string& dir, std::string& made);
// The file inside the scratch directory, named before it is created.
void note_file(const std::string& path);
// Makes the temporary file a catalog is written to (PATH.XXXXXX, the name
// put in `path`), noted before a signal can come; -1 with errno on failure.
int make_catalog_file(std::string& path);
// Forgets the catalog once it has been renamed into place.
void forget_catalog();

// Removes everything noted; the normal way out.
void clean();

}  // namespace tape::scratch
