// The text file display. The local copy of every character goes through the
// ANSI interpreter (ANSION is on for the length of the display) while the
// caller receives the file's bytes unchanged.
#include "door/display.h"

#include <string>

#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "serial/comio.h"
#include "util/hwutil.h"

namespace hingewrk {

const std::array<util::Str<4>, 5> GRAPHICS_CODES{"", "", ".ASC", ".ANS", ".MUS"};

namespace {

constexpr char CTRL_C = 3;
constexpr char CTRL_K = 11;
constexpr char CTRL_S = 19;
constexpr char CTRL_Z = 26;  // ends a DOS text file
constexpr int16_t PAGE_LINES = 23;

// An extension belongs to the file's own name, not to a directory on the
// way to it ("../screens/NOTIME" has none).
bool HAS_EXTENSION(std::string_view filen) {
  std::size_t start = filen.find_last_of("/\\");
  std::string_view name = start == std::string_view::npos ? filen : filen.substr(start + 1);
  return name.find('.') != std::string_view::npos;
}

// The file to show: the name as given when it has an extension, else the
// variant for the caller's graphics level or the best one below it. A level
// outside the table counts as plain text. nonstop is set for the ".ASC"
// and ".ANS" screens, which are shown without prompts.
bool CHOOSE_FILE(std::string_view filen, std::string& chosen, bool& nonstop) {
  if (HAS_EXTENSION(filen)) {
    chosen = filen;
    return true;
  }
  int16_t g = (GRAPHICS >= 1 && GRAPHICS <= 4) ? GRAPHICS : 1;
  for (; g >= 1; --g) {
    chosen = std::string(filen) + GRAPHICS_CODES[g].str();
    if (hwutil::EXIST(chosen)) {
      nonstop = (g == 2 || g == 3);
      return true;
    }
  }
  return false;
}

// The open display file, read a character at a time up to its physical end
// or a Ctrl-Z.
struct DISPLAY_TEXT {
  std::string bytes;
  std::size_t pos = 0;
  bool at_end() const { return pos >= bytes.size() || bytes[pos] == CTRL_Z; }
  char next() { return bytes[pos++]; }
};

// Puts back the switches the display changed, on every way out (a program
// end from inside a key wait included).
struct SAVED_SWITCHES {
  bool morechk = MORECHK;
  bool ansion = ANSION;
  void restore() const {
    MORECHK = morechk;
    ANSION = ansion;
  }
  ~SAVED_SWITCHES() { restore(); }
};

// The pause after every 23 lines; returns the key that answered it.
char PROMPT() {
  char ch = 0;
  SWRITE("Continue,Stop,Non-stop ? ");
  SREAD_CHAR(ch);
  for (int i = 0; i < 26; ++i) SWRITE("\b");
  pc::clreol();
  return ch;
}

}  // namespace

void DISPLAYFILE(std::string_view filen) {
  SAVED_SWITCHES saved;
  MORECHK = false;
  ANSION = true;

  bool nonstop = false;
  std::string chosen;
  DISPLAY_TEXT file;
  if (!CHOOSE_FILE(filen, chosen, nonstop) || pc::read_file(chosen, file.bytes) != pc::DOS_OK) {
    SWRITELN("File " + std::string(filen) + " missing - please inform sysop");
    saved.restore();
    return;
  }

  int16_t counter = 1;
  bool quit = false;
  char k = ' ';
  char ch = 0;
  while (!file.at_end() && !quit) {
    if (ch == '\n') ++counter;
    if (counter == PAGE_LINES + 1 && !nonstop) {
      counter = 1;
      ch = PROMPT();
      if (ch == 'S' || ch == 's') quit = true;
      if (ch == 'N' || ch == 'n') nonstop = true;
    }
    ch = file.next();
    if (SKEYPRESSED()) SREAD_CHAR(k);
    if (k == CTRL_S) SREAD_CHAR(k);
    if (k == CTRL_K || k == CTRL_C) {
      // Stopped by a key: what is still queued for the caller is dropped.
      comio::ASYNCPURGEOUTPUT();
      SWRITELN("");
      saved.restore();
      return;
    }
    if (!quit) SWRITE(std::string_view(&ch, 1));
  }
  saved.restore();
  SET_FOREGROUND(DEFAULT_FORE);
}

}  // namespace hingewrk
