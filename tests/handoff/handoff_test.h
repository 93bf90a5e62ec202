// Shared set-up of the hand-off tests: a fresh virtual machine, a scratch
// directory for drop files, fixture files, and running a routine that may
// end the program.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "handoff/caller.h"
#include "handoff/hwovr.h"
#include "handoff/hwovr2.h"
#include "pc/clock.h"
#include "pc/testing/machine.h"
#include "tests/support/support.h"

namespace handoff_test {

namespace fs = std::filesystem;

// The fields a drop-file reader fills, for one comparison per case.
struct Record {
  std::string first, last;
  int access = 0, time = 0, port = 0, baud = 0;
  bool local = false;
  int graphics = 0;
  bool operator==(const Record&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "{\"" << r.first << "\", \"" << r.last << "\", access " << r.access << ", time "
            << r.time << ", port " << r.port << ", baud " << r.baud << ", local " << r.local
            << ", graphics " << r.graphics << "}";
}

inline Record record() {
  using namespace hingewrk;
  return {USER_FIRST_NAME.str(), USER_LAST_NAME.str(), USER_ACCESS_LEVEL, BBS_TIME_LEFT,
          COM_PORT, BAUD_RATE, LOCAL, GRAPHICS};
}

// A fixture file's lines (stored with LF line ends), from
// tests/handoff/fixtures in the source tree.
inline std::vector<std::string> fixture_lines(const std::string& name) {
  fs::path path = test_support::source_file("handoff/fixtures/" + name);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// A fixture with some lines replaced (1-based line numbers).
using Overrides = std::map<int, std::string>;
inline std::vector<std::string> patched(const std::string& name, const Overrides& changes) {
  auto lines = fixture_lines(name);
  for (const auto& [n, text] : changes) {
    if (lines.size() < std::size_t(n)) lines.resize(n);
    lines[n - 1] = text;
  }
  return lines;
}

class HandoffTest : public ::testing::Test {
 protected:
  void SetUp() override { boot(); }

  // A fresh machine and units, the caller record as start-up leaves it
  // before the control file is read.
  void boot(std::vector<std::string> args = {}) {
    pc::testing::VirtualOptions options;
    options.args = std::move(args);
    pc::testing::boot_virtual(options);
    hingewrk::RESET_CALLER_RECORD();
    hingewrk::NODE_NUM = 1;
    hwovr2::startup();
    hwovr::startup();
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string drop_path() const { return dir_.string() + "/"; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << bytes;
  }

  // Runs a routine; the exit code when it ended the program.
  template <class F>
  std::optional<int> run(F&& routine) {
    try {
      routine();
    } catch (const pc::testing::Halted& halted) {
      return halted.code;
    }
    return std::nullopt;
  }

  // Reads the control file named, from the scratch directory.
  std::optional<int> load_config(const std::string& text, const std::string& name = "HINGEWRK.CTL") {
    write(name, text);
    return run([&] { hwovr2::LOADCONFIG(path("HINGEWRK.CTL")); });
  }

  // The hand-off as start-up runs it, on a machine started with the given
  // arguments and "/P" naming the scratch directory: the control file, then
  // the drop file. Keys are typed before the drop-file stage.
  std::optional<int> hand_off(const std::string& control = "", std::vector<std::string> args = {},
                              const std::string& keys = "") {
    args.push_back("/P" + drop_path());
    boot(args);
    pc::testing::type(keys);
    if (auto code = load_config(control)) return code;
    return run([] { hwovr::GETBBSINFO(hingewrk::BBS_SOFTWARE); });
  }

  test_support::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

// What the error display leaves on the local console.
inline std::string error_display(const std::string& message) {
  return "\a\aERROR: " + message + "\r\n\a\a";
}

}  // namespace handoff_test
