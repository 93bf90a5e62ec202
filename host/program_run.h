// One program run: the process and its group, the pipe its output comes
// through, the descriptor that says it ended, the watch asked whether the
// caller is gone, and the stopping that follows (SIGTERM to the group at
// once, SIGKILL to what is left two seconds later). The host owns the one
// run a machine has; the machine waits on it while its devices go on.
#pragma once
#include <cstdint>
#include <vector>

#include "host/poll.h"
#include "host/process.h"

namespace host {

class ProgramRun {
 public:
  // Asked every round of a run: true once the caller is gone.
  using Watch = bool (*)();

  ProgramRun() = default;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() { stop(); }

  void set_watch(Watch watch) { watch_ = watch; }
  // Starts the program; 0, or an errno value. `capture`: with no standard
  // output given, it comes through a pipe read with read_output. `shell`:
  // the sysop's interactive shell, which ignores SIGTERM but not a hangup.
  int start(Spawn job, bool capture, bool shell);
  bool running() const { return pid_ > 0; }
  // The program started is the sysop's interactive shell.
  bool is_shell() const { return shell_; }

  // The descriptors a wait for the run looks at, and how long it may wait
  // without them (the kernel may have no descriptor for the child's end).
  void add_waited(std::vector<Waited>& sources) const;
  int wait_ms(int tick_ms) const { return exit_fd_ >= 0 ? tick_ms : 10; }
  int output_fd() const { return output_fd_; }

  // True when the program has ended; status is its exit code, or 128 plus
  // the signal that ended it. What the program left in its group after
  // being stopped is killed then; its output can still be read to the end.
  bool finished(int& status);
  // The ended run's descriptors let go.
  void end() { close_all(); }
  // One round of the watch: the stopping starts when it says the caller is
  // gone, and SIGKILL follows once the grace time is over.
  void watch_round();
  // Whether the last run was cut short by the watch; a new run forgets it.
  bool interrupted() const { return interrupted_; }
  void forget_interruption() { interrupted_ = false; }

  // A program still running when the machine halts: stopped and reaped now.
  void stop();

 private:
  void close_all();

  Watch watch_ = nullptr;
  int pid_ = -1;
  bool shell_ = false;
  int exit_fd_ = -1;    // readable once the child ends
  int output_fd_ = -1;  // the read end of the output pipe
  bool stopping_ = false, killed_ = false;
  uint64_t kill_at_ = 0;  // host time of the SIGKILL
  bool interrupted_ = false;
};

}  // namespace host
