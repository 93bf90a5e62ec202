// Who stands where at run time: the sysop's console and the caller's line.
// A caller never gets the console: standard input/output is the console
// only for a local logon asked for on the command line (or when
// REELGATE_CONSOLE says so), and no line is opened that no setting names.
// When nothing names the caller's line, a drop-file visit's caller is on
// standard input/output, as a BBS that starts the door on a pty or on
// pipes has it.
#pragma once
#include <string>
#include <vector>

namespace pc {

// The command line asks for a local logon (/L, /S or /M), or for the
// hot-key screen (? or /? first): a sysop at a terminal, whose standard
// input/output is the console.
bool sysop_at_terminal(const std::vector<std::string>& args);

// The real host's boot: the console is chosen (standard input/output or
// not), and the lines come from the settings from now on.
void lines_from_settings(bool console_on_stdio);
// Before any line is opened: a line setting that cannot name a line, said
// as "REELGATE_FOSSIL=fd:3: descriptor 3 is not open"; empty when all may.
std::string line_settings_problem();

// Once the drop file is read: the caller's line where the settings, a
// DOOR32.SYS handle, or else standard input/output put it. `fossil_road`:
// the door drives the FOSSIL driver (else its own UART driver at `port`).
enum class CallerLine {
  HANDED_OVER,  // a line the door was given: the caller is remote
  AS_NAMED,     // REELGATE_COMn names the port's device, or a test attached the lines: as the drop file says
  AT_CONSOLE,   // nothing named, and standard input/output is the console
  NOWHERE,      // nothing named, and no caller can be on standard input/output
};
CallerLine settle_caller_line(bool fossil_road, int port);
// For AT_CONSOLE or NOWHERE when the door has a remote caller: what to set.
std::string caller_line_advice(CallerLine where);

// A DOOR32.SYS handle of -1 (or comm type 0): the caller is on standard
// input/output. The FOSSIL driver serves it, unless that is the console.
CallerLine take_stdio_handle();

// Standard input/output is the caller's line, by default or a handle of -1.
bool caller_on_stdio();

}  // namespace pc
