// SOUTPUT: ordinary stream output that reaches both sides at once, and a
// line read from the local keyboard.
#include <string>

#include "door/output.h"
#include "door/soutput.h"
#include "output_line.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

using namespace hingewrk;
using doorio::caller_received;
using doorio::hex;

namespace {

// SetUp boots the base machine first and then points SOUTPUT at the door's output through
// HWASSIGNSOUTPUT, so stream writes reach both sides.
class StreamTest : public doorio::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    HWASSIGNSOUTPUT(SOUTPUT);
  }
};

// A line written through the stream ends in CR LF on the line but, unlike SWRITELN, leaves
// CURLINENUM at 1.
TEST_F(StreamTest, WrittenLineReachesTheCallerWithoutCountingALine) {
  SOUTPUT << "AB" << std::endl;
  EXPECT_EQ(hex(caller_received()), "41 42 0D 0A");
  EXPECT_EQ(CURLINENUM, 1);
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 3), "AB ");
  EXPECT_EQ(pc::wherey(), 2);
}

TEST_F(StreamTest, EveryWriteGoesOutAtOnce) {
  SOUTPUT << "A";
  EXPECT_EQ(caller_received(), "A");
  SOUTPUT << 42 << ' ';
  EXPECT_EQ(caller_received(), "42 ");
}

// A bare "\n" becomes "\r\n", while an existing "\r\n" passes through unchanged.
TEST_F(StreamTest, LineEndsAreNotDoubled) {
  SOUTPUT << "x\r\ny\n";
  EXPECT_EQ(hex(caller_received()), hex("x\r\ny\r\n"));
}

TEST_F(StreamTest, LongOutputIsPassedOnInOrder) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += char('a' + i % 26);
  SOUTPUT << text;
  EXPECT_EQ(caller_received(), text);
}

TEST_F(StreamTest, ReadsALineTypedLocallyWithEcho) {
  // The backspace removes the 'x', so the line reads "hi there"; the echo appears only on the
  // console.
  pc::testing::type("hx\bi there\r");
  std::string line;
  std::getline(SOUTPUT, line);
  EXPECT_EQ(line, "hi there");
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 9), "hi there ");
  EXPECT_EQ(pc::wherey(), 2) << "carriage return echoed with a line feed";
  EXPECT_EQ(caller_received(), "") << "the line reader is local only";
}

TEST_F(StreamTest, BackspaceNeverGoesBelowTheStartOfTheLine) {
  SWRITE("Name: ");
  caller_received();
  // The two leading backspaces find nothing to remove; after "ab" the third of the next three
  // backspaces does nothing either, so only "c" remains and the "Name: " prompt stays intact.
  pc::testing::type("\b\bab\b\b\bc\r");
  std::string line;
  std::getline(SOUTPUT, line);
  EXPECT_EQ(line, "c");
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 8), "Name: c ");
}

TEST_F(StreamTest, ExtendedKeysAreLeftOutOfTheLine) {
  pc::testing::type("a");
  // The extended key gives no character at all to the line.
  pc::testing::type_scan(72);
  pc::testing::type("b\r");
  std::string line;
  std::getline(SOUTPUT, line);
  EXPECT_EQ(line, "ab");
}

TEST_F(StreamTest, SuccessiveLinesAndNumbers) {
  pc::testing::type("12\rsecond\r");
  int n = 0;
  // Extraction stops at the carriage return, so the first getline reads the empty rest of "12".
  SOUTPUT >> n;
  std::string rest, second;
  std::getline(SOUTPUT, rest);
  std::getline(SOUTPUT, second);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(second, "second");
}

TEST_F(StreamTest, AVeryLongLineArrivesWhole) {
  std::string typed(200, 'q');
  pc::testing::type(typed + "\r");
  std::string line;
  std::getline(SOUTPUT, line);
  EXPECT_EQ(line, typed);
}

}  // namespace
