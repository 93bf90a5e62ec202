// The screen and system utilities, run against the machine's video BIOS.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "pc/crt.h"
#include "pc/testing/machine.h"
#include "pc/video.h"
#include "tests/support/support.h"
#include "util/hwutil.h"

using namespace hwutil;

namespace {

// Boots a fresh virtual machine with the chosen adapter and restarts the utility unit, so each
// test begins from the unit's startup state.
void boot(pc::Adapter adapter = pc::Adapter::VGA_COLOR) {
  pc::testing::VirtualOptions options;
  options.adapter = adapter;
  pc::testing::boot_virtual(options);
  startup();
}

TEST(Hwutil, Hex) {
  EXPECT_EQ(HEX(0), "00");
  EXPECT_EQ(HEX(10), "0A");
  EXPECT_EQ(HEX(171), "AB");
  EXPECT_EQ(HEX(255), "FF");
}

// Each digit run becomes upper-case hex with a trailing h, and gets a leading 0 when it would
// start with a letter (255 gives 0FFh, 10 gives 0Ah). Runs already followed by h or H, and values
// of 2000000000 and above, stay as written.
TEST(Hwutil, HexFilter) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"255", "0FFh"},
      {"16", "10h"},
      {"10", "0Ah"},
      {"0", "0h"},
      {"Time left: 45", "Time left: 2Dh"},
      {"100 Hz", "64h Hz"},
      {"12h", "12h"},
      {"3rd", "3hrd"},
      {"2000000000", "2000000000"},
      {"1999999999", "773593FFh"},
      {"no digits here", "no digits here"},
      {"", ""},
      {"99999999999999999999 left", "99999999999999999999 left"},
      {"a1 b2h c3", "a1h b2h c3h"},
      {"7\r\n8", "7h\r\n8h"},
      {"4294967295x", "4294967295x"},
      {"x12 HOURS", "x0Ch HOURS"},
      {"12HOURS", "12HOURS"},
  };
  for (const Case& c : cases) {
    util::Str<255> s = c.before;
    HEXFILT(s);
    EXPECT_EQ(s.view(), c.after) << '"' << c.before << '"';
  }
}

TEST(Hwutil, HexFilterCutsTo255) {
  util::Str<255> s;
  for (int i = 0; i < 85; ++i) s += "10 ";  // 255 characters, each number grows by a character
  HEXFILT(s);
  // 85 numbers growing from three to four characters would make 340; the result is cut at 255 and
  // the front keeps its converted form.
  EXPECT_EQ(s.length(), 255u);
  EXPECT_EQ(s.view().substr(0, 8), "0Ah 0Ah ");
}

TEST(Hwutil, VaUsesTheFilterOnlyWhenHexIsOn) {
  boot();
  EXPECT_EQ(VA(-32768), "-32768");
  EXPECT_EQ(VA(45), "45");
  HEXON = true;
  EXPECT_EQ(VA(45), "2Dh");
  // The minus sign is kept and only the digits are converted.
  EXPECT_EQ(VA(-1), "-1h");
  // Starting the unit again turns HEXON off, as the next check expects, so the flag does not carry
  // into later tests.
  startup();
  EXPECT_FALSE(HEXON);
}

TEST(Hwutil, StuUpcasesOnlyAToZ) {
  EXPECT_EQ(STU("john q. public-99"), "JOHN Q. PUBLIC-99");
  // Bytes above 127, the CP437 letters among them, are left as they are.
  EXPECT_EQ(STU("\x81\x82\xA4z{"), "\x81\x82\xA4Z{");
}

TEST(Hwutil, Exist) {
  boot();
  test_support::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  std::filesystem::create_directories(dir / "Sub");
  std::ofstream(dir / "Here.TXT") << "x";
  std::string base = dir.string() + "/";
  EXPECT_TRUE(EXIST(base + "Here.TXT"));
  EXPECT_TRUE(EXIST(base + "HERE.TXT"));  // found without regard to case
  EXPECT_FALSE(EXIST(base + "missing.txt"));
  EXPECT_FALSE(EXIST(base + "Sub"));        // a directory is not a file
  // A backslash path through a directory that does not exist answers false instead of failing.
  EXPECT_FALSE(EXIST(base + "nodir\\x.txt"));
}

