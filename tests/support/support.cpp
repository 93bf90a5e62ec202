/*
 * Gives the test programs helpers for byte strings shown as hex, paths into the source tree and
 * whole-file reads. A ScratchDir makes a temporary directory the current one for as long as it
 * lives. alive waits up to about a second for a process to stop.
 */
#include "tests/support/support.h"

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <sstream>

namespace test_support {

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    // Each byte gives two digits, high nibble first, and pairs are separated by one space: ESC
    // followed by '[' gives "1B 5B". An empty input gives an empty string.
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::filesystem::path source_file(std::string_view below_tests) {
  // ctest names the source tree; a test program started by hand falls back
  // on where it was built from.
  const char* source = std::getenv("REELGATE_SOURCE");
  std::filesystem::path root = source && *source ? source : REELGATE_SOURCE_DIR;
  return root / "tests" / below_tests;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  // A file that cannot be opened leaves the stream buffer with nothing to give, so the result is
  // empty.
  bytes << in.rdbuf();
  return bytes.str();
}

ScratchDir::ScratchDir() : old_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "reelgate-test-XXXXXX").string();
  // mkdtemp fills in the six X's in place, which is why the pattern is kept in a writable string;
  // errno from a failure is carried in the thrown error.
  if (!mkdtemp(pattern.data()))
    throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overloads keep the destructor from throwing. The old directory is made current
  // before removal, so the scratch directory is no longer current when it is deleted.
  std::filesystem::current_path(old_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

namespace {

bool running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  // The command name in /proc/<pid>/stat is in parentheses and may itself hold ')', so the last
  // ')' is taken, and the state letter sits two characters after it. A vanished process gives an
  // empty read and false.
  std::size_t close = all.rfind(')');
  return !all.empty() && close != std::string::npos && all.substr(close + 2, 1) != "Z";
}

}  // namespace

bool alive(int pid) {
  // At most 100 polls 10 ms apart, leaving early once the process is gone.
  for (int i = 0; i < 100 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return running(pid);
}

}  // namespace test_support
