/*
 * Starts programs with posix_spawn and lets the caller learn of their end without blocking. spawn
 * sets up the child's standard handles, signal defaults, signal mask and optional new process
 * group. child_exit_fd and child_finished then report the end, and signal_child reaches the child
 * or its whole group. The rest are small descriptor and terminal-foreground helpers.
 */
#include "host/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host {

namespace {

// Builds the null-terminated array posix_spawn wants; the pointers borrow from `strings`, which
// must outlive the spawn call.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace

int spawn(const Spawn& job, int& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int wanted[3] = {job.stdin_fd, job.stdout_fd, job.stderr_fd};
  for (int target = 0; target < 3; ++target) {
    // A negative handle is opened on /dev/null instead: read-only for standard input, write-only
    // for output and error.
    if (wanted[target] >= 0)
      posix_spawn_file_actions_adddup2(&actions, wanted[target], target);
    else
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The new group is the terminal's foreground before the program starts:
  // a shell reading its terminal is never stopped for reading it.
  if (job.own_group && job.foreground_fd >= 0)
    posix_spawn_file_actions_addtcsetpgrp_np(&actions, job.foreground_fd);
  // Nothing of the door's own (lines, logs) leaks into the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  // These signals go back to default handling in the child and its mask is emptied, so no ignoring
  // or blocking by the door carries into the program.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTTOU, SIGWINCH}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (job.own_group) {
    // Group 0 makes the child leader of a new group whose id is its pid, which lets signal_child
    // use killpg on that pid.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv = pointers(job.argv), envp = pointers(job.env);
  pid_t child = -1;
  int error = posix_spawn(&child, job.path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error == 0) pid = child;
  return error;
}

int child_exit_fd(int pid) {
#ifdef SYS_pidfd_open
  // Close-on-exec keeps the descriptor out of later children; where pidfd_open is absent or fails,
  // -1 sends the caller to polling.
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    return int(fd);
  }
#endif
  return -1;
}

bool child_finished(int pid, int& status) {
  int raw = 0;
  pid_t r;
  do r = ::waitpid(pid, &raw, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // Any failure other than EINTR, such as no such child, counts as finished with status 255.
  if (r < 0) {
    status = 255;
    return true;
  }
  // An exit with code 3 gives 3; death by SIGKILL (9) gives 137.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  return true;
}

void signal_child(int pid, bool group, int sig) {
  if (pid <= 0) return;
  if (group)
    ::killpg(pid, sig);
  else
    ::kill(pid, sig);
}

bool in_foreground(int terminal_fd) {
  pid_t foreground = ::tcgetpgrp(terminal_fd);
  return foreground > 0 && foreground == ::getpgrp();
}

void take_foreground(int terminal_fd) {
  // A background group asking for the terminal would be stopped by SIGTTOU.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
  ::tcsetpgrp(terminal_fd, ::getpgrp());
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int open_append(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : -errno;
}

int open_truncate(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : -errno;
}

int open_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0 ? 0 : errno; }

void close_fd_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace host
