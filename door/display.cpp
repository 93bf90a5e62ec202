// Placeholder until the text file display lands.
#include "door/display.h"

namespace hingewrk {

const std::array<util::Str<4>, 5> GRAPHICS_CODES{"", "", ".ASC", ".ANS", ".MUS"};

void DISPLAYFILE(std::string_view) {}

}  // namespace hingewrk
