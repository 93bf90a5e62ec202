// A door set up by hand on the FOSSIL back end, for the end-to-end tests of
// the key wait: it greets the caller, then reports each key it reads until
// the caller types "q" (exit code 1), the carrier drops or the time runs out
// (exit code 0). The first argument, when given, is the caller's minutes.
#include <string>

#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "serial/comio.h"
#include "util/hwutil.h"
#include "util/text.h"

namespace {

void release_line() {
  comio::ASYNCFLUSHOUTPUT();
  comio::ASYNCCLOSEUP();
  hwutil::CURSORON();
}

void set_up_door() {
  using namespace hingewrk;
  RESET_CALLER_RECORD();
  output_startup();
  input_startup();
  status_startup();
  LOCAL = false;
  COLOR_CHG = true;
  LOCALCOL = true;
  STATLINE = true;
  STATFORE = 0;
  STATBACK = 7;
  USER_FIRST_NAME = "TEST";
  USER_LAST_NAME = "CALLER";
  NODE_NUM = 1;
  PROGNAME = "Door IO";
  BBS_TIME_LEFT = pc::param_count() >= 1 ? util::number<int16_t>(pc::param_str(1)) : 30;
  MORECHK = false;
  pc::TimeOfDay now = pc::time_of_day();
  ST_HR = now.hour;
  ST_MN = now.minute;
  ST_SC = now.second;

  pc::window(1, 1, 80, NUMLINES);
  pc::clrscr();
  pc::window(1, 1, 80, NUMLINES - 1);

  comio::ASYNCSELECTFOSSIL();
  comio::ASYNCSELECTPORT(1);
  comio::ASYNCSETBAUD(38400);
  pc::add_exit_proc(release_line);
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  hwutil::startup();
  comio::startup();
  set_up_door();

  using namespace hingewrk;
  SWRITELN("Door ready");
  for (;;) {
    char ch = 0;
    SREAD_CHAR(ch);
    SWRITELN("key " + std::to_string(int(uint8_t(ch))));
    if (ch == 'q') pc::Halt(1);
  }
}
