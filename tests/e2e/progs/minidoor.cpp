// A small door on the door layer, for the end-to-end tests of start-up,
// shut-down and the sysop's hot keys: it starts like any door (control file
// "HINGEWRK.CTL" in the current directory, the command line, the drop
// file), then reports each key it reads until someone types "q" (exit code
// 1). The carrier, the time limit and the hot keys work as in any door.
#include <string>

#include "door/hingewrk.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "util/hwutil.h"

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  using namespace hingewrk;
  START_UNITS();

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
