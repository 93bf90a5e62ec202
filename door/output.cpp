// Output to both sides. The caller gets raw bytes through the serial layer,
// one ASYNCSENDCHAR per byte; the local console gets the same text through
// the console unit (or the ANSI interpreter while a file is displayed).
#include "door/output.h"

#include <string>

#include "ansi/hwansi.h"
#include "handoff/caller.h"
#include "door/input.h"
#include "pc/crt.h"
#include "serial/comio.h"
#include "util/hwutil.h"
#include "util/str.h"

namespace hingewrk {
namespace {

// A text as both sides get it: at most 255 characters, hex-filtered when
// the hex view is on. `filtered` holds the text when the filter changed it;
// a plain text is passed on as it is, with no copy (a displayed file comes
// through here a character at a time).
std::string_view prepared(std::string_view s, util::Str<255>& filtered) {
  s = s.substr(0, util::Str<255>::capacity);
  if (!hwutil::HEXON) return s;
  filtered = s;
  hwutil::HEXFILT(filtered);
  return filtered;
}

// The local copy goes through the ANSI interpreter while ANSION is on.
void write_local(std::string_view s) {
  if (ANSION) {
    hwansi::ANSI_WRITE_STR(s);
  } else {
    pc::write(s);
  }
}

// The local copy leaves out bells when the sysop wants a quiet console.
void write_local_copy(std::string_view s) {
  if (!QUIET || s.find('\7') == std::string_view::npos) return write_local(s);
  std::string copy(s);
  std::erase(copy, '\7');
  write_local(copy);
}

std::string decimal(int value) { return std::to_string(value); }

}  // namespace

void SENDTEXT(std::string_view s) {
  for (char c : s) comio::ASYNCSENDCHAR(c);
}

void CHAROUT(char ch) { comio::ASYNCSENDCHAR(ch); }

void TEXTCOLOR(int16_t i) {
  if (LOCALCOL) pc::textcolor(uint8_t(i));
  TCOLOR = i;
}

void TEXTBACKGROUND(int16_t i) {
  if (LOCALCOL) pc::textbackground(i & 7);
  BCOLOR = i;
}

void SWRITE(std::string_view s) {
  util::Str<255> filtered;
  std::string_view text = prepared(s, filtered);
  if (!LOCAL) SENDTEXT(text);
  write_local_copy(text);
}

void SWRITELN(std::string_view s) {
  util::Str<255> filtered;
  std::string_view text = prepared(s, filtered);
  if (!LOCAL) {
    SENDTEXT(text);
    SENDTEXT("\r\n");
  }
  write_local_copy(std::string(text) + "\r\n");
  if (++CURLINENUM == 24) {
    CURLINENUM = 1;
    if (MORECHK) MORECHECK();
  }
}

void MORECHECK() {
  SWRITE("<More>");
  char key = 0;
  SREAD_CHAR(key);
  SWRITE("\b\b\b\b\b\b");
  // The caller's prompt is simply overwritten by what comes next; the local
  // one is blanked so the console reads cleanly.
  write_local("      \b\b\b\b\b\b");
}

void SET_FOREGROUND(int16_t f) {
  static constexpr int16_t COLORS[16] = {30,  34,  32,  36,  31,  35,  33,  37,
                                         130, 134, 132, 136, 131, 135, 133, 137};
  if (!COLOR_CHG) return;
  // The console takes the low 8 bits, and 16 or more means blinking; the
  // caller is told the same, so nothing ever reads outside the table.
  uint8_t colour = uint8_t(f);
  if (SETFORECHECK && colour == LASTSETFORE) return;
  LASTSETFORE = colour;
  TEXTCOLOR(f);
  CURRENT_FOREGROUND = colour;
  if (LOCAL) return;
  int16_t v = COLORS[colour % 16];
  if (v < 100) {
    SENDTEXT("\x1b[0;" + decimal(v) + "m");
  } else {
    SENDTEXT("\x1b[1;" + decimal(v - 100) + "m");
  }
  if (colour >= 16) SENDTEXT("\x1b[5m");
}

void SET_BACKGROUND(int16_t b) {
  static constexpr int16_t COLORS[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  if (!COLOR_CHG) return;
  if (b >= 8) b = int16_t(b - 8);
  // What is left beyond 0..7 is taken mod 8, as the console does.
  TEXTBACKGROUND(b);
  CURRENT_BACKGROUND = uint8_t(b);
  if (!LOCAL) SENDTEXT("\x1b[" + decimal(COLORS[b & 7]) + "m");
}

void SGOTO_XY(int16_t x, int16_t y) {
  pc::gotoxy(uint8_t(x), uint8_t(y));
  if (!LOCAL) SENDTEXT("\x1b[" + decimal(y) + ";" + decimal(x) + "f");
}

void SCLRSCR() {
  if (!LOCAL) CHAROUT('\f');
  pc::clrscr();
  CURLINENUM = 1;
  LASTSETFORE = 99;
}

void output_startup() {
  ANSION = false;
  MORECHK = true;
  CURLINENUM = 1;
  TCOLOR = 7;
  BCOLOR = 0;
  CURRENT_FOREGROUND = 7;
  CURRENT_BACKGROUND = 0;
  LASTSETFORE = 99;
  SETFORECHECK = false;
  DEFAULT_FORE = 7;
  DEFAULT_BACK = 0;
}

}  // namespace hingewrk
