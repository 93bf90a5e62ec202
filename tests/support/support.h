// What the tests, the end-to-end programs and the benchmarks share: byte
// strings shown as hex, and the fixture files of the source tree.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// Byte strings written as hex pairs ("1B 5B 30 6D"), so a failure shows
// the escape codes.
std::string hex(std::string_view bytes);

// A file under tests/ in the source tree ("door/fixtures/startup/DOOR.SYS"),
// wherever the test program runs from.
std::filesystem::path source_file(std::string_view below_tests);
// Its whole contents; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The process is still running a second later (not gone, not a zombie
// waiting to be reaped): a signal sent is delivered at the process's own
// pace, so it gets that long to act on it.
bool alive(int pid);

// A new directory of its own under the system's temporary directory, the
// current directory while it lives; at the end the old current directory
// comes back and the scratch directory goes with all it holds.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, old_;
};

}  // namespace test_support
