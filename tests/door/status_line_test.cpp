// The status line in screen memory and the time limit, on the virtual clock.
#include <string>

#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status.h"
#include "output_line.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/testing/machine.h"

using namespace hingewrk;
using pc::testing::screen_row;

namespace {

class StatusTest : public doorio::DoorTest {
 protected:
  // The base SetUp runs first; the name and node set after it make the title "Tape Restore - Node
  // 3" that the layout test looks for.
  void SetUp() override {
    DoorTest::SetUp();
    PROGNAME = "Tape Restore";
    NODE_NUM = 3;
  }
  // The time figure from column 70 of the last row.
  std::string time_shown() {
    // Columns count from 1, so column 70 is index 69; the figure ends at the first blank, so
    // "30:00   " gives "30:00", and a tail with no blank is taken whole.
    std::string tail = screen_row(NUMLINES).substr(69);
    return tail.substr(0, tail.find(' '));
  }
};

// ELAPSED takes the later time first and the earlier one second; when the later one is smaller on
// the clock the day has wrapped, so 0:10:00 after 23:50:00 counts 20 minutes and 1:00:00 after
// 23:00:00 counts two hours.
TEST(Elapsed, CountsWholeHoursMinutesAndSeconds) {
  struct Case {
    int h1, m1, s1, h2, m2, s2;
    uint16_t hours, minutes, seconds;
  };
  const Case cases[] = {
      {12, 30, 15, 12, 0, 0, 0, 30, 15},
      {13, 0, 0, 12, 59, 59, 0, 0, 1},
      {14, 5, 0, 12, 0, 0, 2, 5, 0},
      {0, 10, 0, 23, 50, 0, 0, 20, 0},  // across midnight
      {1, 0, 0, 23, 0, 0, 2, 0, 0},
      {12, 0, 0, 12, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Filled with 99 so an output ELAPSED never wrote cannot pass as a zero.
    uint16_t h = 99, m = 99, s = 99;
    ELAPSED(c.h1, c.m1, c.s1, c.h2, c.m2, c.s2, h, m, s);
    EXPECT_EQ(h, c.hours) << c.h1 << ":" << c.m1 << ":" << c.s1;
    EXPECT_EQ(m, c.minutes) << c.h1 << ":" << c.m1 << ":" << c.s1;
    EXPECT_EQ(s, c.seconds) << c.h1 << ":" << c.m1 << ":" << c.s1;
  }
}

TEST_F(StatusTest, TimeCountsDownBySecondsAndMinutes) {
  // Each case is a fresh start with BBS_TIME_LEFT minutes, drawn after
  // `after` milliseconds of the visit; the seconds never show 60.
  struct Case {
    int16_t minutes_left;
    uint64_t after;
    const char* shown;
    uint16_t start_hour = 12, start_minute = 0, start_second = 0;
  };
  // The figure is the minutes times 60 less the whole seconds gone: 59'999 ms is 59 seconds, and
  // 1800 - 59 = 1741 seconds shows as 29:01; from 12:59:30, 29 seconds later gives 1771 seconds,
  // 29:31.
  const Case cases[] = {
      {30, 0, "30:00"},
      {30, 999, "30:00"},
      {30, 1'000, "29:59"},
      {30, 59'000, "29:01"},
      {30, 59'999, "29:01"},
      {30, 60'000, "29:00"},
      {30, 61'000, "28:59"},
      {30, 119'000, "28:01"},
      {30, 120'000, "28:00"},
      {30, 29 * 60'000 + 55'000, "0:05"},
      {60, 0, "60:00"},
      {60, 60 * 60'000 - 1'000, "0:01"},
      {120, 59 * 60'000 + 59'000, "60:01"},
      {120, 61 * 60'000, "59:00"},
      {1, 59'000, "0:01"},
      // A start in the middle of a minute, of an hour, of the night.
      {30, 0, "30:00", 12, 59, 30},
      {30, 29'000, "29:31", 12, 59, 30},
      {30, 30'000, "29:30", 12, 59, 30},
      {30, 31'000, "29:29", 12, 59, 30},
      {30, 90'000, "28:30", 23, 59, 30},
      {30, 91'000, "28:29", 23, 59, 59},
  };
  for (const Case& c : cases) {
    // Each case boots the clock anew at its own start time, then repeats the settings SetUp made
    // before giving its minutes.
    boot_at(c.start_hour, c.start_minute, c.start_second);
    PROGNAME = "Tape Restore";
    NODE_NUM = 3;
    BBS_TIME_LEFT = c.minutes_left;
    pc::testing::advance(c.after);
    DISPLAY_STATUS();
    EXPECT_EQ(time_shown(), c.shown) << c.minutes_left << " minutes, after " << c.after << " ms";
  }
}

// TIME_LEFT drops only when a full minute has passed: 59'999 ms into 30 minutes still leaves 30,
// and one more millisecond leaves 29.
TEST_F(StatusTest, TimeLeftCountsOnlyWholeMinutes) {
  pc::testing::advance(59'999);
  EXPECT_EQ(TIME_LEFT(), 30);
  pc::testing::advance(1);
  EXPECT_EQ(TIME_LEFT(), 29);
}

TEST_F(StatusTest, LayoutOnTheLastRowInTheStatusColours) {
  DISPLAY_STATUS();
  std::string row = screen_row(25);
  std::string title = "Tape Restore - Node 3";
  // The title is centred on column 40: 21 characters give 40 - 10 = column 30, which is index 29
  // in the row string.
  int title_column = 40 - int(title.size() / 2);
  EXPECT_EQ(row.substr(0, 9), "JOHN DOE ");
  EXPECT_EQ(row.substr(title_column - 1, title.size()), title);
  EXPECT_EQ(row.substr(69, 8), "30:00   ");
  const uint8_t status_attr = 0x70;  // black on light grey
  for (int column : {1, 5, title_column, 40, 70, 74}) {
    EXPECT_EQ(pc::testing::attr_at(column, 25), status_attr) << "column " << column;
  }
}

TEST_F(StatusTest, TheConsoleIsLeftAsItWas) {
  SET_FOREGROUND(14);
  SET_BACKGROUND(1);
  SGOTO_XY(7, 4);
  // DISPLAY_STATUS must put back this colour and the cursor at column 7, row 4 after drawing on
  // row 25.
  uint8_t attr = pc::text_attr();
  DISPLAY_STATUS();
  EXPECT_EQ(pc::wherex(), 7);
  EXPECT_EQ(pc::wherey(), 4);
  EXPECT_EQ(pc::text_attr(), attr);
  EXPECT_EQ(TCOLOR, 14);
  EXPECT_EQ(BCOLOR, 1);
  EXPECT_EQ(pc::window_top(), 1);
  EXPECT_EQ(pc::window_bottom(), 24);
  EXPECT_FALSE(pc::cursor_shape().hidden);
  EXPECT_EQ(doorio::caller_received(), "\x1b[1;33m\x1b[44m\x1b[4;7f") << "the caller never sees it";
  // Output scrolling the window never reaches the status row.
  MORECHK = false;
  // Forty lines scroll the 24-row window more than once; row 25 must still hold the name.
  for (int i = 0; i < 40; ++i) SWRITELN("scroll");
  EXPECT_EQ(screen_row(25).substr(0, 8), "JOHN DOE");
}

TEST_F(StatusTest, NamesAndTitleAreDrawnOnlyOnce) {
  DISPLAY_STATUS();
  // After the first drawing FIRSTTIME is false, so a later name change never reaches the screen.
  EXPECT_FALSE(FIRSTTIME);
  USER_FIRST_NAME = "MARY";
  DISPLAY_STATUS();
  EXPECT_EQ(screen_row(25).substr(0, 4), "JOHN");
}

TEST_F(StatusTest, WithoutLocalColourTheLineTakesTheCurrentColours) {
  LOCALCOL = false;
  DISPLAY_STATUS();
  // 0x07 is light grey on black, the colour in force, instead of the 0x70 status colour.
  EXPECT_EQ(pc::testing::attr_at(1, 25), 0x07);
}

TEST_F(StatusTest, AStartBeforeMidnightCountsAcrossIt) {
  boot_at(23, 50);
  PROGNAME = "Tape Restore";
  // Twenty minutes after 23:50 the clock reads 0:10, and 30 - 20 = 10 whole minutes remain.
  pc::testing::advance(20 * 60'000);
  EXPECT_EQ(pc::time_of_day().hour, 0);
  EXPECT_EQ(pc::time_of_day().minute, 10);
  EXPECT_EQ(TIME_LEFT(), 10);
  DISPLAY_STATUS();
  EXPECT_EQ(time_shown(), "10:00");
}

TEST_F(StatusTest, CreditShowsAtTheNextDrawing) {
  DISPLAY_STATUS();
  // The 4 minutes of credit add to the 30: the figure and TIME_LEFT both show 34.
  TIME_CREDIT = 4;
  DISPLAY_STATUS();
  EXPECT_EQ(time_shown(), "34:00");
  EXPECT_EQ(TIME_LEFT(), 34);
}

TEST_F(StatusTest, PastTheEndTheLineStaysAtZero) {
  BBS_TIME_LEFT = 1;
  MINTIME = 0;  // keep the door running past the end to see the figure
  // 90 seconds into a 1-minute limit would be 30 seconds below zero; the figure is held at 0:00.
  pc::testing::advance(60'000 + 30'000);
  DISPLAY_STATUS();
  EXPECT_EQ(time_shown(), "0:00");
}

TEST_F(StatusTest, TheTimeLimitEndsTheDoorOnBothSides) {
  BBS_TIME_LEFT = 2;
  DISPLAY_STATUS();
  pc::testing::advance(60'000);
  DISPLAY_STATUS();  // one minute left: still on
  doorio::caller_received();
  pc::testing::advance(60'000);
  try {
    DISPLAY_STATUS();
    FAIL() << "the time limit did not end the door";
  } catch (const pc::testing::Halted& halted) {
    // After 120 seconds of a 2-minute limit the door ends with exit code 0.
    EXPECT_EQ(halted.code, 0);
  }
  EXPECT_EQ(doorio::caller_received(), "(*** Time limit exceeded ***)\r\n\r\n");
  EXPECT_EQ(screen_row(1).substr(0, 29), "(*** Time limit exceeded ***)");
}

TEST_F(StatusTest, TheWaitDrawsTheLineAndEndsWhenTimeRunsOut) {
  STATLINE = true;
  BBS_TIME_LEFT = 1;
  uint64_t start = pc::milliseconds();
  // With one minute left the wait draws the line and ends on its own between 60 and 61 seconds of
  // virtual time.
  EXPECT_EQ(wait_until_halted(), 0);
  uint64_t waited = pc::milliseconds() - start;
  EXPECT_GE(waited, 60'000u);
  EXPECT_LT(waited, 61'000u) << "the limit is checked every second";
  EXPECT_EQ(screen_row(25).substr(0, 8), "JOHN DOE");
  EXPECT_EQ(doorio::caller_received(), "(*** Time limit exceeded ***)\r\n\r\n");
}

TEST_F(StatusTest, TheWaitRefreshesTheTimeEverySecond) {
  STATLINE = true;
  pc::testing::type_at(5'000, "k");
  char ch = 0;
  // The key arrives 5 seconds in; the wait redraws the line meanwhile, so it shows 30:00 less 5
  // seconds.
  SREAD_CHAR(ch);
  EXPECT_EQ(ch, 'k');
  EXPECT_EQ(time_shown(), "29:55");
}

TEST_F(StatusTest, WithoutTheStatusLineThereIsNoLimit) {
  STATLINE = false;
  BBS_TIME_LEFT = 1;
  // Three hours far exceed the 1 minute, yet without the status line the key is read and row 25
  // stays blank.
  pc::testing::advance(3 * 3600'000);
  pc::testing::type("k");
  char ch = 0;
  SREAD_CHAR(ch);
  EXPECT_EQ(ch, 'k');
  EXPECT_EQ(screen_row(25), std::string(80, ' '));
}

TEST_F(StatusTest, NoLimitWhenTimeCheckIsOff) {
  STATLINE = true;
  TIME_CHECK = false;
  BBS_TIME_LEFT = 1;
  // With STATLINE on and TIME_CHECK off, the line is drawn but three hours past the limit still do
  // not end the door.
  pc::testing::advance(3 * 3600'000);
  pc::testing::type("k");
  char ch = 0;
  SREAD_CHAR(ch);
  EXPECT_EQ(ch, 'k');
  EXPECT_EQ(screen_row(25).substr(0, 4), "JOHN");
}

}  // namespace
