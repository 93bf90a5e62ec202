// Running programs directly (never through a shell), with their standard
// handles given, and waiting for them without blocking the caller's loop.
#pragma once
#include <string>
#include <vector>

namespace host {

struct Spawn {
  std::string path;                // the program file
  std::vector<std::string> argv;   // argv[0] included
  std::vector<std::string> env;    // NAME=value
  int stdin_fd = -1, stdout_fd = -1, stderr_fd = -1;  // -1: /dev/null
  bool own_group = false;  // a process group of its own, stopped as a whole
  // With own_group: a terminal whose foreground the new group takes (the
  // caller of spawn gets it back with take_foreground).
  int foreground_fd = -1;
};

// Starts the program; 0 and the pid, or an errno value.
int spawn(const Spawn& job, int& pid);
// A descriptor that becomes readable when the child ends (-1 when the
// kernel has none; then poll with a timeout).
int child_exit_fd(int pid);
// True when the child has ended; status is its exit code, or 128 plus the
// signal that ended it.
bool child_finished(int pid, int& status);
// Sends sig to the child, or to its whole process group when it has one.
void signal_child(int pid, bool group, int sig);
// True when this process's group is the terminal's foreground group.
bool in_foreground(int terminal_fd);
// Makes this process's group the terminal's foreground group again.
void take_foreground(int terminal_fd);
int open_append(const std::string& path);  // create or append, for output redirection
int open_truncate(const std::string& path);
int open_pipe(int fds[2]);  // read end, write end; close-on-exec
void close_fd_quietly(int fd);

}  // namespace host
