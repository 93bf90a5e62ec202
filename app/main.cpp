// reelgate: the restore door. The machine starts from the host, the door
// layer's units set themselves up, and the visit runs until one of its ways
// out ends the program.
#include "app/visit.h"
#include "door/startup.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  hingewrk::START_UNITS();
  reelgate::REELGATE();
}
