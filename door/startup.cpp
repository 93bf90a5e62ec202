// INITHINGEWORKS and MYEXIT: the door layer's way in and way out.
#include "door/startup.h"

#include "ansi/hwansi.h"
#include "handoff/caller.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "door/soutput.h"
#include "door/status.h"
#include "handoff/hwovr.h"
#include "handoff/hwovr2.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "serial/async.h"
#include "serial/comio.h"
#include "serial/hwfossil.h"
#include "util/hwutil.h"

namespace hingewrk {

namespace {

// MYEXIT does its work once per start-up, however many ways out follow.
bool exit_armed = false;

void local_window() { pc::window(1, 1, 80, NUMLINES - 1); }

void clear_local_screen() {
  pc::window(1, 1, 80, pc::screen_rows());
  pc::clrscr();
  local_window();
}

bool help_requested() {
  if (pc::param_count() < 1) return false;
  std::string first = pc::param_str(1);
  return first == "?" || first == "/?";
}

void open_line() {
  if (FOSSILIO)
    comio::ASYNCSELECTFOSSIL();
  else
    comio::ASYNCSELECTINTERNAL();
  comio::ASYNCSELECTPORT(COM_PORT);
  comio::ASYNCSETBAUD(BAUD_RATE);
  if (FOSSILIO && !comio::INITOK) {
    pc::writeln();
    pc::writeln("Fossil was not initialized properly! You should change to INTERNAL");
    pc::writeln("communications routines.");
    pc::delay(1000);
  }
}

// The line's shut-down. Output still queued is handed on while a caller is
// there to receive it; once the carrier is gone nothing can drain it, so it
// is thrown away instead of waiting for ever.
void DONE() {
  if (LOCAL) return;
  if (comio::ASYNCCARRIERPRESENT())
    comio::ASYNCFLUSHOUTPUT();
  else
    comio::ASYNCPURGEOUTPUT();
  pc::writeln("De-initializing fossil.");
  comio::ASYNCCLOSEUP();
}

}  // namespace

void START_UNITS() {
  hwansi::startup();
  hwutil::startup();
  async::startup();
  hwfossil::startup();
  comio::startup();
  hwovr2::startup();
  hwovr::startup();
  RESET_CALLER_RECORD();
  output_startup();
  input_startup();
  status_startup();
  soutput_startup();
}

void INITHINGEWORKS(std::string_view CONFIGFILENAME) {
  OLDTEXTMODE = pc::text_mode();
  LASTSETFORE = 99;
  SETFORECHECK = false;
  ANSION = false;
  NUMLINES = 25;
  clear_local_screen();

  NODE_NUM = 1;
  FOULED_UP = 0;
  hwutil::HEXON = false;
  CDROPPED = false;

  exit_armed = true;
  pc::add_exit_proc(MYEXIT);
  FIRSTTIME = true;

  SETUPALTKEYS();
  hwovr2::LOADCONFIG(CONFIGFILENAME);

  NUMLINES = 25;
  if (LINE43) {
    pc::set_text_mode(pc::CO80 + pc::FONT8X8);
    NUMLINES = static_cast<uint8_t>(pc::screen_rows());
  }
  clear_local_screen();
  TEXTCOLOR(7);
  TEXTBACKGROUND(0);
  DEFAULT_FORE = 7;
  DEFAULT_BACK = 0;

  if (help_requested()) {
    // The line is not open yet: the help goes to the local console only.
    LOCAL = true;
    SHOWHELP();
    pc::Halt(0);
  }

  pc::TimeOfDay now = pc::time_of_day();
  ST_HR = now.hour;
  ST_MN = now.minute;
  ST_SC = now.second;

  // A local caller is served at the sysop's keyboard: without one the door
  // would wait for keys nobody can type while the node stays busy.
  if (BBS_SOFTWARE <= 2 && !pc::local_keyboard())
    hwovr::HWERROR("A local logon needs the sysop's console, and this node has none");
  pc::set_sysop_log_node(NODE_NUM);  // what the drop-file reader logs names the /N node
  hwovr::GETBBSINFO(BBS_SOFTWARE);
  pc::set_sysop_log_node(NODE_NUM);  // the drop file may name another
  if (LOCAL && !pc::local_keyboard())
    hwovr::HWERROR("The drop file makes the caller local, and this node has no sysop's console");
  hwovr::DISPLAYINFO(BBS_SOFTWARE);

  if (!LOCAL) open_line();

  CURRENT_FOREGROUND = static_cast<uint8_t>(DEFAULT_FORE);
  CURRENT_BACKGROUND = static_cast<uint8_t>(DEFAULT_BACK);
  SET_FOREGROUND(DEFAULT_FORE);
  SET_BACKGROUND(DEFAULT_BACK);

  MORECHK = true;
  CURLINENUM = 1;
  TIME_CHECK = true;
  TIME_CREDIT = 0;
  MACRO_STR.clear();
  MACRO.clear();
  MINTIME = 1;
  NOTIME.clear();

  DOTITLE();

  USER_FIRST_NAME = hwutil::STU(USER_FIRST_NAME);
  USER_LAST_NAME = hwutil::STU(USER_LAST_NAME);
  if (NODE_NUM == 0) NODE_NUM = 1;

  HWASSIGNSOUTPUT(SOUTPUT);
  pc::set_run_watch(CALLER_GONE);
}

void MYEXIT() {
  if (!exit_armed) return;
  exit_armed = false;
  DONE();
  pc::set_text_mode(OLDTEXTMODE);
  hwutil::CURSORON();
}

void DOTITLE() {
  SWRITELN("");
  SWRITELN(CREDIT_LINE_1);
  SWRITELN(CREDIT_LINE_2);
  SWRITELN("");
}

}  // namespace hingewrk
