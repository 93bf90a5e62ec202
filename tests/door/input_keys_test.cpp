// The key reader: the caller's bytes and the sysop's keys merged, ANSI
// cursor keys turned into control characters, the time credit arrows, and
// the carrier watched while waiting.
#include <algorithm>
#include <string>
#include <vector>

#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "output_line.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

using namespace hingewrk;
using doorio::caller_sends;

namespace {

// Fixture for the key-reader tests; DoorTest boots a fresh machine before each test and holds the
// caller's end of the line, so each test starts with no keys waiting on either side.
class InputTest : public doorio::DoorTest {
 protected:
  // Calls SREAD_CHAR once per key and appends each key in delivery order, so the result shows
  // exactly what the program would see, control characters included.
  std::string read_keys(std::size_t n) {
    std::string keys;
    for (std::size_t i = 0; i < n; ++i) {
      char ch = 0;
      SREAD_CHAR(ch);
      keys += ch;
    }
    return keys;
  }
};

struct Translation {
  const char* name;
  std::string from_caller;
  std::string delivered;
};

TEST_F(InputTest, CallerBytesAsTheProgramSeesThem) {
  // Each case ends with a plain "." so that the keys dropped on the way
  // show as nothing arriving before it.
  const std::vector<Translation> cases = {
      {"Up", "\x1b[A.", "\x05."},
      {"Down with a count", "\x1b[2B.", "\x18."},
      {"Right", "\x1b[C.", "\x04."},
      {"Left", "\x1b[D.", "\x13."},
      {"not a cursor key", "\x1b[K.", "."},
      {"ESC then a letter", "\x1bx.", "\x1bx."},
      {"Ctrl-A", "\x01.", "."},
      {"Ctrl-N", "\x0e.", "."},
      {"a zero byte", std::string("\0.", 2), "."},
      {"plain text", "ok\r", "ok\r"},
  };
  // Each case reads only as many keys as it expects and then checks that nothing is still waiting,
  // so a byte that should have been dropped shows up as a left-over instead of being hidden among
  // the next case's keys.
  for (const Translation& c : cases) {
    caller_sends(c.from_caller);
    // Comparing in hex keeps control bytes such as 05 or 1B readable in a failure message.
    EXPECT_EQ(doorio::hex(read_keys(c.delivered.size())), doorio::hex(c.delivered)) << c.name;
    EXPECT_FALSE(SKEYPRESSED()) << c.name << ": bytes left over";
    // Translated keys still count as the caller's: CHARORIGIN names the remote side.
    EXPECT_EQ(CHARORIGIN, REMOTECHAR) << c.name;
  }
}

TEST_F(InputTest, ALoneEscapeIsDelivered) {
  caller_sends("\x1b");
  EXPECT_EQ(read_keys(1), "\x1b");
}

// The byte after ESC is held in FOULED_UP and handed out by the next read; the unchanged clock
// shows that this read spent no time polling.
TEST_F(InputTest, TheKeyHeldBackAfterEscapeComesWithoutWaiting) {
  caller_sends("\x1bx");
  EXPECT_EQ(read_keys(1), "\x1b");
  EXPECT_EQ(FOULED_UP, 'x');
  EXPECT_FALSE(SKEYPRESSED()) << "a held-back key does not count as waiting";
  uint64_t before = pc::milliseconds();
  EXPECT_EQ(read_keys(1), "x");
  EXPECT_EQ(pc::milliseconds(), before);
}

// Two presses of scan code 72 give a credit of 4, so each press adds two; scan code 80 then takes
// two back (4 - 2 = 2). The arrows deliver nothing, so each read returns the letter typed after
// them.
TEST_F(InputTest, ArrowsOnTheLocalKeyboardMoveTheCredit) {
  pc::testing::type_scan(72);
  pc::testing::type_scan(72);
  pc::testing::type("k");
  EXPECT_EQ(read_keys(1), "k");
  EXPECT_EQ(TIME_CREDIT, 4);
  EXPECT_EQ(CHARORIGIN, LOCALCHAR);
  pc::testing::type_scan(80);
  pc::testing::type("j");
  EXPECT_EQ(read_keys(1), "j");
  EXPECT_EQ(TIME_CREDIT, 2);
}

TEST_F(InputTest, OtherExtendedKeysArriveAsTheirScanCode) {
  pc::testing::type_scan(75);  // Left
  pc::testing::type_scan(59);  // F1
  EXPECT_EQ(read_keys(2), "\x4b\x3b");
  EXPECT_EQ(TIME_CREDIT, 0);
}

// In ASCII 'H' is 72 and 'P' is 80, the same values as the credit arrows' scan codes; typed as
// plain keys they are delivered as letters and leave the credit at 0.
TEST_F(InputTest, PlainLettersThatShareAnArrowsCodeAreJustLetters) {
  pc::testing::type("HP");
  EXPECT_EQ(read_keys(2), "HP");
  EXPECT_EQ(TIME_CREDIT, 0);
}

TEST_F(InputTest, CallerAndSysopTypingTogetherLoseNothing) {
  caller_sends("c");
  pc::testing::type("s");
  EXPECT_EQ(read_keys(2), "cs");
}

// After only two reads the sysop's Up has already moved the credit, while F1 must land within the
// first four keys and 's' within the first six, ahead of most of the 100 queued caller bytes.
TEST_F(InputTest, TheSysopsKeysGoAheadOfTheCallersBacklogAndNoCallerByteIsLost) {
  std::string backlog;
  for (int i = 0; i < 100; ++i) backlog += char('a' + i % 26);
  caller_sends(backlog);
  pc::testing::type_scan(72);  // Up: two minutes more, nothing delivered
  pc::testing::type_scan(59);  // F1: delivered as its scan code
  pc::testing::type("s");
  std::string keys = read_keys(2);
  EXPECT_EQ(TIME_CREDIT, 2) << "the arrow waited behind the caller's backlog";
  keys += read_keys(100);
  std::size_t f1 = keys.find('\x3b'), s = keys.find('s');
  ASSERT_NE(f1, std::string::npos);
  ASSERT_NE(s, std::string::npos);
  EXPECT_LE(f1, 3u) << doorio::hex(keys);
  EXPECT_LE(s, 5u) << doorio::hex(keys);
  std::string from_caller = keys;
  // The later index is erased first so the earlier one still points at the right byte; what
  // remains must equal the backlog in order.
  from_caller.erase(std::max(f1, s), 1);
  from_caller.erase(std::min(f1, s), 1);
  EXPECT_EQ(from_caller, backlog) << "a caller's byte was lost or moved";
  EXPECT_FALSE(SKEYPRESSED());
}

// SKEYPRESSED reports true for a byte from the caller, a local key, or text in MACRO, and returns
// false once all three are empty.
TEST_F(InputTest, KeyPressedLooksAtBothSidesAndTheMacro) {
  EXPECT_FALSE(SKEYPRESSED());
  caller_sends("a");
  EXPECT_TRUE(SKEYPRESSED());
  read_keys(1);
  pc::testing::type("b");
  EXPECT_TRUE(SKEYPRESSED());
  read_keys(1);
  MACRO = "m";
  EXPECT_TRUE(SKEYPRESSED());
  EXPECT_EQ(read_keys(1), "m");
  EXPECT_FALSE(SKEYPRESSED());
}

// Ctrl-N itself is not delivered; the stored MACRO_STR is played first, then the caller's '!'
// follows.
TEST_F(InputTest, CtrlNStartsTheStoredMacro) {
  MACRO_STR = "hi";
  caller_sends("\x0e!");
  EXPECT_EQ(read_keys(3), "hi!");
}

// With LOCAL set the line is neither read nor its carrier checked, so the dropped carrier does not
// end the door and the caller's 'r' stays in the line for CHARIN.
TEST_F(InputTest, ALocalCallerIsNeverReadNorItsCarrierTested) {
  LOCAL = true;
  caller_sends("r");
  doorio::drop_carrier();
  EXPECT_FALSE(SKEYPRESSED());
  pc::testing::type("l");
  EXPECT_EQ(read_keys(1), "l");
  char left = 0;
  EXPECT_TRUE(CHARIN(left)) << "the caller's byte is still there";
  EXPECT_EQ(left, 'r');
}

// The two helper calls throw away "before" on both sides, so afterwards only what the carrier loss
// produced is seen: a message on the console only, nothing to the caller, exit code 0 and CDROPPED
// set.
TEST_F(InputTest, CarrierLossWhileWaitingEndsTheDoor) {
  SWRITELN("before");
  doorio::caller_received();
  doorio::local_written();
  doorio::drop_carrier();
  char ch = 0;
  try {
    SREAD_CHAR(ch);
    FAIL() << "the wait went on without a carrier";
  } catch (const pc::testing::Halted& halted) {
    EXPECT_EQ(halted.code, 0);
  }
  EXPECT_TRUE(CDROPPED);
  EXPECT_EQ(doorio::caller_received(), "");
  EXPECT_EQ(doorio::local_written(), "\r\nCarrier Dropped, returning to BBS.\r\n");
  // "before" plus its line end leaves the cursor on row 2, and the message's leading CR LF moves
  // it down to row 3.
  EXPECT_EQ(pc::testing::screen_row(3).substr(0, 34), "Carrier Dropped, returning to BBS.");
}

// CHARIN returns false without waiting when nothing is queued, and true with the byte when one is.
TEST_F(InputTest, CharInTakesOneWaitingByte) {
  char ch = 0;
  EXPECT_FALSE(CHARIN(ch));
  caller_sends("q");
  EXPECT_TRUE(CHARIN(ch));
  EXPECT_EQ(ch, 'q');
  EXPECT_FALSE(CHARIN(ch));
}

}  // namespace
