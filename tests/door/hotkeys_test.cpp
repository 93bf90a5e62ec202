// The sysop's hot keys: the letter map, the dispatch, the help screen drawn
// over the door's screen and put back, and the information screen.
#include <functional>
#include <string>
#include <vector>

#include "handoff/caller.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "output_line.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

using namespace hingewrk;
using pc::testing::attr_at;
using pc::testing::screen_row;

namespace {

// Scan codes of the keys the tests press with Alt.
constexpr uint8_t ALT_Q = 16, ALT_I = 23, ALT_H = 35, ALT_C = 46;
constexpr uint8_t F1 = 59;

class HotKeyTest : public doorio::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SETUPALTKEYS();
    hook_ = -1;
  }
  void TearDown() override {
    if (hook_ >= 0) pc::testing::remove_machine_point_hook(hook_);
    DoorTest::TearDown();
  }
  char read_key() {
    char ch = 0;
    SREAD_CHAR(ch);
    return ch;
  }
  // Calls `seen` once, at the first machine point where `ready` holds: lets
  // a test look at the screen while the door is waiting for a key.
  void when(std::function<bool()> ready, std::function<void()> seen) {
    hook_ = pc::testing::add_machine_point_hook([ready, seen, done = false]() mutable {
      if (done || !ready()) return;
      done = true;
      seen();
    });
  }
  int hook_ = -1;
};

std::string rtrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(LetterMap, GivesTheLettersOfTheThreeKeyboardRows) {
  const std::string rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int first[] = {16, 30, 44};
  std::string expected(51, '\0');
  for (int r = 0; r < 3; ++r)
    for (std::size_t i = 0; i < rows[r].size(); ++i) expected[first[r] + i] = rows[r][i];
  for (int code = 0; code <= 50; ++code)
    EXPECT_EQ(LETTERMAP[code], expected[code]) << "code " << code;
}

TEST_F(HotKeyTest, OnlyInstalledLettersRunAndTheCodeBecomesZero) {
  static int runs = 0;
  runs = 0;
  ALTKEYS['Z' - 'A'] = [] { ++runs; };
  struct Case {
    uint8_t code;
    uint8_t after;
    int runs;
  };
  const Case cases[] = {
      {44, 0, 1},       // Z: installed by the test
      {16, 16, 0},      // Q: a letter with no action
      {26, 26, 0},      // "[": no letter
      {59, 59, 0},      // F1: above 50, never a hot key
      {72, 72, 0},      // Up arrow
      {0x85, 0x85, 0},  // F11: above 127
  };
  for (const Case& c : cases) {
    runs = 0;
    char ch = char(c.code);
    PROCESSALTKEYS(ch);
    EXPECT_EQ(uint8_t(ch), c.after) << "code " << int(c.code);
    EXPECT_EQ(runs, c.runs) << "code " << int(c.code);
  }
}

TEST_F(HotKeyTest, AltQReachesTheProgramAs16) {
  pc::testing::type_scan(ALT_Q);
  EXPECT_EQ(read_key(), 16);
  EXPECT_EQ(doorio::caller_received(), "");
}

