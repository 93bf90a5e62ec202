// The local ANSI interpreter: the console cannot read ANSI sequences the way
// the caller's terminal does, so while a file made for ANSI terminals is
// shown, the local copy of every text comes here. Plain characters are
// written, escape sequences are collected a byte at a time (they may arrive
// split over any number of calls) and carried out on the console: colours,
// cursor moves, clearing, saving the cursor, and music strings.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "ansi/music.h"
#include "util/str.h"

namespace hwansi {

// Interpreter state, kept between calls.
extern bool ESCAPE;                  // a sequence is being collected
extern bool BBB;                     // the previous character was ESC
extern util::Str<255> ANSI_STRING;   // collected so far, without the ESC
extern bool HIGH;                    // bold is on
extern bool BLINK;                   // blink is on
extern bool NORM;                    // the sequence held parameter 0
extern bool ANY;                     // ... a parameter that changes colour or screen
// ANY2 and FFLAG are set together, by a foreground colour, and read by
// different rules once the parameters are done: ANY2 by the bold rule (bold
// brightens CURCOLOR only when no colour came with it), FFLAG by the reset
// rules (after a 0, a foreground given in the same sequence is kept).
extern bool ANY2;                    // ... a foreground colour, for the bold rule
extern bool FFLAG;                   // ... a foreground colour, for the reset rules
extern bool GFLAG;                   // ... a background colour, for the reset rules
extern int16_t CURCOLOR;             // ANSI index (0 to 7) of the last foreground
extern int16_t RESTX, RESTY;         // saved cursor column and row

// PC colour numbers by ANSI colour index, normal and high intensity.
inline constexpr std::array<int16_t, 8> SCALE{0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr std::array<int16_t, 8> SCALEH{8, 12, 10, 14, 9, 13, 11, 15};

void ANSI_WRITE_STR(std::string_view s);
void EVAL_STRING(std::string_view s);  // one complete sequence, "[" first
void CHANGE_COLOR(int16_t v);          // one parameter of "m" or "J"

// The unit's start-up step: notice and credits on the console, music
// defaults, interpreter idle. Tests call it to start clean.
void startup();

}  // namespace hwansi
