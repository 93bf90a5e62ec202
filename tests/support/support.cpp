#include "tests/support/support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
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
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace test_support
