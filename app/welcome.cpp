// The welcome screen, and the clean-up that empties the restore directory
// of the configured kinds of files before the first request.
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/status.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "app/visit.h"

namespace reelgate {

using namespace hingewrk;

namespace {

struct Line {
  int16_t row;
  std::string_view text;
};

constexpr Line NOTICE[] = {
    {9, "  A maximum of \"6\" files will be allowed to be restored per session."},
    {11, "   Each time this DOOR is entered, all files in the restore directory"},
    {12, "are automaticaly deleted.  After restoring files and having returned"},
    {13, "to the board, DO NOT  attempt to return to this DOOR until you have"},
    {14, "downloaded the files already restored.  If you still have files to"},
    {15, "download hit \"Q\" now and return to the board."},
    {17, "  If you have any questions regarding the operations of this DOOR,"},
    {18, "or if the wrong tape is in for restoring of the files you require."},
    {19, "Please leave the SYSOP a message and he will be glad to help or"},
    {20, "change the tape as soon as possible."},
};

std::string banner() {
  std::string half;
  for (int i = 0; i < 8; ++i) half += "-=\xF0=";
  half += "-";
  return " " + half + " V.2.2 " + half;
}

// The clean-up would run on the root directory when the configuration
// names no restore directory (the path is then "\" or " \"); it never does.
bool restore_dir_configured() {
  std::string_view line = CFGS[4];
  bool blank = line.find_first_not_of(' ') == std::string_view::npos;
  std::string_view dir = RESTPTHS;
  bool root = dir.find_first_not_of("\\/") == std::string_view::npos;
  return !blank && !root;
}

// Tape restores into a scratch directory in the restore directory
// (".Tape-" and six characters) and renames the finished file out of it.
// A restore cut short by a hang-up or a killed node leaves that directory
// with a partial file in it. No Tape runs before the clean-up, so every
// one found then is such a leftover, whatever its age.
bool is_tape_scratch(std::string_view name) { return name.size() == 12 && name.substr(0, 6) == ".Tape-"; }

void remove_tape_scratch() {
  for (const std::string& name : pc::directory_subdirectories(RESTPTHS)) {
    if (!is_tape_scratch(name)) continue;
    std::string path = RESTPTHS.str() + name;
    int error = pc::remove_tree(path);
    pc::sysop_log(error == pc::DOS_OK ? "Removed " + path + ", left by a restore cut short"
                                      : "Cannot remove " + path + ", left by a restore cut short: DOS error " +
                                            std::to_string(error));
  }
}

}  // namespace

void OPENSCRN() {
  SET_FOREGROUND(12);
  SGOTO_XY(0, 2);
  CENTRED(37);
  SET_FOREGROUND(7);
  SGOTO_XY(8, 4);
  SWRITELN("Welcomes you to the Restore DOOR for the Vantrel Tape Drive.");

  SET_FOREGROUND(15);
  SET_BACKGROUND(4);
  SGOTO_XY(2, 6);
  SWRITE(" IMPORTANT NOTE: ");
  SET_FOREGROUND(7);
  SET_BACKGROUND(0);
  SWRITE(" You MUST! know the ");
  SET_FOREGROUND(14);
  SWRITE("Filenames");
  SET_FOREGROUND(7);
  SWRITE(" and ");
  SET_FOREGROUND(14);
  SWRITE("Volume #'s");
  SET_FOREGROUND(7);
  SWRITE(" to restore.");

  SET_FOREGROUND(7);
  SET_BACKGROUND(4);
  SGOTO_XY(2, 7);
  SWRITE(banner());

  SET_FOREGROUND(7);
  SET_BACKGROUND(0);
  for (const Line& line : NOTICE) {
    SGOTO_XY(6, line.row);
    SWRITE(line.text);
  }

  SET_FOREGROUND(15);
  SET_BACKGROUND(1);
  SGOTO_XY(28, 23);
  SWRITE(" Hit \"Q\" to quit now or ENTER to continue. ");

  char key = 0;
  do {
    SREAD_CHAR(key);
  } while (key != 'Q' && key != 'q' && key != '\r');
  if (key != '\r') LATER();

  SET_FOREGROUND(15);
  SET_BACKGROUND(0);
  SCLRSCR();
  SGOTO_XY(25, 10);
  SWRITE("Please Standby...Processing info");
}

void DELETE() {
  if (!restore_dir_configured()) return;
  remove_tape_scratch();  // the door's own, so it needs no access word
  // The access word is the sysop's setting, never a word built into the door.
  std::string word = pc::get_env("DLZ_ACCESS_WORD");
  if (word.empty()) {
    // dlz.com would refuse every run; the sysop is told once instead.
    SYSOP_NOTICE("Clean-up refused: DLZ_ACCESS_WORD is not set");
    pc::sysop_log("Clean-up of " + RESTPTHS.str() + " refused: DLZ_ACCESS_WORD is not set");
    return;
  }
  for (int16_t i = 1; i <= DELDIR; ++i) {
    std::string tail = word + " " + RESTPTHS.str() + "*." + DELDIRS[i].str();
    int error = pc::exec("dlz.com", tail);
    if (pc::run_interrupted()) hingewrk::END_VISIT();
    if (error != pc::DOS_OK || pc::exit_code() != 0)
      pc::sysop_log("Clean-up of " + RESTPTHS.str() + "*." + DELDIRS[i].str() + " failed: dlz.com " +
                    (error != pc::DOS_OK ? "not found" : "exit code " + std::to_string(pc::exit_code())));
  }
}

}  // namespace reelgate
