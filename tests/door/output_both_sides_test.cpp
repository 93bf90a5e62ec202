// Output to both sides: the exact bytes the caller receives, what the local
// console shows, and the switches that keep either side out.
#include <functional>
#include <string>

#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "output_line.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

using namespace hingewrk;
using doorio::caller_received;
using doorio::hex;

namespace {

// One output call paired with the exact bytes a remote caller must receive from it.
struct Sent {
  const char* name;
  std::function<void()> call;
  std::string bytes;
};

// Built once as a function-local static and shared by two tests. Foregrounds 8 to 15 send the bold
// attribute 1, and from 16 up the colour is taken 16 lower with a blink sequence after it: 31
// gives 15 plus blink, 20 gives 4 plus blink. Backgrounds 8 to 15 send the same code as 0 to 7 (8
// as 0, 12 as 4, 15 as 7), and 16 still yields 40.
const std::vector<Sent>& sent_cases() {
  static const std::vector<Sent> cases = {
      {"SET_FOREGROUND(14)", [] { SET_FOREGROUND(14); }, "\x1b[1;33m"},
      {"SET_FOREGROUND(0)", [] { SET_FOREGROUND(0); }, "\x1b[0;30m"},
      {"SET_FOREGROUND(7)", [] { SET_FOREGROUND(7); }, "\x1b[0;37m"},
      {"SET_FOREGROUND(8)", [] { SET_FOREGROUND(8); }, "\x1b[1;30m"},
      {"SET_FOREGROUND(31) blinks", [] { SET_FOREGROUND(31); }, "\x1b[1;37m\x1b[5m"},
      {"SET_FOREGROUND(20) blinks", [] { SET_FOREGROUND(20); }, "\x1b[0;31m\x1b[5m"},
      {"SET_BACKGROUND(1)", [] { SET_BACKGROUND(1); }, "\x1b[44m"},
      {"SET_BACKGROUND(8)", [] { SET_BACKGROUND(8); }, "\x1b[40m"},
      {"SET_BACKGROUND(12)", [] { SET_BACKGROUND(12); }, "\x1b[41m"},
      {"SET_BACKGROUND(15)", [] { SET_BACKGROUND(15); }, "\x1b[47m"},
      {"SET_BACKGROUND(16) stays in the table", [] { SET_BACKGROUND(16); }, "\x1b[40m"},
      {"SGOTO_XY(10, 5)", [] { SGOTO_XY(10, 5); }, "\x1b[5;10f"},
      {"SGOTO_XY(1, 1)", [] { SGOTO_XY(1, 1); }, "\x1b[1;1f"},
      {"SCLRSCR", [] { SCLRSCR(); }, "\f"},
      {"SWRITE", [] { SWRITE("Hello"); }, "Hello"},
      {"SWRITE empty", [] { SWRITE(""); }, ""},
      {"SWRITE keeps bells", [] { SWRITE("a\ab"); }, "a\ab"},
      {"SWRITELN", [] { SWRITELN("Hi"); }, "Hi\r\n"},
      {"SWRITELN empty", [] { SWRITELN(""); }, "\r\n"},
      {"SENDTEXT", [] { SENDTEXT("\x1b[2J"); }, "\x1b[2J"},
      {"CHAROUT", [] { CHAROUT('\0'); }, std::string(1, '\0')},
  };
  return cases;
}

class OutputTest : public doorio::DoorTest {};

TEST_F(OutputTest, CallerGetsTheExactBytes) {
  // caller_received empties the line each time, so each case is compared only against its own
  // bytes.
  for (const Sent& c : sent_cases()) {
    c.call();
    EXPECT_EQ(hex(caller_received()), hex(c.bytes)) << c.name;
  }
}

// SGOTO_XY takes the column first, but the sequence names the row first: (10, 5) is sent as
// "5;10f".
TEST_F(OutputTest, TheExamplesByteForByte) {
  SET_FOREGROUND(14);
  EXPECT_EQ(hex(caller_received()), "1B 5B 31 3B 33 33 6D");
  SGOTO_XY(10, 5);
  EXPECT_EQ(hex(caller_received()), "1B 5B 35 3B 31 30 66");
}

// For a local caller nothing reaches the line, yet the console still clears, colours and moves the
// cursor.
TEST_F(OutputTest, LocalCallerIsSentNothingButTheConsoleStillChanges) {
  LOCAL = true;
  for (const Sent& c : sent_cases()) {
    if (std::string(c.name).starts_with("SENDTEXT") || std::string(c.name).starts_with("CHAROUT")) continue;
    c.call();
    EXPECT_EQ(hex(caller_received()), "") << c.name;
  }
  SCLRSCR();
  SET_FOREGROUND(14);
  SET_BACKGROUND(1);
  SGOTO_XY(10, 5);
  SWRITE("X");
  // Column 10 is index 9 of the row string.
  EXPECT_EQ(pc::testing::screen_row(5).substr(9, 1), "X");
  // 0x1E is background 1 in the high nibble and foreground 14 (0x0E) in the low nibble.
  EXPECT_EQ(pc::testing::attr_at(10, 5), 0x1E);
  EXPECT_EQ(caller_received(), "");
}

TEST_F(OutputTest, ColourAndCursorReachTheConsole) {
  SET_FOREGROUND(14);
  SET_BACKGROUND(1);
  SGOTO_XY(10, 5);
  SWRITE("Z");
  EXPECT_EQ(pc::testing::screen_row(5).substr(9, 1), "Z");
  EXPECT_EQ(pc::testing::attr_at(10, 5), 0x1E);
  EXPECT_EQ(TCOLOR, 14);
  EXPECT_EQ(BCOLOR, 1);
  EXPECT_EQ(CURRENT_FOREGROUND, 14);
  EXPECT_EQ(CURRENT_BACKGROUND, 1);
  EXPECT_EQ(LASTSETFORE, 14);
}

TEST_F(OutputTest, BlinkingForegroundShowsTheSameOnTheConsole) {
  SET_FOREGROUND(31);
  SWRITE("B");
  // 31 is 16 + 15, so the console shows colour 15 with the blink bit 0x80 set: 0x80 + 0x0F = 0x8F.
  EXPECT_EQ(pc::testing::attr_at(1, 1), 0x8F);
  EXPECT_EQ(hex(caller_received()), hex("\x1b[1;37m\x1b[5mB"));
}

// With COLOR_CHG off, the colour calls send nothing and leave the console attribute, TCOLOR,
// BCOLOR and LASTSETFORE at their values from boot_at.
TEST_F(OutputTest, NoColourCallerChangesNothingOnEitherSide) {
  COLOR_CHG = false;
  uint8_t before = pc::text_attr();
  SET_FOREGROUND(14);
  SET_BACKGROUND(1);
  EXPECT_EQ(caller_received(), "");
  EXPECT_EQ(pc::text_attr(), before);
  EXPECT_EQ(TCOLOR, 7);
  EXPECT_EQ(BCOLOR, 0);
  EXPECT_EQ(LASTSETFORE, 99);
  // The cursor still moves for such a caller.
  SGOTO_XY(3, 2);
  EXPECT_EQ(hex(caller_received()), hex("\x1b[2;3f"));
}

// With LOCALCOL off, the caller still gets both sequences and the colour variables still change,
// but the console attribute stays as it was.
TEST_F(OutputTest, NoLocalColourColoursOnlyTheCaller) {
  LOCALCOL = false;
  uint8_t before = pc::text_attr();
  SET_FOREGROUND(14);
  SET_BACKGROUND(4);
  EXPECT_EQ(hex(caller_received()), hex("\x1b[1;33m\x1b[41m"));
  EXPECT_EQ(pc::text_attr(), before);
  EXPECT_EQ(TCOLOR, 14);
  EXPECT_EQ(CURRENT_FOREGROUND, 14);
  EXPECT_EQ(BCOLOR, 4);
}

TEST_F(OutputTest, QuietDropsBellsFromTheLocalCopyOnly) {
  for (bool quiet : {false, true}) {
    // Each pass boots again and discards earlier console output, so the bell count and local text
    // belong to this pass alone.
    boot_at(12, 0);
    QUIET = quiet;
    doorio::local_written();
    SWRITELN("ring\a!");
    EXPECT_EQ(hex(caller_received()), hex("ring\a!\r\n")) << "QUIET " << quiet;
    unsigned bells = pc::testing::bells();
    std::string local = doorio::local_written();
    EXPECT_EQ(local.find('\a') != std::string::npos, !quiet) << "QUIET " << quiet;
    // QUIET takes the bell out of the console copy and silences it there, while the caller still
    // receives the byte 07.
    EXPECT_EQ(bells, quiet ? 0u : 1u) << "QUIET " << quiet;
    EXPECT_NE(local.find("ring"), std::string::npos);
  }
}

// With SETFORECHECK off a repeated colour is sent again; with it on, a colour equal to LASTSETFORE
// is skipped. SCLRSCR resets LASTSETFORE to 99, so the same colour is sent once more after a
// clear.
TEST_F(OutputTest, SetForeCheckSkipsARepeatOnlyWhenOn) {
  SET_FOREGROUND(3);
  SET_FOREGROUND(3);
  EXPECT_EQ(hex(caller_received()), hex("\x1b[0;36m\x1b[0;36m"));
  SETFORECHECK = true;
  SET_FOREGROUND(3);
  EXPECT_EQ(caller_received(), "");
  // A clear forgets the colour, so it is sent again.
  SCLRSCR();
  SET_FOREGROUND(3);
  EXPECT_EQ(hex(caller_received()), hex("\f\x1b[0;36m"));
}

TEST_F(OutputTest, ClearEmptiesTheWindowAndRestartsTheCount) {
  SWRITELN("line one");
  SWRITELN("line two");
  SET_FOREGROUND(2);
  // Two SWRITELN calls advance the count from 1 to 3; the colour change does not count as a line.
  EXPECT_EQ(CURLINENUM, 3);
  SCLRSCR();
  EXPECT_EQ(pc::testing::screen_row(1), std::string(80, ' '));
  EXPECT_EQ(pc::wherex(), 1);
  EXPECT_EQ(pc::wherey(), 1);
  EXPECT_EQ(CURLINENUM, 1);
  EXPECT_EQ(LASTSETFORE, 99);
}

TEST_F(OutputTest, LineEndsOnTheConsole) {
  SWRITE("ab");
  SWRITELN("cd");
  // An empty SWRITELN still ends a line, leaving row 2 blank and putting "e" on row 3.
  SWRITELN("");
  SWRITE("e");
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 4), "abcd");
  EXPECT_EQ(pc::testing::screen_row(2), std::string(80, ' '));
  EXPECT_EQ(pc::testing::screen_row(3).substr(0, 1), "e");
}

