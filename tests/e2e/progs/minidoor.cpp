// A small door on the door layer, for the end-to-end tests of start-up,
// shut-down and the sysop's hot keys: it starts like any door (control file
// "HINGEWRK.CTL" in the current directory, the command line, the drop
// file), then reports each key it reads until someone types "q" (exit code
// 1). The carrier, the time limit and the hot keys work as in any door.
#include <string>

#include "ansi/hwansi.h"
#include "door/hingewrk.h"
#include "handoff/hwovr.h"
#include "handoff/hwovr2.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "serial/comio.h"
#include "util/hwutil.h"

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  hwansi::startup();
  hwutil::startup();
  comio::startup();
  hwovr2::startup();
  hwovr::startup();

  using namespace hingewrk;
  output_startup();
  input_startup();
  status_startup();
  soutput_startup();

  INITHINGEWORKS("HINGEWRK.CTL");
  PROGNAME = "Minidoor";
  MORECHK = false;
  STATLINE = true;

  SWRITELN("Minidoor ready");
  for (;;) {
    char ch = 0;
    SREAD_CHAR(ch);
    SWRITELN("key " + std::to_string(int(uint8_t(ch))));
    if (ch == 'q') pc::Halt(1);
  }
}