TEST_F(HotKeyTest, HelpScreenListsTheArrowsAndTheFourKeysThenRestoresTheScreen) {
  SWRITELN("The door's own screen");
  SET_FOREGROUND(13);
  SWRITE("abc");
  doorio::caller_received();

  std::vector<std::string> shown;
  std::vector<uint8_t> colours;
  when([] { return screen_row(20).starts_with("- Any key to continue -"); },
       [&] {
         for (int r = 1; r <= 24; ++r) shown.push_back(rtrim(screen_row(r)));
         colours = {attr_at(3, 2), attr_at(1, 5), attr_at(9, 5), attr_at(1, 7), attr_at(9, 7), attr_at(1, 20)};
         pc::testing::type_scan(F1);  // an extended key dismisses it whole
         pc::testing::type("k");
       });
  pc::testing::type_scan(ALT_H);
  EXPECT_EQ(read_key(), 'k') << "the dismissing key or its scan code reached the program";

  const std::string bar(30, '\xC4');
  const std::vector<std::string> expected = {
      "\xDA" + bar + "\xBF",
      "\xB3 Hingeworks Hot-Key Help Info \xB3",
      "\xC0" + bar + "\xD9",
      "",
      "UP-ARR: Time limit + 2",
      "DN-ARR: Time limit - 2",
      "ALT-C:  Forced Chat",
      "ALT-D:  Drop To Dos",
      "ALT-H:  Help",
      "ALT-I:  System Info",
  };
  ASSERT_EQ(shown.size(), 24u) << "the help screen never waited for a key";
  for (std::size_t r = 0; r < shown.size(); ++r) {
    if (r < expected.size())
      EXPECT_EQ(shown[r], expected[r]) << "row " << r + 1;
    else if (r == 19)
      EXPECT_EQ(shown[r], "- Any key to continue -");
    else
      EXPECT_EQ(shown[r], "") << "row " << r + 1;
  }
  // Box yellow, key names light cyan, their texts light grey, prompt green.
  EXPECT_EQ(colours, (std::vector<uint8_t>{0x0E, 0x0B, 0x07, 0x0B, 0x07, 0x0A}));

  // The screen as it was once the announcement was written.
  EXPECT_EQ(rtrim(screen_row(1)), "The door's own screen");
  EXPECT_EQ(rtrim(screen_row(2)), "abc");
  EXPECT_EQ(attr_at(1, 2), 0x0D);
  EXPECT_EQ(rtrim(screen_row(3)), "Sysop using system, please stand-by....");
  for (int r = 4; r <= 24; ++r) EXPECT_EQ(rtrim(screen_row(r)), "") << "row " << r;
  EXPECT_EQ(pc::wherex(), 1);
  EXPECT_EQ(pc::wherey(), 4);
  EXPECT_EQ(TCOLOR, 13);
  EXPECT_EQ(pc::text_attr() & 0x0F, 13);
  EXPECT_EQ(doorio::caller_received(), "\r\nSysop using system, please stand-by....\r\n")
      << "only the announcement reaches the caller";
}

TEST_F(HotKeyTest, HelpWaitsForTheSysopNotTheCaller) {
  uint64_t shown_at = 0;
  when([] { return screen_row(20).starts_with("- Any key to continue -"); },
       [&] {
         shown_at = pc::milliseconds();
         doorio::caller_sends("c");
         pc::testing::type_at(shown_at + 5000, "s");
       });
  pc::testing::type_scan(ALT_H);
  // The caller's "c" neither ends the help nor is lost: it is the next key.
  EXPECT_EQ(read_key(), 'c');
  EXPECT_GE(pc::milliseconds(), shown_at + 5000);
}

TEST_F(HotKeyTest, SystemInfoShowsTheRecordLocallyOnly) {
  BBS_SOFTWARE = 11;
  BAUD_RATE = 2400;
  COM_PORT = 2;
  doorio::local_written();
  doorio::caller_received();
  pc::testing::type_scan(ALT_I);
  pc::testing::type("x");
  EXPECT_EQ(read_key(), 'x');
  std::string local = doorio::local_written();
  EXPECT_NE(local.find("Current System Information"), std::string::npos) << local;
  EXPECT_NE(local.find("   Baud rate: 2400"), std::string::npos) << local;
  EXPECT_NE(local.find("        User: JOHN DOE"), std::string::npos) << local;
  EXPECT_NE(local.find("Drop file...: DOOR.SYS"), std::string::npos) << local;
  EXPECT_EQ(doorio::caller_received(), "");
}

TEST_F(HotKeyTest, AltCStartsAChatFromTheKeyWait) {
  pc::testing::type_scan(ALT_C);
  pc::testing::type("hi\x1b");
  pc::testing::type_at(pc::milliseconds() + 1000, "n");
  EXPECT_EQ(read_key(), 'n');
  EXPECT_NE(doorio::caller_received().find("Chat mode enabled. ESC exits.\r\n"), std::string::npos);
}

}  // namespace
