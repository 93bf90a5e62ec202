// Showing a text file to both sides, chosen by the caller's graphics level,
// with the local copy interpreted as ANSI and a pause every 23 lines.
#pragma once
#include <array>
#include <string_view>

#include "util/str.h"

namespace hingewrk {

extern const std::array<util::Str<4>, 5> GRAPHICS_CODES;  // 1 to 4 used

void DISPLAYFILE(std::string_view filen);

}  // namespace hingewrk
