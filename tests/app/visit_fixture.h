// What the visit tests share: a fresh virtual machine in a scratch
// directory, the door layer set up for a local caller with colour, the
// visit state at its program-start values, and a recorder in place of the
// programs the door runs.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"

namespace visittest {

struct ProgramRun {
  std::string program;
  std::string tail;
};

class VisitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file in the scratch directory (the door's current directory).
  void put(const std::string& name, std::string_view bytes);
  std::string get(const std::string& name);
  bool exists(const std::string& name);
  // A fixture file from tests/app/fixtures copied in as `name`.
  void put_fixture(const std::string& fixture, const std::string& name);
  // reelgate.cfg from its lines, each ended with CR LF.
  void config(const std::vector<std::string>& lines);
  // GETCONFIG, CHECKCONFIG, CONVERTCFG and the close, as start-up runs them.
  void load_config();

  // Runs `body`, which must end the program; returns the exit code.
  template <class F>
  int exit_code_of(F body);

  std::string row(int r);          // a row of the local screen
  uint8_t attr(int column, int row);

  test_support::ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.path();
  std::vector<ProgramRun> runs_;             // programs the door started
  std::string capture_;               // what the tape program "prints"
  bool write_capture_ = true;
};

}  // namespace visittest

#include "pc/testing/machine.h"

template <class F>
int visittest::VisitTest::exit_code_of(F body) {
  try {
    body();
  } catch (const pc::testing::Halted& h) {
    return h.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}
