// DOS wildcards: a pattern NAME.EXT matched part by part, "*" for the rest
// of a part, "?" for one character (or none at the part's end), letters
// without regard to case. "*." selects names without an extension; a
// pattern without a full stop does the same for its name.
#pragma once
#include <string_view>

namespace dlz {

bool dos_match(std::string_view pattern, std::string_view name);

}  // namespace dlz
