// Terminal settings shared by the caller's line and the sysop's terminal:
// the raw mode both use, switching with the result checked, and the report
// of a switch that did not happen.
#pragma once
#include <termios.h>

#include <string_view>

namespace host {

// Raw 8-bit bytes both ways: no echo, no signals from the keys, no line
// editing, no flow control, no translation of CR, LF or anything else.
termios raw_settings(termios t);

// Switches `fd` to `wanted` (`when` as for tcsetattr). `in_force` is then
// what the terminal really has, read back, so nobody goes on believing in
// settings it refused. False when the switch failed.
bool switch_settings(int fd, int when, const termios& wanted, termios& in_force);

// One line on standard error about `what` ("the caller's line", ...) and
// the system's reason, unless standard error is `fd` itself (-1: none): a
// caller must never see the door's own reports.
void report_settings_failure(std::string_view what, int fd, int error);

}  // namespace host
