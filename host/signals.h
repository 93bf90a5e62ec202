// Signals, turned into state the machine reads at its next machine point.
// The handlers only set flags and wake the idle wait through a pipe.
#pragma once

#include <csignal>

namespace host {

namespace detail {
extern volatile std::sig_atomic_t hangup_or_termination;
}
// A hang-up or a termination signal has come: one load, for the machine's
// every step.
inline bool any_signal() { return detail::hangup_or_termination != 0; }

void install_signal_handlers();
// SIGTERM, SIGQUIT or SIGINT received (the signal number), else 0.
int termination_signal();
// SIGTERM or SIGQUIT received: the BBS wants the door gone. With a caller's
// line in use the lines take it as a hang-up.
bool stop_received();
// "SIGTERM" and the like, for the sysop log.
const char* signal_name(int sig);
// SIGHUP received: the caller's line has hung up. It never ends the
// program by itself; the lines report it as carrier lost.
bool hangup_received();
// SIGWINCH since the last call: the terminal needs a full redraw.
bool take_resize();
// Becomes readable when a signal arrives; drain_wake() empties it.
int wake_fd();
void drain_wake();
// Called from a crash signal handler before the signal is raised again:
// must be async-signal-safe.
void set_emergency_restore(void (*restore)());
// While the sysop's shell has the terminal, Ctrl-C belongs to the shell.
void ignore_interrupt(bool ignore);

}  // namespace host
