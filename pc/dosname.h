// DOS file names on Linux: "\" separates directories, a drive letter is
// dropped, a trailing dot means "no extension", and each part of the name is
// matched without regard to case (the exact spelling wins).
#pragma once
#include <string>
#include <string_view>

namespace pc::detail {

struct HostName {
  std::string path;  // the Linux path to use
  int error = 0;     // DOS error: PATH_NOT_FOUND when a directory on the way is missing
  bool exists = false;
};

HostName host_name(std::string_view dos_name);
// Finds `name` in `dir` without regard to case; empty when there is none.
std::string find_in_directory(const std::string& dir, std::string_view name);
// A negative errno from the host as a DOS error number.
int dos_error(int negative_errno, int otherwise);

}  // namespace pc::detail
