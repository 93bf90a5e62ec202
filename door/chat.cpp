// Forced chat: the sysop and the caller type to each other, each side in its
// own colour, with words wrapped before the right edge on both screens.
// Keys come through the door's key reader, so the carrier, the time limit
// and the hot keys (a chat inside the chat included) stay watched.
#include <cstdint>
#include <string>

#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "pc/crt.h"
#include "util/str.h"

namespace hingewrk {

namespace {

constexpr char BS = 8, CR = 13, LF = 10, ESC = 27;
constexpr int WRAP_COLUMN = 76;
constexpr int16_t SYSOP_COLOR = 9, CALLER_COLOR = 14;

// The unfinished word goes to a new line: rub it out back to the column
// after the last space, then write it again at the start of the next line.
void wrap_line(int16_t lastspace, const util::Str<255>& word) {
  if (lastspace == 0) {
    SWRITELN("");
    return;
  }
  while (pc::wherex() > lastspace) SWRITE("\x08 \x08");
  SWRITELN("");
  SWRITE(word);
}

}  // namespace

void FORCED_CHAT() {
  SWRITELN("");
  SET_FOREGROUND(12);
  SWRITELN("Chat mode enabled. ESC exits.");
  SET_FOREGROUND(SYSOP_COLOR);

  CHARORIGINTYPE OLD_ORIGIN = LOCALCHAR;
  int16_t LASTSPACE = 0;
  util::Str<255> WORD;
  char CH = 0;
  do {
    SREAD_CHAR(CH);
    if (CHARORIGIN != OLD_ORIGIN) {
      SET_FOREGROUND(CHARORIGIN == LOCALCHAR ? SYSOP_COLOR : CALLER_COLOR);
      OLD_ORIGIN = CHARORIGIN;
    }
    SWRITE(std::string(1, CH));
    if (CH == BS) {
      SWRITE(std::string{' ', BS});
      if (!WORD.empty()) WORD.resize(WORD.length() - 1);
    }
    if (CH == CR) {
      SWRITE(std::string(1, LF));
      LASTSPACE = 0;
      WORD.clear();
    }
    if (CH != ' ' && CH != BS && CH != CR) WORD += CH;
    if (CH == ' ') {
      LASTSPACE = static_cast<int16_t>(pc::wherex());
      WORD.clear();
    }
    if (pc::wherex() >= WRAP_COLUMN) wrap_line(LASTSPACE, WORD);
  } while (CH != ESC);

  SET_FOREGROUND(DEFAULT_FORE);
}

}  // namespace hingewrk
