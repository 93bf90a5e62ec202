// The volume entry under the name field, and the tape run that restores the
// file into the restore directory with its output captured in TAPETEMP.
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "pc/services.h"
#include "pc/dos.h"
#include "util/text.h"
#include "app/visit.h"

namespace reelgate {

using namespace hingewrk;

void GETVOL() {
  SGOTO_XY(1, 16);
  SWRITELN("   Enter the VOLUME # to restore from,");
  SWRITELN("         or \"ENTER\" to return to");
  SET_FOREGROUND(12);
  SET_BACKGROUND(0);
  CENTRED(18);
  SET_FOREGROUND(15);

  EX = 1;
  H = 20;
  V = 29;
  FG = 31;
  BG = 1;
  SGOTO_XY(7, 20);
  SET_FOREGROUND(14);
  SWRITE(" Volume # ( 1 - ");
  SWRITE(std::to_string(TOTVOL));
  SWRITE(")");

  SET_FOREGROUND(15);
  SGOTO_XY(27, 19);
  SWRITE("\xDA\xC4\xC4\xC4\xC4\xBF");
  SGOTO_XY(27, 20);
  SWRITE("\xB3");
  SGOTO_XY(32, 20);
  SWRITE("\xB3");
  SGOTO_XY(27, 21);
  SWRITE("\xC0\xC4\xC4\xC4\xC4\xD9");

  int16_t volume = 0;
  do {
    INKEYFIL();
    volume = util::number<int16_t>(NES);
  } while (volume < 1 || volume > TOTVOL);
  RESTVOLS = NES;
}

void RESTORE() {
  SGOTO_XY(1, 23);
  SWRITELN(std::string(27, ' '));
  SGOTO_XY(49, 18);
  SET_FOREGROUND(14);
  SET_BACKGROUND(0);
  SWRITE("Restoring \"");
  SET_FOREGROUND(12);
  SWRITE(RESTNAMES);
  SET_FOREGROUND(14);
  SWRITELN("\"");
  SGOTO_XY(54, 19);
  SET_FOREGROUND(14);
  SWRITE("From Volume #");
  SWRITE(RESTVOLS);
  SGOTO_XY(53, 20);
  SET_FOREGROUND(11);
  SWRITE("Please STANDBY..");
  SGOTO_XY(52, 21);
  SET_FOREGROUND(13);
  SWRITE("takes ");
  SWRITE(SYSPTHS);
  SWRITE(" minutes");
  SET_FOREGROUND(15);

  TAILS = " /C Tape RESTORE " + TAPEPTHS.str() + RESTNAMES.str() + " " + RESTPTHS.str() + " /O/V=" +
          RESTVOLS.str() + " > TAPETEMP.";
  // An earlier request's output must never pass for this one's.
  pc::erase_file("TAPETEMP.");
  pc::swap_vectors();
  // A tape program that could not be found or started leaves no "Error"
  // line behind; its run must not pass for a restore.
  TAPERAN = pc::exec(pc::get_env("COMSPEC"), TAILS) == pc::DOS_OK && pc::exit_code() == 0;
  pc::swap_vectors();
  // The caller hung up or ran out of time while the tape ran: the run was
  // stopped, the call log says so, and the visit ends that way.
  if (pc::run_interrupted()) {
    RESTCUT();
    hingewrk::END_VISIT();
  }
}

}  // namespace reelgate
