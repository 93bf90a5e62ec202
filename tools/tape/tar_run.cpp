/*
 * Runs tar as a child process exec'd directly with the given arguments, and gathers its standard
 * error through a pipe. The parent reads until end of file, then reaps the child and folds an exit
 * code or a killing signal into the TarResult status.
 */
#include "tar_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tape {

namespace {

[[noreturn]] void exec_child(const std::vector<std::string>& args, int err_fd) {
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
  }
  dup2(err_fd, 2);
  setenv("LC_ALL", "C", 1);
  std::vector<char*> argv;
  std::string name = "tar";
  argv.push_back(name.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp("tar", argv.data());
  _exit(127);
}

}  // namespace

TarResult run_tar(const std::vector<std::string>& args) {
  TarResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) exec_child(args, fds[1]);
  // The parent must close its own write end, or the read loop would never see end of file.
  close(fds[1]);
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      // Keep enough to judge; a broken archive can make tar very chatty.
      if (result.messages.size() < 65536) result.messages.append(buf, std::size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A death by signal becomes 128 plus the signal number, so a kill by signal 9 reports 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.started = result.status != 127;
  return result;
}

}  // namespace tape