TEST_F(OutputTest, LongTextIsCutTo255) {
  std::string text(300, 'x');
  SWRITE(text);
  // A 300-character write reaches the caller as its first 255 bytes only.
  EXPECT_EQ(caller_received().size(), 255u);
}

TEST_F(OutputTest, AnsiTextIsInterpretedLocallyAndPassedThrough) {
  // With ANSION set, an escape sequence split across two writes is still sent through whole and
  // acted on locally: only "Y" shows on the console, in colour 14.
  ANSION = true;
  SWRITE("\x1b[1;33");  // a sequence split over two writes
  SWRITE("mY");
  EXPECT_EQ(hex(caller_received()), hex("\x1b[1;33mY"));
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 2), "Y ");
  EXPECT_EQ(pc::testing::attr_at(1, 1) & 0x0F, 14);
}

// With the pause on, the 23rd line after a clear is followed by "<More>";
// the caller's key is taken and the prompt backed over.
TEST_F(OutputTest, MorePauseComesAfterThe23rdLine) {
  MORECHK = true;
  SCLRSCR();
  // Discards the clear's form feed; the key typed now lies waiting until the pause reads it.
  caller_received();
  pc::testing::type("k");
  for (int i = 1; i <= 22; ++i) SWRITELN("line");
  EXPECT_EQ(caller_received().find("<More>"), std::string::npos);
  EXPECT_TRUE(pc::keypressed()) << "no key was read before the 23rd line";
  SWRITELN("line 23");
  // The prompt is followed by six backspaces, one for each character of "<More>".
  EXPECT_EQ(hex(caller_received()), hex("line 23\r\n<More>\b\b\b\b\b\b"));
  EXPECT_FALSE(pc::keypressed()) << "the pause took the key";
  EXPECT_EQ(CURLINENUM, 1);
  // The local prompt is blanked and the cursor stands where it began.
  int row = pc::wherey();
  EXPECT_EQ(pc::wherex(), 1);
  EXPECT_EQ(pc::testing::screen_row(row).substr(0, 6), "      ");
}

TEST_F(OutputTest, NoPauseWhenItIsOff) {
  MORECHK = false;
  for (int i = 1; i <= 50; ++i) SWRITELN("line");
  EXPECT_EQ(caller_received().find("<More>"), std::string::npos);
  // The count wraps every 23 lines; 50 lines leave 50 % 23 = 4 and the count at 5.
  EXPECT_EQ(CURLINENUM, 50 % 23 + 1);
}

// Reading a key sets CURLINENUM back to 1, even after 20 lines.
TEST_F(OutputTest, AKeyReadRestartsTheLineCount) {
  for (int i = 1; i <= 20; ++i) SWRITELN("line");
  pc::testing::type("x");
  char ch = 0;
  SREAD_CHAR(ch);
  EXPECT_EQ(ch, 'x');
  EXPECT_EQ(CURLINENUM, 1);
}

}  // namespace
