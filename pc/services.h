// The machine's own services that no PC had, for the door's units: the
// sysop log, the watch over program runs, whether a sysop's keyboard is
// there, the state of the caller's line, and a line a BBS hands over by a
// descriptor number. Everything else the door uses is a PC's own (BIOS,
// DOS, ports and interrupts).
#pragma once
#include <string_view>

namespace pc {

// The sysop log: what went wrong or ended a visit, one whole line per event
// ("2026-12-12 21:05:33 node 3: Carrier lost"), for the sysop to read after
// the caller has gone. The file is REELGATE_LOG (default reelgate.log in the
// working directory; "none" switches it off). Each line leaves in a single
// write() on a file opened for appending, so nodes that share a log never
// tear each other's lines. The line also goes to standard error unless that
// is the caller's line. A log that cannot be written is skipped: it never
// stops the visit.
void sysop_log(std::string_view event);
// The node the lines name, once the drop file has told it ("-" before).
void set_sysop_log_node(int node);

// A program run never deafens the door: while it runs, the watch (when one
// is set) is asked every round whether the caller is gone. When it says so
// the program and what it started get SIGTERM, then SIGKILL two seconds
// later, and exec returns with run_interrupted() true.
using RunWatch = bool (*)();
void set_run_watch(RunWatch watch);
bool run_interrupted();  // the last run was cut short by the watch

// Whether a sysop's keyboard is there at all (no console: nobody to wait for).
bool local_keyboard();

// A line the environment gave the machine has hung up (or a stop signal
// came while one is in use), whether or not the door drives it: a door in
// a local mode ends too when that caller is gone.
bool caller_line_gone();

// A comm handle the BBS names in its drop file: an inherited socket or
// terminal that the FOSSIL driver then serves as the caller's line (in
// place of the plain BIOS service). Anything else is refused and nothing
// changes.
enum class CommHandle { TAKEN, NOT_OPEN, NOT_A_LINE, CONSOLE };  // CONSOLE: the handle is the sysop's console's
// The handle of standard input/output (DOOR32.SYS writes -1 for it).
constexpr int STDIO_HANDLE = -1;
CommHandle take_comm_handle(int handle);
// Whether the driver has been handed the caller's line, by the environment
// (REELGATE_FOSSIL) or by a comm handle.
bool caller_line_handed_over();

}  // namespace pc
