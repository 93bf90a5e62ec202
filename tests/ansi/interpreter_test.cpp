// The local ANSI interpreter, checked on screen memory.
#include <gtest/gtest.h>

#include <string>

#include "ansi/hwansi.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

namespace {

using hwansi::ANSI_WRITE_STR;

// Attribute byte with the background in the high nibble and the foreground in the low, so ATTR(12,
// 0) is 0x0C.
constexpr uint8_t ATTR(int fore, int back) { return uint8_t(back << 4 | fore); }

class Interpreter : public ::testing::Test {
 protected:
  // Each test starts on a freshly booted machine in grey on black, cleared, with the cursor at
  // 1,1; the clear also wipes the notice hwansi::startup prints.
  void SetUp() override {
    pc::testing::boot_virtual();
    hwansi::startup();
    pc::textcolor(7);
    pc::textbackground(0);
    pc::clrscr();
  }
  // The attribute a character written now would get.
  uint8_t attr_of_next() {
    // Writes '#' at the cursor to read its attribute, so the cursor moves one column and the glyph
    // stays on screen.
    int x = pc::wherex(), y = pc::wherey();
    pc::write('#');
    return pc::testing::attr_at(x, y);
  }
  std::string row(int y) { return pc::testing::screen_row(y); }
};

TEST_F(Interpreter, StartupShowsTheNotice) {
  // Boots again so SetUp's clear has not removed the notice.
  pc::testing::boot_virtual();
  hwansi::startup();
  const std::string notice = " ANSI-BBS driver routines installed.";
  EXPECT_EQ(row(1).substr(0, notice.size() + 1), notice + " ");
  EXPECT_NE(row(2).find_first_not_of(' '), std::string::npos);
  EXPECT_NE(row(3).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(pc::wherey(), 4);
}

TEST_F(Interpreter, SequenceSplitOverThreeCallsActsAsOne) {
  ANSI_WRITE_STR("\x1b");
  ANSI_WRITE_STR("[1;3");
  ANSI_WRITE_STR("1mX");
  // Bold plus red 4 gives 12, so a partial sequence survives from one call to the next.
  EXPECT_EQ(pc::testing::attr_at(1, 1), ATTR(12, 0));
  EXPECT_EQ(row(1).substr(0, 2), "X ");
  EXPECT_FALSE(hwansi::ESCAPE);

  SetUp();
  ANSI_WRITE_STR("\x1b[1;31mX");
  EXPECT_EQ(pc::testing::attr_at(1, 1), ATTR(12, 0));
}

TEST_F(Interpreter, EscWithoutBracketShowsItsGlyphAndDropsTheNextCharacter) {
  ANSI_WRITE_STR("a\x1bxb");
  // The ESC glyph itself is shown and 'x' is swallowed, so 'b' lands in column 3.
  EXPECT_EQ(row(1).substr(0, 4), std::string("a\x1b" "b ", 4));
  EXPECT_FALSE(hwansi::ESCAPE);
}

TEST_F(Interpreter, EscWithoutBracketDropsBoldAndBlink) {
  ANSI_WRITE_STR("\x1b[1;5m\x1bq\x1b[32m");
  // Plain green 2, with neither the bright bit 8 nor the blink bit 0x80.
  EXPECT_EQ(attr_of_next(), ATTR(2, 0));
}

struct Move {
  const char* seq;
  int x0, y0, x, y;
};

TEST_F(Interpreter, CursorMovesStopAtTheScreenEdges) {
  // A move that would leave the screen is not made at all rather than stopped at the edge: 78 + 5
  // passes 80, so the cursor stays at 78.
  const Move cases[] = {
      {"\x1b[5C", 78, 5, 78, 5},   // would pass column 80: not made
      {"\x1b[2C", 78, 5, 80, 5},
      {"\x1b[C", 10, 5, 11, 5},
      {"\x1b[12C", 10, 5, 22, 5},
      {"\x1b[123C", 10, 5, 22, 5},  // two digits at most
      {"\x1b[3D", 4, 5, 1, 5},
      {"\x1b[4D", 4, 5, 4, 5},
      {"\x1b[2A", 10, 3, 10, 1},
      {"\x1b[3A", 10, 3, 10, 3},
      {"\x1b[B", 10, 24, 10, 25},
      {"\x1b[2B", 10, 24, 10, 24},
      {"\x1b[;7A", 10, 3, 10, 2},   // no digit right after "[": one row
  };
  for (const Move& c : cases) {
    pc::gotoxy(c.x0, c.y0);
    ANSI_WRITE_STR(c.seq);
    EXPECT_EQ(pc::wherex(), c.x) << c.seq + 1;
    EXPECT_EQ(pc::wherey(), c.y) << c.seq + 1;
  }
}

TEST_F(Interpreter, DownMovesUseTheTallScreensRows) {
  pc::set_text_mode(pc::CO80 + pc::FONT8X8);
  ASSERT_EQ(pc::screen_rows(), 50);
  pc::gotoxy(1, 25);
  // From row 25, twenty down reaches 45; six more would be 51, past the 50 rows, so the cursor
  // stays.
  ANSI_WRITE_STR("\x1b[20B");
  EXPECT_EQ(pc::wherey(), 45);
  ANSI_WRITE_STR("\x1b[6B");
  EXPECT_EQ(pc::wherey(), 45);
}

TEST_F(Interpreter, CursorPositioning) {
  // The row comes first and the column second, and either one defaults to 1 when left out.
  const Move cases[] = {
      {"\x1b[10;20H", 40, 12, 20, 10},
      {"\x1b[H", 40, 12, 1, 1},
      {"\x1b[;5H", 40, 12, 5, 1},
      {"\x1b[7H", 40, 12, 1, 7},
      {"\x1b[7;H", 40, 12, 1, 7},
      {"\x1b[3;4f", 40, 12, 4, 3},
      {"\x1b[3x9H", 40, 12, 9, 3},     // any separator
      {"\x1b[30;5H", 40, 12, 40, 12},  // below the screen: ignored
  };
  for (const Move& c : cases) {
    pc::gotoxy(c.x0, c.y0);
    ANSI_WRITE_STR(c.seq);
    EXPECT_EQ(pc::wherex(), c.x) << c.seq + 1;
    EXPECT_EQ(pc::wherey(), c.y) << c.seq + 1;
  }
}

TEST_F(Interpreter, SaveAndRestoreCursor) {
  pc::gotoxy(12, 7);
  ANSI_WRITE_STR("\x1b[s");
  ANSI_WRITE_STR("some text\r\nmore\x1b[20;3H");
  ANSI_WRITE_STR("\x1b[u");
  EXPECT_EQ(pc::wherex(), 12);
  EXPECT_EQ(pc::wherey(), 7);
}

TEST_F(Interpreter, ClearingTheScreenAndTheLine) {
  ANSI_WRITE_STR("first\r\nsecond");
  ANSI_WRITE_STR("\x1b[2J");
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(row(2), std::string(80, ' '));
  EXPECT_EQ(pc::wherex(), 1);

  // After 'abcdef' the cursor is at column 7. Four left reaches 3, and K blanks from there to the
  // line's end.
  ANSI_WRITE_STR("abcdef\x1b[4D\x1b[K");
  EXPECT_EQ(row(1).substr(0, 6), "ab    ");

  ANSI_WRITE_STR("again\x0c");
  EXPECT_EQ(row(1), std::string(80, ' '));
}

TEST_F(Interpreter, TabsStopAtMultiplesOfEight) {
  // A tab from column 1 lands on 8. A second one goes on to 16, where X is written, which leaves
  // the cursor at 17.
  ANSI_WRITE_STR("\t");
  EXPECT_EQ(pc::wherex(), 8);
  EXPECT_EQ(row(1).substr(0, 8), "        ");
  ANSI_WRITE_STR("\tX");
  EXPECT_EQ(pc::wherex(), 17);
  EXPECT_EQ(row(1).substr(14, 2), " X");
  pc::gotoxy(3, 2);
  ANSI_WRITE_STR("\tY");
  EXPECT_EQ(row(2).substr(6, 2), " Y");
}

TEST_F(Interpreter, TabInANarrowWindowEnds) {
  pc::window(1, 1, 5, 3);
  ANSI_WRITE_STR("\t");  // no column of this window is a multiple of 8
  // Checks only that the tab ends inside the window instead of hunting for a stop it cannot find.
  EXPECT_LE(pc::wherex(), 5);
}

struct Colour {
  const char* seq;
  uint8_t attr;
};

TEST_F(Interpreter, ColoursFollowTheParameterOrder) {
  // PC colour numbers differ from ANSI order: 31 red is 4, 33 is 6, 34 blue is 1 and 36 cyan is 3.
  // Bold adds 8 and blink sets 0x80, but only for colours met after them.
  const Colour cases[] = {
      {"\x1b[1;33m", ATTR(14, 0)},
      {"\x1b[33;1m", ATTR(6, 0)},  // the colour is looked up when it is met
      {"\x1b[0;44m", ATTR(7, 1)},
      {"\x1b[0m", ATTR(7, 0)},
      {"\x1b[32m", ATTR(2, 0)},
      {"\x1b[0;1;36;41m", ATTR(11, 4)},
      {"\x1b[5;31m", 0x80 | ATTR(4, 0)},
      {"\x1b[0;1;5;34m", 0x80 | ATTR(9, 0)},
      {"\x1b[47m", ATTR(7, 7)},
      {"\x1b[0;35;5m", ATTR(5, 0)},  // blink after the colour: not yet
      {"\x1b[38;48;99m", ATTR(15, 0)},  // nothing known: brightens the current colour
  };
  for (const Colour& c : cases) {
    // Gives each case a fresh screen and interpreter, then ESC[0m, so no bold or blink carries
    // over from the case before.
    SetUp();
    ANSI_WRITE_STR("\x1b[0m");
    ANSI_WRITE_STR(c.seq);
    EXPECT_EQ(attr_of_next(), c.attr) << c.seq + 1;
  }
}

TEST_F(Interpreter, BoldAloneBrightensAndPersists) {
  ANSI_WRITE_STR("\x1b[0;34m\x1b[1m");
  EXPECT_EQ(attr_of_next(), ATTR(9, 0));
  ANSI_WRITE_STR("\x1b[32m");  // bold is still on
  // The separate 1m stays on, so the later green is brightened from 2 to 10 until a 0 clears it.
  EXPECT_EQ(attr_of_next(), ATTR(10, 0));
  ANSI_WRITE_STR("\x1b[0;32m");
  EXPECT_EQ(attr_of_next(), ATTR(2, 0));
}

TEST_F(Interpreter, ParameterTwoOfAColourSequenceClears) {
  ANSI_WRITE_STR("text\x1b[2;31m");
  // The 2 blanks the screen as ESC[2J does, and the 31 after it still sets red.
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(attr_of_next(), ATTR(4, 0));
}

TEST_F(Interpreter, CarriageReturnAbandonsASequence) {
  ANSI_WRITE_STR("\x1b[1;3\r1mZ");
  // The CR ends the sequence unfinished, so its tail prints as text in the default grey 7.
  EXPECT_EQ(row(1).substr(0, 3), "1mZ");
  EXPECT_EQ(pc::testing::attr_at(1, 1), ATTR(7, 0));
}

TEST_F(Interpreter, AnotherEscRestartsTheSequence) {
  ANSI_WRITE_STR("\x1b[1;4\x1b[31mQ");
  EXPECT_EQ(row(1).substr(0, 2), "Q ");
  // The second ESC throws away '1;4', so there is no bold: plain red 4.
  EXPECT_EQ(pc::testing::attr_at(1, 1), ATTR(4, 0));
}

TEST_F(Interpreter, OverlongSequenceKeepsItsFirst255Characters) {
  std::string seq = "\x1b[" + std::string(400, ';') + "5m";
  ANSI_WRITE_STR(seq);
  // The interpreter leaves escape mode with an empty buffer, so the text that follows is shown
  // normally.
  EXPECT_FALSE(hwansi::ESCAPE);
  EXPECT_TRUE(hwansi::ANSI_STRING.empty());
  EXPECT_FALSE(hwansi::BLINK);  // the "5" was beyond what is kept
  ANSI_WRITE_STR("ok");
  EXPECT_EQ(row(1).substr(0, 3), "ok ");
}

TEST_F(Interpreter, MusicStringPlaysAndShowsNothing) {
  ANSI_WRITE_STR("\x1b[MT60 L8 A\x0e");  // a note letter inside does not end it
  ASSERT_EQ(pc::testing::tones().size(), 1u);
  // A at T60 L8 is 1760 Hz sounding 437 ms; SO ends the music string, and nothing is drawn or
  // moved.
  EXPECT_EQ(pc::testing::tones()[0].hz, 1760u);
  EXPECT_EQ(pc::testing::tones()[0].off_ms - pc::testing::tones()[0].on_ms, 437u);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(pc::wherex(), 1);

  // Split over calls, one character at a time, as the file display sends it.
  for (char c : std::string("\x1b[MCDE\x0eok")) ANSI_WRITE_STR(std::string(1, c));
  // C, D and E add three tones, and the 'ok' after SO prints as text.
  ASSERT_EQ(pc::testing::tones().size(), 4u);
  EXPECT_EQ(pc::testing::tones()[1].hz, 1048u);
  EXPECT_EQ(row(1).substr(0, 3), "ok ");
}

}  // namespace
