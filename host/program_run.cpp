#include "host/program_run.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "host/clock.h"

namespace host {

namespace {

constexpr uint64_t GRACE_MS = 2000;  // from SIGTERM to SIGKILL

}  // namespace

int ProgramRun::start(Spawn job, bool capture, bool shell) {
  close_all();
  // A group of its own, so that it is stopped as a whole, with what it starts.
  job.own_group = true;
  int pipe_fds[2] = {-1, -1};
  if (capture && job.stdout_fd < 0 && open_pipe(pipe_fds) == 0) job.stdout_fd = job.stderr_fd = pipe_fds[1];
  int pid = -1;
  int error = spawn(job, pid);
  close_fd_quietly(pipe_fds[1]);
  if (error != 0) {
    close_fd_quietly(pipe_fds[0]);
    return error;
  }
  pid_ = pid;
  shell_ = shell;
  output_fd_ = pipe_fds[0];
  exit_fd_ = child_exit_fd(pid);
  stopping_ = killed_ = false;
  return 0;
}

void ProgramRun::add_waited(std::vector<Waited>& sources) const {
  if (exit_fd_ >= 0) sources.push_back({exit_fd_});
  if (output_fd_ >= 0) sources.push_back({output_fd_});
}

bool ProgramRun::finished(int& status) {
  if (pid_ <= 0) return true;
  if (!child_finished(pid_, status)) return false;
  // What the program started may outlive it in its group.
  if (stopping_) signal_child(pid_, true, SIGKILL);
  close_fd_quietly(exit_fd_);
  exit_fd_ = -1;
  pid_ = -1;
  return true;
}

void ProgramRun::watch_round() {
  if (pid_ <= 0) return;
  uint64_t now = monotonic_ms();
  if (!stopping_) {
    if (!watch_ || !watch_()) return;
    stopping_ = true;
    interrupted_ = true;
    kill_at_ = now + GRACE_MS;
    if (shell_) signal_child(pid_, true, SIGHUP);  // a shell ignores SIGTERM
    signal_child(pid_, true, SIGTERM);
  } else if (!killed_ && now >= kill_at_) {
    killed_ = true;
    signal_child(pid_, true, SIGKILL);
  }
}

void ProgramRun::stop() {
  if (pid_ > 0) {
    // An interactive shell ignores SIGTERM but not a hangup; whatever is
    // left after the grace time is killed.
    if (shell_) signal_child(pid_, true, SIGHUP);
    signal_child(pid_, true, SIGTERM);
    int status = 0;
    bool reaped = false;
    for (uint64_t waited = 0; waited < GRACE_MS && !reaped; waited += 10) {
      reaped = child_finished(pid_, status);
      if (!reaped) ::usleep(10000);
    }
    // What the program started may outlive it in its group.
    signal_child(pid_, true, SIGKILL);
    int raw = 0;
    while (!reaped && ::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  close_all();
}

void ProgramRun::close_all() {
  close_fd_quietly(exit_fd_);
  close_fd_quietly(output_fd_);
  exit_fd_ = output_fd_ = -1;
}

}  // namespace host
