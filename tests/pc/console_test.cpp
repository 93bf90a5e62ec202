// The console unit over screen memory: window, cursor moves, wrap, scroll,
// colours, control characters and the text modes.
#include <gtest/gtest.h>

#include "pc/crt.h"
#include "pc/testing/machine.h"
#include "pc/video.h"

using namespace pc;
using pc::testing::attr_at;
using pc::testing::screen_row;

namespace {

// Each test starts on a freshly booted virtual machine, so the screen is blank and the window,
// cursor and colours are at their defaults; the expectations below rely on the cursor starting at
// (1,1) and the attribute starting at 0x07.
class Console : public ::testing::Test {
 protected:
  void SetUp() override { pc::testing::boot_virtual(); }
};

// Drops trailing spaces so that a row compares by its text alone. On an all-space row,
// find_last_not_of returns npos, npos + 1 wraps to 0, and the whole string is erased.
std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

TEST_F(Console, WritesAtTheCursorWithTheTextAttribute) {
  gotoxy(10, 3);
  textcolor(14);
  textbackground(1);
  write("Hi");
  EXPECT_EQ(screen_row(3).substr(9, 2), "Hi");
  // The background 1 goes in the high nibble and the foreground 14 (0xE) in the low nibble, giving
  // 0x1E. The cell just after the text keeps the default 0x07, so only the written cells take the
  // new attribute.
  EXPECT_EQ(attr_at(10, 3), 0x1E);
  EXPECT_EQ(attr_at(12, 3), 0x07);
  // The cursor moves one column per character, so 10 + 2 = 12.
  EXPECT_EQ(wherex(), 12);
  EXPECT_EQ(wherey(), 3);
}

TEST_F(Console, ColourSixteenAndAboveBlinksAndBackgroundIsTakenModEight) {
  textcolor(31);
  // 31 is 16 + 15, so the result is foreground 0x0F plus the blink bit 0x80, which is 0x8F.
  EXPECT_EQ(text_attr(), 0x8F);
  textbackground(12);  // 12 mod 8 = 4
  // Background 4 lands in bits 4–6: 0x80 | 0x40 | 0x0F = 0xCF.
  EXPECT_EQ(text_attr(), 0xCF);
  textcolor(2);  // a colour below 16 drops the blink bit
  EXPECT_EQ(text_attr(), 0x42);
}

TEST_F(Console, ControlCharacters) {
  write("abc\b\bX");
  // The two backspaces move the cursor back from column 4 to column 2 without erasing anything, so
  // the X overwrites the b.
  EXPECT_EQ(trimmed(screen_row(1)), "aXc");
  write("\rZ");
  EXPECT_EQ(trimmed(screen_row(1)), "ZXc");
  write("\nq");  // line feed keeps the column
  // After "\rZ" the cursor stands at column 2, so the q lands in column 2 of row 2 and column 1
  // stays blank.
  EXPECT_EQ(trimmed(screen_row(2)), " q");
  gotoxy(1, 5);
  write("\b");  // at the window's left edge backspace stays put
  EXPECT_EQ(wherex(), 1);
  write("\a");
  // The bell is counted rather than printed, so the cursor does not move.
  EXPECT_EQ(pc::testing::bells(), 1u);
  EXPECT_EQ(wherex(), 1);
}

TEST_F(Console, WindowClipsMovesWrapsAndScrollsInsideItself) {
  // Fills the whole screen with dots so that any cell the window touches outside itself would
  // show.
  for (int r = 1; r <= 25; ++r) {
    gotoxy(1, r);
    write(std::string(80, '.'));
  }
  window(11, 5, 20, 7);  // 10 columns, 3 rows
  // window() puts the cursor at the window's own (1,1); from here on, coordinates are relative to
  // the window.
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  gotoxy(11, 1);  // outside: ignored
  // Row 4 lies outside a window of 3 rows, so this move is refused just like the one before.
  gotoxy(1, 4);
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  clrscr();
  write("0123456789ABC");  // wraps after ten
  EXPECT_EQ(screen_row(5).substr(10, 10), "0123456789");
  // screen_row uses whole-screen rows and 0-based columns: window row 1 is screen row 5, and
  // window columns 1–10 are indices 10–19. clrscr filled the window with spaces.
  EXPECT_EQ(screen_row(6).substr(10, 10), "ABC       ");
  writeln();
  writeln("row3");
  writeln("row4");  // two lines past the bottom: the window scrolls twice
  // Trace: writeln ends row 2 and "row3" goes on row 3. Its newline scrolls the window, so row3
  // moves to window row 2; "row4" then scrolls it again, leaving row3 on screen row 5 and row4 on
  // screen row 6.
  EXPECT_EQ(screen_row(5).substr(10, 10), "row3      ");
  EXPECT_EQ(screen_row(6).substr(10, 10), "row4      ");
  EXPECT_EQ(screen_row(7).substr(10, 10), "          ");
  // The dots above, below and on both sides survive, so scrolling moves only the cells inside the
  // window.
  EXPECT_EQ(screen_row(4), std::string(80, '.'));
  EXPECT_EQ(screen_row(8), std::string(80, '.'));
  EXPECT_EQ(screen_row(6).substr(0, 10), std::string(10, '.'));
  EXPECT_EQ(screen_row(6).substr(20), std::string(60, '.'));
  EXPECT_EQ(wherey(), 3);
  EXPECT_EQ(wherex(), 1);
}

TEST_F(Console, InvalidWindowIsIgnored) {
  window(5, 5, 10, 10);
  // Each rectangle is rejected, for these reasons in turn: a left edge of 0, a right edge before
  // the left, 81 columns, and 26 rows. The earlier window 5..10 stays in force.
  for (auto [x1, y1, x2, y2] : std::vector<std::array<int, 4>>{{0, 1, 10, 10}, {5, 5, 4, 10}, {1, 1, 81, 25}, {1, 1, 80, 26}}) {
    window(x1, y1, x2, y2);
    EXPECT_EQ(window_left(), 5);
    EXPECT_EQ(window_bottom(), 10);
  }
}

TEST_F(Console, ClearToEndOfLineUsesTheBackground) {
  write("hello world");
  gotoxy(6, 1);
  textbackground(4);
  // Clears from the cursor to the window's right edge with spaces in the current attribute:
  // background 4 with the default foreground 7 gives 0x47. The cursor stays at column 6.
  clreol();
  EXPECT_EQ(trimmed(screen_row(1)), "hello");
  EXPECT_EQ(attr_at(6, 1), 0x47);
  EXPECT_EQ(attr_at(80, 1), 0x47);
  EXPECT_EQ(attr_at(5, 1), 0x07);
  EXPECT_EQ(wherex(), 6);
}

TEST_F(Console, WritingTheBottomRightCellScrollsTheScreen) {
  gotoxy(1, 1);
  write("top");
  gotoxy(80, 25);
  // The cursor goes past the last cell, so the whole screen scrolls up one line: "top" leaves row
  // 1 and the x ends up on row 24, column 80.
  write("x");
  EXPECT_EQ(trimmed(screen_row(1)), "");
  EXPECT_EQ(screen_row(24).back(), 'x');
  EXPECT_EQ(wherey(), 25);
}

TEST(TextModes, TallModeGivesFiftyRowsOnVgaAndFortyThreeOnEga) {
  struct Case {
    Adapter adapter;
    int rows;
  } cases[] = {{Adapter::VGA_COLOR, 50}, {Adapter::EGA_COLOR, 43}, {Adapter::CGA, 25}};
  for (const Case& c : cases) {
    pc::testing::VirtualOptions options;
    options.adapter = c.adapter;
    pc::testing::boot_virtual(options);
    set_text_mode(CO80 + FONT8X8);
    EXPECT_EQ(screen_rows(), c.rows);
    EXPECT_EQ(window_bottom(), c.rows);
    // Each cell takes two bytes, a character and an attribute: on VGA that is 80 * 50 * 2 = 8000.
    EXPECT_EQ(screen_bytes(), std::size_t(80 * c.rows * 2));
    gotoxy(1, c.rows);
    write("last");
    EXPECT_EQ(trimmed(screen_row(c.rows)), "last");
    // Going back to CO80 restores 25 rows and leaves row 25 empty, even though "last" was written
    // on row 25 in every case.
    set_text_mode(CO80);
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_EQ(text_mode(), CO80);
    EXPECT_EQ(trimmed(screen_row(25)), "");
  }
}

}  // namespace
