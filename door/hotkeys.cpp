// The hot-key table, the dispatch from an extended key code to its action,
// the help screen and the information screen. Chat and the shell have their
// own files.
#include "door/hotkeys.h"

#include <cstdint>

#include "handoff/caller.h"
#include "door/output.h"
#include "handoff/hwovr.h"
#include "pc/services.h"
#include "pc/crt.h"
#include "util/hwutil.h"

namespace hingewrk {

std::array<HOTKEYPROC, 26> ALTKEYS{};
std::array<const std::string*, 26> ALTHELP{};
HOTKEYPROC PROC_CALL_PTR = nullptr;

// Scan codes 16 to 25, 30 to 38 and 44 to 50 are the three letter rows of
// the PC keyboard; everything else below 51 is a digit, a control key or
// punctuation and has no letter.
const std::array<char, 51> LETTERMAP = [] {
  std::array<char, 51> map{};
  auto row = [&map](int first, const char* letters) {
    for (int i = 0; letters[i] != 0; ++i) map[first + i] = letters[i];
  };
  row(16, "QWERTYUIOP");
  row(30, "ASDFGHJKL");
  row(44, "ZXCVBNM");
  return map;
}();

namespace {

// Each help line has its own block, as a door adding keys would give its own.
std::array<std::string, 26> HELP_TEXTS;

void install(char letter, HOTKEYPROC action, const char* help) {
  int i = letter - 'A';
  ALTKEYS[i] = action;
  HELP_TEXTS[i] = help;
  ALTHELP[i] = &HELP_TEXTS[i];
}

// Box-drawing characters of code page 437.
constexpr char TL = '\xDA', TR = '\xBF', BL = '\xC0', BR = '\xD9';
constexpr char HZ = '\xC4', VT = '\xB3';

void help_box() {
  std::string bar(30, HZ);
  pc::writeln(std::string(1, TL) + bar + TR);
  pc::writeln(std::string(1, VT) + " Hingeworks Hot-Key Help Info " + VT);
  pc::writeln(std::string(1, BL) + bar + BR);
  pc::writeln();
}

void help_line(std::string_view key, std::string_view text) {
  TEXTCOLOR(11);
  pc::write(key);
  TEXTCOLOR(7);
  pc::writeln(text);
}

// One key from the local keyboard; an extended key is taken whole so its
// scan code is not left behind for the door. Without a sysop's keyboard
// (a node nobody watches) there is nobody to wait for.
void wait_local_key() {
  if (!pc::local_keyboard()) return;
  if (pc::readkey() == 0) pc::readkey();
}

}  // namespace

void SETUPALTKEYS() {
  ALTKEYS.fill(nullptr);
  ALTHELP.fill(nullptr);
  install('I', SYSTEMINFO, "System Info");
  install('C', FORCED_CHAT, "Forced Chat");
  install('D', DROPDOS, "Drop To Dos");
  install('H', SHOWHELP, "Help");
}

void PROCESSALTKEYS(char& ch) {
  uint8_t code = static_cast<uint8_t>(ch);
  if (code > 50) return;
  char letter = LETTERMAP[code];
  if (letter == 0) return;
  PROC_CALL_PTR = ALTKEYS[letter - 'A'];
  if (PROC_CALL_PTR == nullptr) return;
  PROC_CALL_PTR();
  ch = 0;
}

void SHOWHELP() {
  SWRITELN("");
  SWRITELN("Sysop using system, please stand-by....");
  hwutil::SAVESCREEN();
  pc::clrscr();
  int16_t fore = TCOLOR, back = BCOLOR;

  TEXTCOLOR(14);
  help_box();
  help_line("UP-ARR: ", "Time limit + 2");
  help_line("DN-ARR: ", "Time limit - 2");
  for (hwutil::CH = 'A'; hwutil::CH <= 'Z'; ++hwutil::CH) {
    const std::string* text = ALTHELP[hwutil::CH - 'A'];
    if (text == nullptr) continue;
    help_line(std::string("ALT-") + hwutil::CH + ":  ", *text);
  }
  pc::gotoxy(1, 20);
  TEXTCOLOR(10);
  pc::write("- Any key to continue -");
  wait_local_key();

  TEXTCOLOR(fore);
  TEXTBACKGROUND(back);
  hwutil::RESTORESCREEN();
}

void SYSTEMINFO() { hwovr::DISPLAYINFO(BBS_SOFTWARE); }

}  // namespace hingewrk
