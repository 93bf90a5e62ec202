// Running GNU tar as a child process with an argument vector (never through
// a shell), with its messages collected for the tape program to judge.
#pragma once
#include <string>
#include <vector>

namespace tape {

struct TarResult {
  bool started = false;  // false: tar could not be run at all
  int status = -1;       // tar's exit status
  std::string messages;  // what tar wrote on its standard error
};

// Runs "tar" from PATH with `args` in the C locale; standard input and
// output go to /dev/null so nothing reaches the caller's line.
TarResult run_tar(const std::vector<std::string>& args);

}  // namespace tape
