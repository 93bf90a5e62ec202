// Starting the machine on the real host from the environment and the
// program's arguments. Tests start a virtual machine instead
// (pc/testing/machine.h).
#pragma once

namespace pc {

// The real host: the sysop's terminal per REELGATE_CONSOLE, devices per
// REELGATE_FOSSIL and REELGATE_COMn, the wall clock, signal handling.
void boot(int argc, char** argv);

}  // namespace pc
