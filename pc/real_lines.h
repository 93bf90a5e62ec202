// Which lines and which console the real host uses, decided in one place
// from the settings (REELGATE_FOSSIL, REELGATE_COM1..4, REELGATE_CONSOLE),
// the command line, and a handle a drop file names. The lines are opened
// here, once, when the machine is put together; the devices are only
// handed them.
//
// A caller never gets the console: standard input/output is the console
// only for a sysop at a terminal (a local logon on the command line), or
// when REELGATE_CONSOLE names it. No device is opened that no setting
// names; with no line named, a drop-file visit's caller is on standard
// input/output, opened when the drop file has been read (as the handle
// STDIO_HANDLE, see caller_line.h).
#pragma once
#include <memory>

#include "host/terminal.h"
#include "pc/host.h"

namespace pc::detail {

// The sysop's console: the descriptors behind the local screen and keyboard.
host::ConsoleFds console_fds();
// The console was opened (`on_stdio`: it is standard input/output, which
// then is never a caller's line).
void console_opened(bool on_stdio);
// Every line the machine's devices are wired to, opened now. A setting
// that names no usable line, or a BBS that waits for the door to connect
// back and cannot be reached, ends the start-up, naming the setting (on
// the console, in the sysop log and on standard error).
MachineLines open_lines();
// A descriptor a BBS named in its drop file, opened as the caller's line
// when it is a socket or a terminal; STDIO_HANDLE: standard input/output,
// when it is a terminal, socket, pipe or FIFO and not the console.
CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line);
// Whether standard error reaches the caller, whichever setting put the
// caller there: the door's own reports then stay off it.
bool stderr_is_callers_line();

}  // namespace pc::detail