TEST(Hwutil, AdapterAnswers) {
  struct Case {
    pc::Adapter adapter;
    bool ega;
    ADAPTERTYPE type;
    uint16_t segment;
    int16_t points;
    uint8_t cursor_start, cursor_end;
  } cases[] = {
      {pc::Adapter::VGA_COLOR, true, EGACOLOR, 0xB800, 16, 14, 15},
      {pc::Adapter::EGA_COLOR, true, EGACOLOR, 0xB800, 14, 12, 13},
      {pc::Adapter::EGA_MONO, true, EGAMONO, 0xB000, 14, 12, 13},
      {pc::Adapter::CGA, false, CGA, 0xB800, 8, 6, 7},
      {pc::Adapter::MDA, false, MDA, 0xB000, 14, 12, 13},
  };
  for (const Case& c : cases) {
    boot(c.adapter);
    SCOPED_TRACE(int(c.type));
    EXPECT_EQ(ISEGA(), c.ega);
    EXPECT_EQ(QUERYADAPTERTYPE(), c.type);
    EXPECT_EQ(SCREENADDRESS(), c.segment);
    EXPECT_EQ(DETERMINEPOINTS(), c.points);
    EXPECT_NE(pc::memory(c.segment, 0), nullptr);
    // Only the adapter's own text segment is mapped in the machine, so the other one gives
    // nullptr.
    EXPECT_EQ(pc::memory(c.segment == 0xB800 ? 0xB000 : 0xB800, 0), nullptr);
    CURSOROFF();
    EXPECT_TRUE(pc::cursor_shape().hidden);
    CURSORON();
    EXPECT_FALSE(pc::cursor_shape().hidden);
    EXPECT_EQ(pc::cursor_shape().start, c.cursor_start);
    EXPECT_EQ(pc::cursor_shape().end, c.cursor_end);
  }
}

TEST(Hwutil, CursorOnInTheTallModeUsesEightLineCells) {
  boot(pc::Adapter::VGA_COLOR);
  pc::set_text_mode(pc::CO80 + pc::FONT8X8);
  CURSORON();
  EXPECT_EQ(pc::cursor_shape().start, 6);
  EXPECT_EQ(pc::cursor_shape().end, 7);
}

TEST(Hwutil, DosVersionAtStartUp) {
  boot();
  // The virtual machine reports DOS 5.0.
  EXPECT_EQ(DOS_MAJOR, 5);
  EXPECT_EQ(DOS_MINOR, 0);
  ASSERT_NE(SCREEN, nullptr);
  SCREENTYPE* first = SCREEN;
  startup();
  EXPECT_EQ(SCREEN, first);  // taken once for the whole run
}

// Writes a character and an attribute derived from position and seed into each cell, so a second
// seed changes the screen's contents.
void scribble(int seed) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      if (y == 25 && x == 80) continue;  // writing there would scroll
      pc::gotoxy(x, y);
      pc::set_text_attr(uint8_t(x * 7 + y * 13 + seed));
      pc::write(char((x * 31 + y * 17 + seed) & 0xFF));
    }
}

TEST(Hwutil, SaveAndRestoreBringBackEveryCellAttributeAndTheCursor) {
  for (pc::Adapter adapter : {pc::Adapter::VGA_COLOR, pc::Adapter::MDA}) {
    boot(adapter);
    scribble(0);
    // 4000 bytes are the 80x25 cells, each a character byte and an attribute byte.
    std::vector<uint8_t> before(pc::memory(SCREENADDRESS(), 0), pc::memory(SCREENADDRESS(), 0) + 4000);
    pc::window(5, 3, 60, 20);
    pc::gotoxy(17, 9);
    SAVESCREEN();
    // The cursor is recorded in the same window-relative terms that gotoxy used: 17,9 inside the
    // window at 5,3.
    EXPECT_EQ(X, 17);
    EXPECT_EQ(Y, 9);
    pc::window(1, 1, 80, 25);
    scribble(99);
    pc::clrscr();
    pc::write("something else");
    // The same window is set again before the restore, so the saved 17,9 is where wherex and
    // wherey read it back.
    pc::window(5, 3, 60, 20);
    RESTORESCREEN();
    std::vector<uint8_t> after(pc::memory(SCREENADDRESS(), 0), pc::memory(SCREENADDRESS(), 0) + 4000);
    EXPECT_EQ(after, before);
    EXPECT_EQ(pc::wherex(), 17);
    EXPECT_EQ(pc::wherey(), 9);
  }
}

TEST(Hwutil, SaveInTheTallModeCoversTheFirst25RowsOnly) {
  boot();
  pc::set_text_mode(pc::CO80 + pc::FONT8X8);
  pc::gotoxy(1, 30);
  pc::write("row30");
  // In the 8x8 mode the screen has more than 25 rows, and only the first 25 are saved. So the
  // later write on row 30 survives the restore, while row 1 goes back to its blank.
  SAVESCREEN();
  pc::gotoxy(1, 30);
  pc::write("ROW30");
  pc::gotoxy(1, 1);
  pc::write("top");
  RESTORESCREEN();
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 3), "   ");
  EXPECT_EQ(pc::testing::screen_row(30).substr(0, 5), "ROW30");
}

}  // namespace
