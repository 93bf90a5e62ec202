// The text file display: which variant is shown, what each side receives,
// the pause every 23 lines and the keys that pause or stop it.
#include <filesystem>
#include <string>

#include "handoff/caller.h"
#include "door/display.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status.h"
#include "output_line.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "serial/comio.h"
#include "tests/support/support.h"

using namespace hingewrk;
using doorio::caller_received;
using doorio::caller_sends;
using doorio::hex;

namespace {

const std::string FIXTURES = test_support::source_file("door/fixtures").string() + "/";
const std::string RESET_COLOUR = "\x1b[0;37m";  // SET_FOREGROUND(DEFAULT_FORE)
const std::string PROMPT = "Continue,Stop,Non-stop ? " + std::string(26, '\b');

std::string lines(const char* format, int from, int to) {
  std::string out;
  char line[32];
  for (int i = from; i <= to; ++i) {
    std::snprintf(line, sizeof line, format, i);
    out += line;
    out += "\r\n";
  }
  return out;
}
std::string paged(int from, int to) { return lines("Line %02d", from, to); }

class DisplayTest : public doorio::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    MORECHK = true;
    ANSION = false;
    // A display that waits where it should not gets an "s" after ten
    // virtual minutes, so a fault fails the test instead of hanging it.
    uint64_t now = pc::milliseconds();
    for (uint64_t minutes = 10; minutes <= 30; minutes += 10) pc::testing::type_at(now + minutes * 60000, "s");
  }
  // The switches are back as they were, whatever way the display ended.
  void expect_switches_back() {
    EXPECT_TRUE(MORECHK);
    EXPECT_FALSE(ANSION);
  }
  bool screen_shows(std::string_view text) {
    for (int y = 1; y <= pc::screen_rows(); ++y)
      if (pc::testing::screen_row(y).find(text) != std::string::npos) return true;
    return false;
  }
};

struct Variant {
  uint8_t graphics;
  const char* name;
  std::string shown;
};

TEST_F(DisplayTest, VariantChosenByGraphicsLevel) {
  const Variant cases[] = {
      {1, "SCREEN", "plain screen\r\n"},
      {2, "SCREEN", "ascii screen\r\n"},
      {3, "SCREEN", "\x1b[1;33mansi screen\r\n"},
      {4, "SCREEN", "\x1b[1;32mmusic screen\x1b[MT240 CEG\x0e\r\n"},
      {0, "SCREEN", "plain screen\r\n"},  // outside 1 to 4: plain
      {9, "SCREEN", "plain screen\r\n"},
      {4, "ONLYASC", lines("ASC line %02d", 1, 30)},  // best one below
      {3, "ONLYASC", lines("ASC line %02d", 1, 30)},  // no prompts for .ASC
      {3, "SCREEN.ASC", "ascii screen\r\n"},           // a dot: as given
      {1, "SCREEN.MUS", "\x1b[1;32mmusic screen\x1b[MT240 CEG\x0e\r\n"},
      {2, "../fixtures/SCREEN", "ascii screen\r\n"},   // dots in the directory
  };
  for (const Variant& c : cases) {
    GRAPHICS = c.graphics;
    DISPLAYFILE(FIXTURES + c.name);
    EXPECT_EQ(hex(caller_received()), hex(c.shown + RESET_COLOUR)) << c.name << " at " << int(c.graphics);
    expect_switches_back();
  }
}

TEST_F(DisplayTest, MissingFileNamesItAsPassed) {
  const Variant cases[] = {
      {3, "NOSUCH", ""},
      {1, "ONLYASC", ""},  // level 1 tries the bare name only
      {4, "NOSUCH.TXT", ""},
  };
  for (const Variant& c : cases) {
    GRAPHICS = c.graphics;
    std::string name = FIXTURES + c.name;
    DISPLAYFILE(name);
    std::string line = "File " + name + " missing - please inform sysop";
    EXPECT_EQ(caller_received(), line + "\r\n") << c.name;
    EXPECT_EQ(doorio::local_written(), line + "\r\n") << c.name;
    expect_switches_back();
  }
}

TEST_F(DisplayTest, AnsiScreenIsInterpretedLocally) {
  GRAPHICS = 3;
  DISPLAYFILE(FIXTURES + "SCREEN");
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 12), "ansi screen ");
  EXPECT_EQ(pc::testing::attr_at(1, 1), 0x0E);  // yellow from the file
  EXPECT_EQ(pc::text_attr() & 0x0F, 7);         // the door's colour after it
}

TEST_F(DisplayTest, MusicFilePlaysLocallyAndIsPaged) {
  GRAPHICS = 4;
  pc::testing::type_at(pc::milliseconds() + 60000, "n");
  DISPLAYFILE(FIXTURES + "ONLYMUS");
  std::string music = "\x1b[MCDE\x0e";
  EXPECT_EQ(hex(caller_received()),
            hex(music + lines("MUS line %02d", 1, 23) + PROMPT + lines("MUS line %02d", 24, 30) + RESET_COLOUR));
  ASSERT_EQ(pc::testing::tones().size(), 3u);
  EXPECT_EQ(pc::testing::tones()[0].hz, 1048u);
  EXPECT_FALSE(screen_shows("[MCDE"));
}

