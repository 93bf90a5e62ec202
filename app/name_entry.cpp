// The name screen: the box of restored files, the last error, the entry
// field, the leave question and the flag file written on the way out.
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "pc/dos.h"
#include "util/text.h"
#include "app/visit.h"

namespace reelgate {

using namespace hingewrk;

namespace {

constexpr int16_t MAX_FILES = 6;
constexpr char BACKSPACE = 8, ENTER = 13;

// "-", ".", "/", digits, letters, "[" to "~" and 127: no blank, "*", "?"
// or ":", so a name can hold neither a wildcard nor a drive.
bool accepted(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 45 && u <= 127 && !(u >= 58 && u <= 64);
}

void error_line() {
  SGOTO_XY(6, 23);
  SET_FOREGROUND(31);
  SET_BACKGROUND(4);
  SWRITE(" ERROR: ");
  SET_FOREGROUND(14);
  SET_BACKGROUND(0);
  SWRITE(" -=\xF0 #");
  SWRITE(std::to_string(E));
  SWRITE(" ");
  SET_FOREGROUND(12);
  SWRITE(TAPEERS);
  SET_FOREGROUND(14);
  SWRITE(" of ");
  SWRITE(BADNAMES);
  SWRITE(" on volume ");
  SWRITE(BADVOLS);
  SWRITE(" \xF0=-");
}

std::string run(char c, int count) { return std::string(std::size_t(count), c); }

void name_frame() {
  SET_FOREGROUND(15);
  SGOTO_XY(18, 11);
  SWRITELN("\xDA" + run('\xC4', 15) + "\xBF");
  SGOTO_XY(18, 12);
  SWRITE("\xB3");
  SGOTO_XY(34, 12);
  SWRITE("\xB3");
  SGOTO_XY(18, 13);
  SWRITELN("\xC0" + run('\xC4', 15) + "\xD9");
}

// The accepted name ends in "." and a configured extension, and holds no
// "\" or "/" that would reach outside the backup's directory.
bool valid_name() {
  std::string_view name = RESTNAMES;
  TSTS = name.size() > 4 ? name.substr(name.size() - 4) : name;
  TSTTRUE = 1;
  for (TST = 1; TST <= DELDIR; ++TST)
    if (TSTS == "." + DELDIRS[TST]) TSTTRUE = 0;
  return TSTTRUE == 0 && name.find_first_of("\\/") == std::string_view::npos;
}

// A notice in the two rows under the field, gone after a key.
void notice(std::string_view text, std::string_view prompt) {
  SGOTO_XY(11, 14);
  SET_FOREGROUND(31);
  SET_BACKGROUND(4);
  SWRITELN(text);
  SGOTO_XY(14, 15);
  SET_FOREGROUND(15);
  SET_BACKGROUND(0);
  SWRITELN(prompt);
}

void notice_gone() {
  char key = 0;
  SREAD_CHAR(key);
  SGOTO_XY(11, 14);
  SWRITELN(std::string(19, ' '));
  SGOTO_XY(11, 15);
  SWRITELN(std::string(16, ' '));
}

void refuse_name() {
  notice(" Invalid Filename ", " Hit a Key ");
  RESTNAMES = PADDED(RESTNAMES, 12);
  if (!CALLLOGS.empty()) {
    TS = "-=\xF0 \"" + RESTNAMES.str() + "\" is not a valid Filename! \xF0=-";
    APPENDLOG();
  }
  notice_gone();
}

// Six files is what the welcome screen promises; the tables hold no more.
void refuse_seventh() {
  notice(" Limit of 6 files ", " Hit a Key ");
  notice_gone();
}

void leave_question() {
  SGOTO_XY(25, 24);
  SET_FOREGROUND(14);
  SET_BACKGROUND(0);
  SWRITE("Leave the Reelgate now (Y/N)");
  for (;;) {
    SREAD_CHAR(NNS);
    if (NNS == 'Y' || NNS == 'y') FLAGFILE();
    if (NNS == 'N' || NNS == 'n') break;
  }
  FF = 1;
  SGOTO_XY(25, 24);
  SWRITE(std::string(31, ' '));
}

}  // namespace

void GETNAME() {
  RESTNAMES.clear();
  RESTVOLS.clear();
  SET_BACKGROUND(0);
  SCLRSCR();
  if (TOTFILES > 0) WRITREST();

  SGOTO_XY(1, 1);
  SET_FOREGROUND(14);
  SET_BACKGROUND(0);
  SPACES(25);
  SWRITELN(WH1);
  SPACES(27);
  SWRITELN(WH2);

  // An "Error" line whatever its number reads as, 0 included.
  if (ERRYN > 0 || RESTFAILED) error_line();

  SGOTO_XY(1, 5);
  SET_FOREGROUND(15);
  SET_BACKGROUND(0);
  SWRITELN("    Enter the FILENAME to restore,");
  SWRITELN("       or \"Enter\" to Return to");
  SET_FOREGROUND(12);
  SET_BACKGROUND(0);
  CENTRED(18);
  SET_FOREGROUND(15);
  SWRITELN(" ");
  SWRITELN("    Enter the FILENAME complete");
  SWRITE("   with extension, ");
  SET_FOREGROUND(15);
  SET_BACKGROUND(4);
  SWRITELN(" NO WILDCARDS ");
  SET_FOREGROUND(15);
  SET_BACKGROUND(0);

  EX = 12;
  H = 12;
  V = 20;
  FG = 31;
  BG = 1;
  SGOTO_XY(8, 12);
  SET_FOREGROUND(14);
  SET_BACKGROUND(0);
  SWRITELN(" Filename");
  name_frame();
  INKEYFIL();
  if (FF == 1) {
    RERUN = true;
    return;
  }
  RESTNAMES = NES;
  if (!valid_name()) {
    refuse_name();
    RERUN = true;
  } else if (TOTFILES >= MAX_FILES) {
    refuse_seventh();
    RERUN = true;
  }
}

void INKEYFIL() {
  FF = 0;
  NN = 0;
  NES.clear();
  SGOTO_XY(V, H);
  SET_FOREGROUND(FG);
  SET_BACKGROUND(BG);
  SPACES(int16_t(EX + 1));
  SGOTO_XY(V, H);
  NNS = ' ';
  do {
    SGOTO_XY(int16_t(V + NN), H);
    SWRITE(" ");
    SGOTO_XY(int16_t(V + NN), H);
    SREAD_CHAR(NNS);
    if (NNS == BACKSPACE && NN > 0) {
      SGOTO_XY(int16_t(V + NN), H);
      --NN;
      SWRITE(" ");
      NES.resize(std::size_t(NN));
    }
    if (accepted(NNS)) {
      NNS = util::upcase(NNS);
      if (NN == EX) {
        // The field is full: the entry ends as if Enter came, the extra
        // character dropped, and the normal colours back for what follows.
        SET_FOREGROUND(15);
        SET_BACKGROUND(0);
        return;
      }
      SGOTO_XY(int16_t(V + NN), H);
      SET_FOREGROUND(15);
      SET_BACKGROUND(1);
      SWRITE(std::string(1, NNS));
      SET_FOREGROUND(FG);
      SET_BACKGROUND(BG);
      NES += NNS;
      ++NN;
    }
  } while (NNS != ENTER);

  if (NN > 0) {
    SET_FOREGROUND(FG);
    SET_BACKGROUND(BG);
    SGOTO_XY(int16_t(V + NN), H);
    SWRITE(" ");
    SET_FOREGROUND(15);
    SET_BACKGROUND(0);
    return;
  }
  leave_question();
}

void WRITREST() {
  const std::string blank = "\xBA" + run(' ', 19) + "\xBA";
  const std::string box[] = {
      "\xC9" + run('\xCD', 19) + "\xBB",
      blank,
      blank,
      "\xCC" + run('\xCD', 13) + "\xD1" + run('\xCD', 5) + "\xB9",
      "\xBA" + run(' ', 13) + "\xB3" + run(' ', 5) + "\xBA",
      "\xC7" + run('\xC4', 13) + "\xC1" + run('\xC4', 5) + "\xB6",
      blank, blank, blank, blank, blank, blank,
      "\xC8" + run('\xCD', 19) + "\xBC",
  };
  SET_FOREGROUND(6);
  SET_BACKGROUND(0);
  SCLRSCR();
  int16_t row = 4;
  for (const std::string& line : box) {
    SGOTO_XY(50, row++);
    SWRITELN(line);
  }
  SET_FOREGROUND(14);
  SET_BACKGROUND(0);
  SGOTO_XY(57, 5);
  SWRITELN("Restored");
  SGOTO_XY(55, 6);
  SWRITELN("This Session");
  SGOTO_XY(54, 8);
  SWRITELN("Filename");
  SGOTO_XY(66, 8);
  SWRITELN("Vol");
  SET_FOREGROUND(15);
  SET_BACKGROUND(0);
  for (int16_t k = 1; k <= TOTFILES && k <= MAX_FILES; ++k) {
    SGOTO_XY(52, int16_t(9 + k));
    SWRITELN(DISPLAYS[k]);
  }
}

// No flag file is left from an earlier visit: the BBS finds one only when
// this visit wrote it. A blank line 9 names none.
int ERASE_FLAGFILE() {
  if (FLAGFILES.str().find_first_not_of(' ') == std::string::npos) return pc::DOS_OK;
  int error = pc::erase_file(FLAGFILES);
  return error == pc::FILE_NOT_FOUND || error == pc::PATH_NOT_FOUND ? pc::DOS_OK : error;
}

void FLAGFILE() {
  if (TOTFILES != 0) {
    std::string flag = "FLAG ";
    for (int16_t k = 1; k <= TOTFILES && k <= MAX_FILES; ++k) flag += FLAGGEDS[k].str() + " ";
    flag += "\r\x1A\r\n";
    // Written aside and then put in place: the BBS finds the whole list or
    // none, never half of it.
    std::string aside = FLAGFILES.str() + ".NEW";
    int error = pc::write_file(aside, flag);
    if (error == pc::DOS_OK) error = ERASE_FLAGFILE();
    if (error == pc::DOS_OK) error = pc::rename_file(aside, FLAGFILES);
    if (error != pc::DOS_OK) {
      pc::erase_file(aside);  // half a list is no list: none is left for the BBS
      pc::runtime_error(error);
    }
  }
  LATER();
}

}  // namespace reelgate
