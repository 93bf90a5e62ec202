// Forced chat: each side's colour, the word wrap at column 76 on both
// screens, and chats started inside chats.
#include <string>
#include <vector>

#include "handoff/caller.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "output_line.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

using namespace hingewrk;
using doorio::hex;
using pc::testing::attr_at;
using pc::testing::screen_row;

namespace {

// The scan code of C, sent with Alt to start a chat.
constexpr uint8_t ALT_C = 46;
// The heading is sent in bright red and ends by selecting bright blue, the sysop's colour, so text
// typed by the sysop first needs no colour code of its own.
const std::string HEADER = "\r\n\x1b[1;31mChat mode enabled. ESC exits.\r\n\x1b[1;34m";
// Locally these colours show as 0x09 for the sysop and 0x0E for the caller, as the attribute
// checks below expect.
const std::string TO_SYSOP_COLOUR = "\x1b[1;34m", TO_CALLER_COLOUR = "\x1b[1;33m";
const std::string END = "\x1b\x1b[0;37m";  // the echoed ESC, then the default colour

class ChatTest : public doorio::DoorTest {
 protected:
  // The Alt keys are installed so that Alt-C during a chat is handled as a hot key.
  void SetUp() override {
    DoorTest::SetUp();
    SETUPALTKEYS();
  }
  // If the row is all spaces, find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
  // row is erased and "" is returned.
  std::string trimmed_row(int row) {
    std::string s = screen_row(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

TEST_F(ChatTest, EachSideTypesInItsOwnColour) {
  doorio::caller_sends("hi\r");
  // The sysop's keys come a second later, so the caller's line is echoed first and the colour has
  // to switch back for "yo".
  pc::testing::type_at(pc::milliseconds() + 1000, "yo\x1b");
  FORCED_CHAT();

  // The caller's Enter comes back as CR LF, and the colour code is sent again only when the other
  // side starts typing.
  EXPECT_EQ(hex(doorio::caller_received()),
            hex(HEADER + TO_CALLER_COLOUR + "hi\r\n" + TO_SYSOP_COLOUR + "yo" + END));
  // Rows 2 and 3: the heading, then the caller's line; the sysop's below.
  EXPECT_EQ(trimmed_row(2), "Chat mode enabled. ESC exits.");
  // The heading is light red (0x0C), the caller's text yellow (0x0E) and the sysop's light blue
  // (0x09).
  EXPECT_EQ(attr_at(1, 2), 0x0C);
  EXPECT_EQ(trimmed_row(3), "hi");
  EXPECT_EQ(attr_at(1, 3), 0x0E);
  EXPECT_EQ(attr_at(2, 3), 0x0E);
  EXPECT_EQ(screen_row(4).substr(0, 2), "yo");
  EXPECT_EQ(attr_at(1, 4), 0x09);
  EXPECT_EQ(attr_at(2, 4), 0x09);
  EXPECT_EQ(TCOLOR, DEFAULT_FORE);
}

// typed is what is sent by either side, row3 and row4 are the screen rows afterwards, and row3 is
// compared with trailing spaces trimmed.
struct Wrap {
  const char* name;
  std::string typed;
  std::string echoed;  // what the caller receives for it
  std::string row3, row4;
};

TEST_F(ChatTest, WordsWrapAtColumn76OnBothScreensFromEitherSide) {
  const std::string rub = "\b \b";
  // In the first case, the space and abcde fill columns 70 to 75, so the f is the word's sixth
  // letter. The five letters are rubbed out with backspace, space, backspace, and the whole word
  // goes to the next line. In the second case, the 76th y has no space before it to wrap at, so
  // only a new line is started.
  const std::vector<Wrap> cases = {
      {"a word reaching column 76 moves to the next line", std::string(69, 'x') + " abcdefgh",
       std::string(69, 'x') + " abcde" + rub + rub + rub + rub + rub + "\r\nabcdefgh",
       std::string(69, 'x'), "abcdefgh"},
      {"no space on the line: a new line, nothing moved", std::string(80, 'y'),
       std::string(75, 'y') + "\r\n" + std::string(5, 'y'), std::string(75, 'y'), "yyyyy"},
      {"a backspace right after a space leaves the word empty",
       std::string(70, 'x') + " \bpqrst",
       std::string(70, 'x') + " " + rub + "pqrst" + rub + rub + rub + rub + "\r\npqrst",
       std::string(70, 'x') + "p", "pqrst"},
  };
  for (bool from_caller : {false, true}) {
    for (const Wrap& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (from_caller ? ", typed by the caller" : ", typed by the sysop"));
      // Each case boots afresh, so the hot keys are set up again after the boot.
      boot_at(12, 0, 0);
      SETUPALTKEYS();
      if (from_caller)
        doorio::caller_sends(c.typed + "\x1b");
      else
        pc::testing::type(c.typed + "\x1b");
      FORCED_CHAT();

      // The sysop's text needs no code because the heading already ends in the sysop's colour.
      std::string colour = from_caller ? TO_CALLER_COLOUR : "";
      EXPECT_EQ(hex(doorio::caller_received()), hex(HEADER + colour + c.echoed + END));
      EXPECT_EQ(trimmed_row(3), c.row3);
      EXPECT_EQ(screen_row(4).substr(0, c.row4.size()), c.row4);
      EXPECT_EQ(attr_at(1, 4), from_caller ? 0x0E : 0x09);
    }
  }
}

TEST_F(ChatTest, AChatInsideAChatEndsWithItsOwnEsc) {
  pc::testing::type("a");
  pc::testing::type_scan(ALT_C);
  // Typed at a person's pace: each ESC stands alone.
  uint64_t t = pc::milliseconds();
  // Keys 200 ms apart: a, then the inner chat's b and ESC, then c in the outer chat and the ESC
  // that ends it.
  for (char key : std::string("b\x1b" "c\x1b" "z")) pc::testing::type_at(t += 200, std::string(1, key));
  FORCED_CHAT();

  // The inner chat sends its own heading and END inside the outer chat's text.
  const std::string inner = HEADER + "b" + END;
  EXPECT_EQ(hex(doorio::caller_received()), hex(HEADER + "a" + inner + "c" + END));
  char next = 0;
  SREAD_CHAR(next);
  EXPECT_EQ(next, 'z') << "a key after the second ESC belongs to the door again";
}

TEST_F(ChatTest, ChatOnALocalLogonSendsNothing) {
  // On a local logon the caller receives nothing, but the sysop's text still appears on screen in
  // light blue.
  LOCAL = true;
  pc::testing::type("hello\x1b");
  FORCED_CHAT();
  EXPECT_EQ(doorio::caller_received(), "");
  EXPECT_EQ(screen_row(3).substr(0, 5), "hello");
  EXPECT_EQ(attr_at(1, 3), 0x09);
}

}  // namespace
