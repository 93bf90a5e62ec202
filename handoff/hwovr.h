// The BBS drop file: choosing its reader by BBS type, the three local modes
// that need none, the readers of the nine formats, and the information
// screen. Every reader fills the caller record (handoff/caller.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "handoff/pcboard.h"
#include "util/str.h"

namespace hwovr {

// Display names and drop-file names by BBS type code 0 to 14.
extern const std::array<util::Str<15>, 15> SOFTWARE_NAMES;
extern const std::array<util::Str<15>, 15> DROP_FILES;

// Runs the reader of the BBS type, then brings the record into its uniform
// form: names in upper case, node at least 1, colour from the graphics
// level, time left capped at MAXTIME. When the caller's line was handed
// over (the environment or a DOOR32.SYS handle) and the command line asks
// for no local mode, the caller is a remote one on that line.
void GETBBSINFO(uint8_t BBS_SOFTWARE);
// The information screen on the local console.
void DISPLAYINFO(uint8_t BBS_SOFTWARE);

void LOAD_MAINT();
void LOAD_LOCAL();
void LOAD_SYSOP();
void LOAD_PCBOARD();
void LOAD_PCBOARD14();
void LOAD_RBBS16();
void LOAD_PHNX();
void LOAD_WWIV();
void LOAD_WILDCAT();
void LOAD_DOORSYS();
void LOAD_SPITFIRE();
void LOAD_2AM();
void LOAD_DOOR32();

// PCBoard 12: the record read by GET_PCBSYS_FILE, and the caller's minutes
// left worked out from its three times.
extern PCB_SYS_REC PCBSYS;
void GET_PCBSYS_FILE();
uint8_t PCBOARD_TIME_LEFT();
double BASIC_REAL(const BASIC_REAL_TYPE& R);
// PCBoard 14: the values the door takes from the record.
void GETPCB14(util::Str<30>& FIRST, util::Str<30>& LAST, uint16_t& PORT,
              uint16_t& RATE, uint16_t& GRAPH, int16_t& MINUTES);

std::string WVA(uint16_t N);      // decimal, no leading blanks or zeros
std::string STU(std::string_view S);  // a to z upper-cased

// The error display on the local console, then the end of the program with
// exit code 0.
[[noreturn]] void HWERROR(std::string_view MSG);

void startup();  // the unit's start-up step

}  // namespace hwovr