TEST_F(DisplayTest, EndsAtCtrlZ) {
  DISPLAYFILE(FIXTURES + "CTRLZ.TXT");
  EXPECT_EQ(hex(caller_received()), hex("shown\r\n" + RESET_COLOUR));
  EXPECT_TRUE(screen_shows("shown"));
  EXPECT_FALSE(screen_shows("hidden"));
}

struct Answers {
  const char* name;
  std::string keys;  // one key for each prompt, in order
  std::string shown;
};

TEST_F(DisplayTest, PromptEvery23LinesAndItsAnswers) {
  const Answers cases[] = {
      {"continue", "c ", paged(1, 23) + PROMPT + paged(24, 46) + PROMPT + paged(47, 50)},
      {"non-stop", "n", paged(1, 23) + PROMPT + paged(24, 50)},
      {"non-stop, capital", "N", paged(1, 23) + PROMPT + paged(24, 50)},
      {"stop", "s", paged(1, 23) + PROMPT},
      {"stop, capital", "cS", paged(1, 23) + PROMPT + paged(24, 46) + PROMPT},
  };
  for (const Answers& c : cases) {
    SetUp();
    GRAPHICS = 3;  // a name with a dot is paged whatever the level
    uint64_t at = pc::milliseconds();
    for (char key : c.keys) pc::testing::type_at(at += 1000, std::string(1, key));
    DISPLAYFILE(FIXTURES + "PAGED.TXT");
    EXPECT_EQ(hex(caller_received()), hex(c.shown + RESET_COLOUR)) << c.name;
    expect_switches_back();
  }
}

TEST_F(DisplayTest, PromptIsErasedLocally) {
  pc::testing::type_at(pc::milliseconds() + 1000, "n");
  DISPLAYFILE(FIXTURES + "PAGED.TXT");
  EXPECT_FALSE(screen_shows("Continue"));
  EXPECT_TRUE(screen_shows("Line 50"));
}

TEST_F(DisplayTest, CtrlSThenCtrlCFromTheCallerStopsAtOnce) {
  caller_sends("\x13\x03");
  DISPLAYFILE(FIXTURES + "PAGED.TXT");
  // Nothing of the file, no colour reset: only the closing line end.
  EXPECT_EQ(hex(caller_received()), hex("\r\n"));
  EXPECT_FALSE(screen_shows("Line"));
  expect_switches_back();
}

TEST_F(DisplayTest, CallersCtrlCDropsWhatIsStillQueuedForTheCaller) {
  // A line of our own whose caller is slow to read: what the door sent
  // before the display is still queued when the caller stops it.
  auto line = pc::testing::install_fossil_twin();
  comio::ASYNCSELECTFOSSIL();
  comio::ASYNCSELECTPORT(1);
  line->hold_output(true);
  SWRITE("queued before the display");
  line->type("\x13\x03");
  DISPLAYFILE(FIXTURES + "PAGED.TXT");
  line->hold_output(false);
  pc::delay(100);
  EXPECT_EQ(hex(line->take_sent()), hex("\r\n"));
  expect_switches_back();
}

TEST_F(DisplayTest, CtrlSWaitsForOneMoreKey) {
  // The sysop pauses the display; the key that resumes it is taken as the
  // next key, and Ctrl-K there stops it.
  pc::testing::type("\x13");
  pc::testing::type_at(pc::milliseconds() + 5000, "\x0b");
  DISPLAYFILE(FIXTURES + "PAGED.TXT");
  EXPECT_EQ(hex(caller_received()), hex("\r\n"));
  EXPECT_GE(pc::milliseconds(), 5000u);

  pc::testing::type("\x13");
  pc::testing::type_at(pc::milliseconds() + 5000, "x");
  pc::testing::type_at(pc::milliseconds() + 10000, "n");
  DISPLAYFILE(FIXTURES + "PAGED.TXT");
  EXPECT_EQ(hex(caller_received()), hex(paged(1, 23) + PROMPT + paged(24, 50) + RESET_COLOUR));
}

TEST_F(DisplayTest, CtrlCLeavesTheColourAsItWas) {
  GRAPHICS = 3;
  caller_sends("\x03");
  DISPLAYFILE(FIXTURES + "SCREEN");
  EXPECT_EQ(hex(caller_received()), hex("\r\n"));
}

TEST_F(DisplayTest, TimeLimitShowsTheNotimeFileOnce) {
  NOTIME = FIXTURES + "TIMEUP.TXT";
  STATLINE = true;
  BBS_TIME_LEFT = 0;  // already used up: the first key wait ends the visit
  pc::testing::type_at(pc::milliseconds() + 2000, "c");
  int code = -1;
  try {
    char ch = 0;
    SREAD_CHAR(ch);
  } catch (const pc::testing::Halted& h) {
    code = h.code;
  }
  EXPECT_EQ(code, 0);
  std::string sent = caller_received();
  EXPECT_EQ(hex(sent), hex(lines("Time is up %02d", 1, 23) + PROMPT + lines("Time is up %02d", 24, 30) +
                           RESET_COLOUR + "\r\n"));
}

}  // namespace
