// The status line on the local console's bottom row: the caller's name, the
// door's title and node, and the time left; drawing it also applies the
// time limit.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "util/str.h"

namespace hingewrk {

inline bool FIRSTTIME = true;   // the fixed parts are still to be drawn
inline util::Str<60> PROGNAME = "Your Door Name";
inline uint8_t NUMLINES = 25;   // rows of the local screen; status on the last

void DISPLAY_STATUS();
// A line for the sysop about something the door did not do: it takes the
// title's place on the status line for the rest of the visit.
void SYSOP_NOTICE(std::string_view text);

void status_startup();  // every value above back to its program-start value

}  // namespace hingewrk
