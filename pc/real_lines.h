// Which lines and which console the real host uses, decided in one place
// from the settings (REELGATE_FOSSIL, REELGATE_COM1..4, REELGATE_CONSOLE)
// and a handle a drop file names. The lines are opened here, once, when
// the machine is put together; the devices are only handed them.
#pragma once
#include <memory>

#include "host/terminal.h"
#include "pc/host.h"

namespace pc::detail {

// The sysop's console: the descriptors behind the local screen and keyboard.
host::ConsoleFds console_fds();
// Every line the machine's devices are wired to, opened now. A BBS that
// waits for the door to connect back and cannot be reached ends the
// start-up (said on the console and in the sysop log).
MachineLines open_lines();
// A descriptor a BBS named in its drop file, opened as the caller's line
// when it is a socket or a terminal.
CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line);
// Whether standard error reaches the caller, whichever setting put the
// caller there: the door's own reports then stay off it.
bool stderr_is_callers_line();

}  // namespace pc::detail
