// What the door tests share: a fresh virtual machine with the door's state
// at its program-start values, a caller with colour on a line whose other
// end the test holds, and helpers to read what each side got.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/support.h"

namespace doorio {

// The caller's end of the line.
void caller_sends(std::string_view bytes);
std::string caller_received();  // everything sent since the last call
void drop_carrier();

// Local console output since the last call (raw bytes as written).
std::string local_written();

using test_support::hex;

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Boot again with the clock at a given time of day.
  void boot_at(uint16_t hour, uint16_t minute, uint16_t second = 0);
  // Waits for a key with nothing typed: only the time limit (or the
  // carrier) ends it. Returns the exit code.
  int wait_until_halted();
};

}  // namespace doorio
