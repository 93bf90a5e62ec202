// The time limit with a NOTIME file: the file is shown once, and its own
// key waits cannot start it again nor keep the line for long.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "handoff/caller.h"
#include "door/input.h"
#include "door/status.h"
#include "output_line.h"
#include "pc/clock.h"
#include "pc/testing/machine.h"
#include "tests/support/support.h"

using namespace hingewrk;

namespace {

class NoTimeTest : public doorio::DoorTest {
 protected:
  void SetUp() override {
    std::ofstream file("NOTIME.TXT", std::ios::binary);
    for (int i = 1; i <= 30; ++i) file << "Your time is up, line " << i << "\r\n";
    file.close();
    DoorTest::SetUp();
    STATLINE = true;
    BBS_TIME_LEFT = 1;
    NOTIME = "NOTIME.TXT";
  }
  static std::string without_escapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\x1b') {
        out += text[i];
        continue;
      }
      while (i + 1 < text.size() && !std::isalpha(static_cast<unsigned char>(text[i + 1]))) ++i;
      ++i;  // the final letter
    }
    return out;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  test_support::ScratchDir scratch_;
};

TEST_F(NoTimeTest, TheFileIsShownOnceInsteadOfTheMessage) {
  // The key that answers the display's page prompt comes five seconds
  // after the time ran out.
  pc::testing::type_at(65'000, "c");
  EXPECT_EQ(wait_until_halted(), 0);
  std::string sent = doorio::caller_received();
  EXPECT_EQ(count(sent, "line 1\r\n"), 1);
  EXPECT_EQ(count(sent, "line 30\r\n"), 1);
  EXPECT_EQ(sent.find("Time limit exceeded"), std::string::npos);
  // Then the empty line, after whatever colour the display puts back.
  std::string tail = sent.substr(sent.find("line 30\r\n") + 9);
  EXPECT_EQ(without_escapes(tail), "\r\n") << doorio::hex(tail);
}

TEST_F(NoTimeTest, ACallerWhoLeavesThePromptWaitingIsStillEnded) {
  uint64_t start = pc::milliseconds();
  EXPECT_EQ(wait_until_halted(), 0);
  uint64_t waited = pc::milliseconds() - start;
  EXPECT_LT(waited, 3 * 60'000u);
  std::string sent = doorio::caller_received();
  EXPECT_EQ(count(sent, "line 1\r\n"), 1);
  EXPECT_EQ(sent.find("line 30"), std::string::npos) << "the display stopped at its prompt";
}

}  // namespace
