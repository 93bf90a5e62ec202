// The sysop's commands: CATALOG makes a volume's catalog ahead of the first
// restore, LIST says what a volume holds so it can be published.
#pragma once
#include <string>

#include "outcome.h"

namespace tape {

Outcome make_catalog(int volume);

// One line per file on the volume, "path<TAB>size<TAB>date", for the files
// whose name matches `pattern` (DOS wildcards; with a "\" or "/" in it, the
// whole path must match, else the file's name). Written to `out`.
Outcome list(int volume, const std::string& pattern, std::string& out);

// DOS wildcards, "*" and "?", without regard to case; "*" never crosses a
// separator, and "*.*" also takes a name without an extension.
bool wildcard_match(const std::string& pattern, const std::string& key);

}  // namespace tape
