// Output to both sides: every text, colour change, cursor move and clear the
// door shows goes to the caller as bytes over the modem line (colours and
// cursor moves as ANSI sequences) and to the local console, decided by the
// switches LOCAL, COLOR_CHG, LOCALCOL, QUIET, ANSION and MORECHK.
#pragma once
#include <cstdint>
#include <string_view>

namespace hingewrk {

inline bool ANSION = false;        // local copy goes through the ANSI interpreter
inline bool MORECHK = true;        // SWRITELN pauses with "<More>" every 23 lines
inline int16_t CURLINENUM = 1;     // lines written since the last reset
inline int16_t TCOLOR = 7;         // last local foreground asked for
inline int16_t BCOLOR = 0;         // last local background asked for
inline uint8_t CURRENT_FOREGROUND = 7;
inline uint8_t CURRENT_BACKGROUND = 0;
inline uint8_t LASTSETFORE = 99;   // 99: no foreground known
inline bool SETFORECHECK = false;  // skip a foreground equal to LASTSETFORE

// The door's normal colours (set again by start-up).
inline int16_t DEFAULT_FORE = 7;
inline int16_t DEFAULT_BACK = 0;

void SENDTEXT(std::string_view s);  // to the caller only, unchanged
void CHAROUT(char ch);              // one byte to the caller only
void TEXTCOLOR(int16_t i);          // local foreground only, kept in TCOLOR
void TEXTBACKGROUND(int16_t i);     // local background only, kept in BCOLOR

void SWRITE(std::string_view s);
void SWRITELN(std::string_view s = {});
void SCLRSCR();
void SET_FOREGROUND(int16_t f);
void SET_BACKGROUND(int16_t b);
void SGOTO_XY(int16_t x, int16_t y);
void MORECHECK();

// Every value above back to its program-start value.
void output_startup();

}  // namespace hingewrk
