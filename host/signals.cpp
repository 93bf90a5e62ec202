#include "host/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace host {

volatile std::sig_atomic_t detail::hangup_or_termination = 0;

namespace {

volatile std::sig_atomic_t termination = 0;
volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t stop = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t interrupt_ignored = 0;
int wake_pipe[2] = {-1, -1};
void (*emergency_restore)() = nullptr;

void wake() {
  if (wake_pipe[1] >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &b, 1);
  }
}

void on_signal(int sig) {
  int saved = errno;
  switch (sig) {
    case SIGHUP: hangup = 1; break;
    case SIGWINCH: resized = 1; break;
    case SIGINT:
      if (!interrupt_ignored) termination = sig;
      break;
    case SIGTERM:
    case SIGQUIT:
      stop = 1;
      termination = sig;
      break;
    default: termination = sig; break;
  }
  if (hangup || termination) detail::hangup_or_termination = 1;
  wake();
  errno = saved;
}

void on_crash(int sig) {
  if (emergency_restore) emergency_restore();
  // The handler was installed to run once; the signal's own action follows.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  for (int sig : {SIGTERM, SIGQUIT, SIGINT, SIGHUP, SIGWINCH}) handle(sig, on_signal, SA_RESTART);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(sig, on_crash, SA_RESETHAND | SA_NODEFER);
  // A caller gone from a socket must not kill the program mid-write, and a
  // door started in the background must still be able to put the terminal
  // back.
  handle(SIGPIPE, SIG_IGN, 0);
  handle(SIGTTOU, SIG_IGN, 0);
  // A door left in a background process group reads its line and sees the
  // hang-up instead of being stopped.
  handle(SIGTTIN, SIG_IGN, 0);
}

int termination_signal() { return termination; }
bool hangup_received() { return hangup != 0; }
bool stop_received() { return stop != 0; }

const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

bool take_resize() {
  bool r = resized != 0;
  resized = 0;
  return r;
}

int wake_fd() { return wake_pipe[0]; }

void drain_wake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void set_emergency_restore(void (*restore)()) { emergency_restore = restore; }
void ignore_interrupt(bool ignore) { interrupt_ignored = ignore ? 1 : 0; }

}  // namespace host
