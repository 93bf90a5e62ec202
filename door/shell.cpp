// The sysop's shell: the command interpreter runs on the local console while
// the door waits. The line is let go for the duration so the interpreter
// (or a program started from it) may use the port, and taken back after.
#include "handoff/caller.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "serial/comio.h"
#include "util/hwutil.h"

namespace hingewrk {

void DROPDOS() {
  SWRITELN("");
  SWRITELN("Sysop dropping to Dos, please stand-by....");
  DROP_DOS();
}

void DROP_DOS() {
  hwutil::SAVESCREEN();
  if (!LOCAL) comio::ASYNCCLOSEUP();
  // Neither a missing interpreter nor its exit status matters: the door
  // carries on either way.
  pc::swap_vectors();
  pc::exec(pc::get_env("COMSPEC"), "");
  pc::swap_vectors();
  // The port is taken back before anything else, so that whatever the
  // caller is told next (the time limit's message among it) reaches them.
  if (!LOCAL) comio::ASYNCSELECTPORT(COM_PORT);
  hwutil::RESTORESCREEN();
  if (pc::run_interrupted()) {
    pc::sysop_log("Shell ended: the visit is over");
    END_VISIT();
  }
}

}  // namespace hingewrk
