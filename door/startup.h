// Start-up and shut-down of the door layer: INITHINGEWORKS readies both
// screens, reads the control file, the command line and the drop file, and
// opens the caller's line; MYEXIT, run on every way out of the program,
// lets the line go and puts the console back.
//
// The machine keeps its exit procedures in a list and runs the ones
// installed before MYEXIT right after it, so the door keeps no pointer to
// the previous one.
#pragma once
#include <cstdint>
#include <string_view>

namespace hingewrk {

inline uint16_t OLDTEXTMODE = 0;  // the console's text mode at start

// Every unit of the door layer sets itself up, in the order a program's
// start-up runs them (the ANSI unit writes its notice to the console).
// Tests call it to start clean.
void START_UNITS();
void INITHINGEWORKS(std::string_view CONFIGFILENAME);
void MYEXIT();
void DOTITLE();

// The door layer's own credit lines, written by DOTITLE.
inline constexpr std::string_view CREDIT_LINE_1 = "Hingeworks door layer of Reelgate";
inline constexpr std::string_view CREDIT_LINE_2 =
    "Drop files, status line, serial line and sysop hot keys for BBS doors";

}  // namespace hingewrk
