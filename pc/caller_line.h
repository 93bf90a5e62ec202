// The caller's line once the drop file is read. The settings' lines were
// made at boot (the real host's real_lines.h decides them and the
// console); what the drop file adds is here: a DOOR32.SYS handle of -1 or
// comm type 0, and, when nothing names the caller's line, standard
// input/output as the caller's line of a drop-file visit, as a BBS that
// starts the door on a pty or on pipes has it.
#pragma once
#include <string>
#include <vector>

namespace pc {

// A line setting's value names a line: set, and not "none".
inline bool setting_named(const std::string& value) { return !value.empty() && value != "none"; }

// The command line asks for a local logon (/L, /S or /M), or for the
// hot-key screen (? or /? first): a sysop at a terminal, whose standard
// input/output is the console.
bool sysop_at_terminal(const std::vector<std::string>& args);

// Where the caller is. `fossil_road`: the door drives the FOSSIL driver
// (else its own UART driver at `port`).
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

}  // namespace pc
