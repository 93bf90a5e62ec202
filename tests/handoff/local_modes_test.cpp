// The local modes, the record's uniform form after any reader, and the
// information screen.
#include "handoff_test.h"

namespace handoff_test {
namespace {

using namespace hingewrk;

// A horizontal run of 31 bytes; with a corner byte at each end the box lines are 33 bytes wide,
// and the title lines are padded to match.
const std::string kBar33(31, '\xC4');
const std::string kLocalBox = "\xDA" + kBar33 + "\xBF\r\n\xB3          Local Logon          \xB3\r\n\xC0" +
                              kBar33 + "\xD9\r\n";
const std::string kSysopBox = "\xDA" + kBar33 + "\xBF\r\n\xB3        Sysop Fast Logon       \xB3\r\n\xC0" +
                              kBar33 + "\xD9\r\n";
// Appears only when the typed name gives no last name, for example "cher" or "cher " with a
// trailing blank.
const std::string kSecondPrompt = "Please enter your last name:\r\n>";

// The values that local logons set, whatever the record held before: no speed, graphics 3, colour
// on, 120 minutes, access 255.
void expect_local_session() {
  EXPECT_TRUE(LOCAL);
  EXPECT_EQ(BAUD_RATE, 0);
  EXPECT_EQ(GRAPHICS, 3);
  EXPECT_TRUE(COLOR_CHG);
  EXPECT_EQ(BBS_TIME_LEFT, 120);
  EXPECT_EQ(USER_ACCESS_LEVEL, 255);
}

struct LogonCase {
  const char* name;
  std::string keys;
  std::string first, last;
  // Whether the second prompt must appear; checked both ways, so a prompt that appears when it
  // should not also fails.
  bool asks_last_name;
  std::string control = "";
};
void PrintTo(const LogonCase& c, std::ostream* os) { *os << c.name; }

class LocalLogon : public HandoffTest, public ::testing::WithParamInterface<LogonCase> {};

TEST_P(LocalLogon, SplitsTheTypedName) {
  const LogonCase& c = GetParam();
  // "/L" is the first argument, and the keys are typed before the drop-file stage reads them.
  ASSERT_EQ(hand_off(c.control, {"/L"}, c.keys), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, c.first);
  EXPECT_EQ(USER_LAST_NAME, c.last);
  expect_local_session();
  std::string shown = pc::testing::console_output();
  // The output must begin with a blank line, then the box, then another blank line.
  EXPECT_EQ(shown.find("\r\n" + kLocalBox + "\r\n"), 0u) << shown;
  EXPECT_NE(shown.find("Please enter your name below (or leave blank for " + SYSOP_FIRST_NAME +
                       " " + SYSOP_LAST_NAME.str() + "):\r\n>"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find(kSecondPrompt) != std::string::npos, c.asks_last_name) << shown;
}

// "john van dyke" gives JOHN and VANDYKE; " mary ann" with a leading blank gives an empty first
// name; an empty line takes the sysop's names from the control file; the second answer keeps its
// inner blanks; 35 letters are cut to 30.
INSTANTIATE_TEST_SUITE_P(
    Names, LocalLogon,
    ::testing::Values(
        LogonCase{"ThreeWords", "john van dyke\r", "JOHN", "VANDYKE", false},
        LogonCase{"OneWordAsksForLastName", "cher\rde la  rue\r", "CHER", "DE LA  RUE", true},
        LogonCase{"TrailingBlankAsksForLastName", "cher \rbono\r", "CHER", "BONO", true},
        LogonCase{"LeadingBlank", " mary ann\r", "", "MARYANN", false},
        LogonCase{"EmptyLineTakesTheSysop", "\r", "ANN", "DE WIT", false,
                  "SYSOPFIRST Ann\r\nSYSOPLAST de Wit\r\n"},
        LogonCase{"BackspaceEdits", "jx\bohn smith\r", "JOHN", "SMITH", false},
        LogonCase{"NamesCutAt30", std::string(35, 'a') + " b\r", std::string(30, 'A'), "B", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A positive number as the first argument is the node; 0, -2 or "/L" give 1; "/N7" sets 7 only
// when the first argument is not a number, so "4 /N7" gives 4.
TEST_F(HandoffTest, LocalLogonNodeFromFirstArgument) {
  struct {
    std::vector<std::string> args;
    int node;
  } cases[] = {{{"3"}, 3}, {{"/L"}, 1}, {{"0"}, 1}, {{"-2"}, 1}, {{"/N7"}, 7}, {{"4", "/N7"}, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A bare Enter ends the name prompt, so the logon completes.
    ASSERT_EQ(hand_off("", c.args, "\r"), std::nullopt);
    EXPECT_EQ(NODE_NUM, c.node);
  }
}

TEST_F(HandoffTest, SysopLogonTakesTheSysopsName) {
  ASSERT_EQ(hand_off("SYSOPFIRST Orrin\r\nBBSTYPE SYSOP\r\n"), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, "ORRIN");
  EXPECT_EQ(USER_LAST_NAME, "VALE");
  expect_local_session();
  EXPECT_EQ(pc::testing::console_output(),
            "\r\n" + kSysopBox + "\r\nAssuming user name of : ORRIN VALE\r\n");
}

// Unlike the other local modes, maintenance leaves the preset access level at 0 and prints
// nothing.
TEST_F(HandoffTest, MaintenanceRunIsSilent) {
  USER_ACCESS_LEVEL = 0;
  ASSERT_EQ(hand_off("", {"/M"}), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, "SYSTEM");
  EXPECT_EQ(USER_LAST_NAME, "MAINT");
  EXPECT_EQ(USER_ACCESS_LEVEL, 0);
  EXPECT_EQ(BBS_TIME_LEFT, 120);
  EXPECT_TRUE(LOCAL);
  EXPECT_EQ(GRAPHICS, 3);
  EXPECT_EQ(pc::testing::console_output(), "");
}

// What every reader's result goes through: the cap on the time, the node
// number, the colour switch.
struct UniformCase {
  const char* name;
  std::string control;
  std::vector<std::string> args;
  Overrides door_sys;
  int time, node, graphics;
  bool color;
};
void PrintTo(const UniformCase& c, std::ostream* os) { *os << c.name; }

class UniformRecord : public HandoffTest, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(UniformRecord, AfterTheReader) {
  const UniformCase& c = GetParam();
  write("DOOR.SYS", join(patched("door.sys", c.door_sys)));
  ASSERT_EQ(hand_off("BBSTYPE DOORSYS\r\n" + c.control, c.args), std::nullopt);
  EXPECT_EQ(BBS_TIME_LEFT, c.time);
  EXPECT_EQ(NODE_NUM, c.node);
  EXPECT_EQ(GRAPHICS, c.graphics);
  EXPECT_EQ(COLOR_CHG, c.color);
}

// 60 minutes is capped to 30 and -5 is kept; with no MAXTIME, 1000 becomes 999; a bare "/N" gives
// node 1; "NG" gives graphics 1 with colour off.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniformRecord,
    ::testing::Values(
        UniformCase{"CappedAtMaxTime", "MAXTIME 30\r\n", {}, {{19, "60"}}, 30, 1, 3, true},
        UniformCase{"BelowTheCap", "MAXTIME 30\r\n", {}, {{19, "29"}}, 29, 1, 3, true},
        UniformCase{"NegativeNeverRaised", "MAXTIME 30\r\n", {}, {{19, "-5"}}, -5, 1, 3, true},
        UniformCase{"DefaultCap", "", {}, {{19, "1000"}}, 999, 1, 3, true},
        UniformCase{"CapAboveEveryTime", "MAXTIME 65535\r\n", {}, {{19, "32767"}}, 32767, 1, 3, true},
        UniformCase{"NodeZeroBecomesOne", "", {"/N"}, {}, 45, 1, 3, true},
        UniformCase{"NodeFromCommandLine", "", {"/N5"}, {}, 45, 5, 3, true},
        UniformCase{"PlainTextHasNoColour", "", {}, {{20, "NG"}}, 45, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoffTest, ColourFromLevelThreeUp) {
  // DORINFO's level plus one, plus one more with COLOR1: levels 1 to 4.
  struct {
    const char* level;
    bool color1;
    int graphics;
    bool color;
  } cases[] = {{"0", false, 1, false}, {"1", false, 2, false}, {"1", true, 3, true}, {"2", true, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.level) + (c.color1 ? " COLOR1" : ""));
    write("DORINFO1.DEF", join(patched("dorinfo1.def", {{10, c.level}})));
    ASSERT_EQ(hand_off(std::string("BBSTYPE RBBS\r\n") + (c.color1 ? "COLOR1\r\n" : "")), std::nullopt);
    EXPECT_EQ(GRAPHICS, c.graphics);
    EXPECT_EQ(COLOR_CHG, c.color);
  }
}

// The port in the control file stands for a drop file that carries none;
// one that carries a port replaces it.
TEST_F(HandoffTest, ControlFilePortIsTheDefault) {
  // BBSTYPE LOCAL takes its port from COMPORT; the Enter key completes the name prompt.
  ASSERT_EQ(hand_off("COMPORT 2\r\nBBSTYPE LOCAL\r\n", {}, "\r"), std::nullopt);
  EXPECT_EQ(COM_PORT, 2);
  write("DOOR.SYS", join(patched("door.sys", {{1, "COM4:"}})));
  ASSERT_EQ(hand_off("COMPORT 2\r\nBBSTYPE DOORSYS\r\n"), std::nullopt);
  EXPECT_EQ(COM_PORT, 4);
}

TEST_F(HandoffTest, BaudRateClearedBeforeTheReader) {
  BAUD_RATE = 9600;
  // Code 6, shown as "n/a" with an empty drop file, reads nothing, yet the rate is still cleared
  // and nothing is printed.
  ASSERT_EQ(run([] { hwovr::GETBBSINFO(6); }), std::nullopt);
  EXPECT_EQ(BAUD_RATE, 0);
  EXPECT_EQ(pc::testing::console_output(), "");
}

// The 28-byte run matches the 28-character title " Current System Information ", so the box is 30
// bytes wide.
std::string info_box() {
  std::string bar(28, '\xC4');
  return "\xDA" + bar + "\xBF\r\n\xB3 Current System Information \xB3\r\n\xC0" + bar + "\xD9\r\n";
}

TEST_F(HandoffTest, InformationScreenForDorinfoNode12) {
  BAUD_RATE = 2400;
  LOCAL = false;
  GRAPHICS = 3;
  BBS_TIME_LEFT = -5;
  COM_PORT = 2;
  USER_FIRST_NAME = "JOHN";
  USER_LAST_NAME = "SMITH";
  USER_ACCESS_LEVEL = 100;
  NODE_NUM = 12;
  DOORFILEPATH = "/bbs/node12/";
  uint64_t start = pc::milliseconds();
  // Code 7 names RBBS 16+, and the drop file name takes node 12, giving DORINFO12.DEF.
  hwovr::DISPLAYINFO(7);
  EXPECT_EQ(pc::testing::console_output(),
            "\r\n" + info_box() +
                "\r\n"
                "   Baud rate: 2400\r\n"
                "       Local: FALSE\r\n"
                "    Graphics: 3\r\n"
                "   Time left: -5\r\n"
                "    Com Port: 2\r\n"
                "        User: JOHN SMITH\r\n"
                "Access level: 100\r\n"
                " Node number: 12\r\n"
                "\r\n"
                "Software....: RBBS 16+\r\n"
                "Drop file...: DORINFO12.DEF\r\n"
                "Drop Path...: /bbs/node12/\r\n"
                "\r\n");
  // The screen holds for exactly 250 ms on the virtual clock.
  EXPECT_EQ(pc::milliseconds() - start, 250u);
}

TEST_F(HandoffTest, InformationScreenNamesSoftwareAndDropFile) {
  struct {
    uint8_t code;
    const char* software;
    const char* drop;
  } cases[] = {{0, "Maint", "n/a"},          {3, "QBBS", "DORINFO2.DEF"},
               {4, "PCBoard 12", "PCBOARD.SYS"}, {6, "n/a", ""},
               {13, "2am-bbs", "JUMPER.DAT"}};
  // boot clears the record before each case, and node 2 makes code 3's file DORINFO2.DEF.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.software);
    boot();
    NODE_NUM = 2;
    hwovr::DISPLAYINFO(c.code);
    std::string shown = pc::testing::console_output();
    EXPECT_NE(shown.find(std::string("Software....: ") + c.software + "\r\nDrop file...: " + c.drop +
                         "\r\n"),
              std::string::npos)
        << shown;
  }
}

TEST_F(HandoffTest, LocalModesShowNoSpeed) {
  ASSERT_EQ(hand_off("", {"/S"}), std::nullopt);
  // Only output after the logon is searched, so the logon's own text cannot make the search match.
  std::size_t before = pc::testing::console_output().size();
  hwovr::DISPLAYINFO(2);
  EXPECT_NE(pc::testing::console_output().find("   Baud rate: 0\r\n       Local: TRUE\r\n", before),
            std::string::npos);
}

}  // namespace
}  // namespace handoff_test
