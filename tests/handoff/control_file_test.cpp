// The control file and the command line.
#include <functional>

#include "handoff_test.h"
#include "pc/crt.h"

namespace handoff_test {
namespace {

using namespace hingewrk;

class ControlFile : public HandoffTest {};

// load_config returns std::nullopt when loading did not end the program, or the exit code when it
// did; an empty file changes nothing and shows nothing.
TEST_F(ControlFile, EmptyFileLeavesEveryDefault) {
  ASSERT_EQ(load_config(""), std::nullopt);
  EXPECT_EQ(BBS_SOFTWARE, 1);
  EXPECT_EQ(COM_PORT, 1);
  EXPECT_EQ(MAXTIME, 999);
  EXPECT_FALSE(QUIET);
  EXPECT_TRUE(LOCALCOL);
  EXPECT_EQ(SYSOP_FIRST_NAME, "ORRIN");
  EXPECT_EQ(SYSOP_LAST_NAME, "VALE");
  EXPECT_EQ(BOARD_NAME, "The Not-Yet-Named bbs");
  EXPECT_EQ(STATFORE, 0);
  EXPECT_EQ(STATBACK, 7);
  EXPECT_TRUE(STATLINE);
  EXPECT_FALSE(COLOR1);
  EXPECT_FALSE(LINE43);
  EXPECT_TRUE(FOSSILIO);
  EXPECT_FALSE(SBON);
  EXPECT_EQ(SBINT, 7);
  EXPECT_EQ(SBADDR, 544);
  EXPECT_EQ(DOORFILEPATH, "");
  EXPECT_EQ(hwovr2::IOMODE, hwovr2::REMOTE);
  EXPECT_EQ(pc::testing::console_output(), "");
}

// Every keyword at once, written the way sysops write: mixed case, comments,
// extra blanks.
TEST_F(ControlFile, FixtureSetsEveryKeyword) {
  // The fixture's lines are joined and loaded as one file; the board name keeps its inner blanks.
  ASSERT_EQ(load_config(join(fixture_lines("hingewrk.ctl"))), std::nullopt);
  EXPECT_EQ(SYSOP_FIRST_NAME, "Orrin");
  EXPECT_EQ(SYSOP_LAST_NAME, "Vale");
  EXPECT_EQ(BOARD_NAME, "The   Big  Board");
  EXPECT_EQ(BBS_SOFTWARE, 11);
  EXPECT_EQ(MAXTIME, 45);
  EXPECT_EQ(STATFORE, 15);
  EXPECT_EQ(STATBACK, 1);
  EXPECT_FALSE(STATLINE);
  EXPECT_FALSE(LOCALCOL);
  EXPECT_TRUE(QUIET);
  EXPECT_FALSE(FOSSILIO);
  EXPECT_EQ(COM_PORT, 2);
  EXPECT_TRUE(COLOR1);
  EXPECT_TRUE(LINE43);
  EXPECT_TRUE(SBON);
  EXPECT_EQ(SBINT, 5);
  EXPECT_EQ(SBADDR, 0x240);
}

// Each case gives the control text and a check run after loading; name is both the test's name and
// what PrintTo shows.
struct LineCase {
  const char* name;
  std::string text;
  std::function<void()> check;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ControlLine : public HandoffTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ControlLine, TakesEffect) {
  ASSERT_EQ(load_config(GetParam().text), std::nullopt);
  GetParam().check();
}

std::string long_line(std::size_t n) { return std::string(n, 'X'); }

// Worked values: STATFORE 300 keeps the low 8 bits, 300 - 256 = 44; a tab joins "MAXTIME\t30" into
// one unknown keyword, so MAXTIME stays 999; ";" plus 254 X's fills 255 characters, so " MAXTIME
// 5" past them is dropped rather than read as a line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlLine,
    ::testing::Values(
        LineCase{"LowerCaseKeywordAndValue", "bbstype pcb14\r\n", [] { EXPECT_EQ(BBS_SOFTWARE, 10); }},
        LineCase{"MixedCaseValue", "BbsType PcB14\r\n", [] { EXPECT_EQ(BBS_SOFTWARE, 10); }},
        LineCase{"LocalType", "BBSTYPE LOCAL\r\n", [] { EXPECT_EQ(BBS_SOFTWARE, 1); }},
        LineCase{"SysopType", "BBSTYPE SYSOP\r\n", [] { EXPECT_EQ(BBS_SOFTWARE, 2); }},
        LineCase{"Rbbs", "BBSTYPE RBBS\r\n", [] { EXPECT_EQ(BBS_SOFTWARE, 7); }},
        LineCase{"TwoAm", "BBSTYPE 2am\r\n", [] { EXPECT_EQ(BBS_SOFTWARE, 13); }},
        LineCase{"StatusOffInLowerCase", "status off\r\n", [] { EXPECT_FALSE(STATLINE); }},
        LineCase{"BoardNameKeepsInnerBlanksAndCase", "BBSNAME   The   Big  board   \r\n",
                 [] { EXPECT_EQ(BOARD_NAME, "The   Big  board"); }},
        LineCase{"BoardNameCutAt70", "BBSNAME " + long_line(75) + "\r\n",
                 [] { EXPECT_EQ(BOARD_NAME, long_line(70)); }},
        LineCase{"SysopNameCutAt30", "SYSOPFIRST " + long_line(40) + "\r\n",
                 [] { EXPECT_EQ(SYSOP_FIRST_NAME, long_line(30)); }},
        LineCase{"HexColour", "STATFORE $0F\r\n", [] { EXPECT_EQ(STATFORE, 15); }},
        LineCase{"ColourKeepsLow8Bits", "STATFORE 300\r\n", [] { EXPECT_EQ(STATFORE, 44); }},
        LineCase{"QuietWithMoreWords", "QUIET please, no bells\r\n", [] { EXPECT_TRUE(QUIET); }},
        LineCase{"WordForNumberGivesZero", "MAXTIME lots\r\n", [] { EXPECT_EQ(MAXTIME, 0); }},
        LineCase{"NumberTakesOnlyTheValueWord", "MAXTIME 30 minutes\r\n",
                 [] { EXPECT_EQ(MAXTIME, 30); }},
        LineCase{"ForceCom", "FORCECOM 3\r\n", [] { EXPECT_EQ(COM_PORT, 3); }},
        LineCase{"Color1IsNotColor", "MONO\r\nCOLOR1\r\n",
                 [] {
                   // MONO turns LOCALCOL off; COLOR1 sets only its own flag, while COLOR turns
                   // LOCALCOL back on.
                   EXPECT_FALSE(LOCALCOL);
                   EXPECT_TRUE(COLOR1);
                 }},
        LineCase{"ColorAfterMono", "MONO\r\nCOLOR\r\n", [] { EXPECT_TRUE(LOCALCOL); }},
        LineCase{"TabIsPartOfTheWord", "MAXTIME\t30\r\n", [] { EXPECT_EQ(MAXTIME, 999); }},
        LineCase{"CommentLines", ";MAXTIME 1\r\n ;MAXTIME 2\r\n   \r\n\r\n",
                 [] { EXPECT_EQ(MAXTIME, 999); }},
        LineCase{"BareLineFeeds", "MAXTIME 20\nSTATBACK 3\n",
                 [] {
                   // A bare line feed also ends a line.
                   EXPECT_EQ(MAXTIME, 20);
                   EXPECT_EQ(STATBACK, 3);
                 }},
        LineCase{"NoLineEndAtTheEnd", "MAXTIME 20", [] { EXPECT_EQ(MAXTIME, 20); }},
        LineCase{"CtrlZEndsTheFile", "MAXTIME 5\r\n\x1AMAXTIME 6\r\n", [] { EXPECT_EQ(MAXTIME, 5); }},
        // The part of a line past 255 characters is skipped, not read as a
        // line of its own.
        LineCase{"RestOfLongLineSkipped", ";" + long_line(254) + " MAXTIME 5\r\n",
                 [] { EXPECT_EQ(MAXTIME, 999); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlFile, UnknownKeywordsGoToTheHook) {
  // Static so the captureless hook can reach it, and cleared because it outlives the test.
  static std::vector<std::string> seen;
  seen.clear();
  hwovr2::HWUSERCONFIGPTR = [] {
    seen.push_back(hwovr2::HWCFGP1 + "|" + hwovr2::HWCFGP2.str() + "|" + hwovr2::HWCFGPS.str());
  };
  // Two blanks before ";" make a line with the keyword ";X".
  ASSERT_EQ(load_config("; a comment\r\n ; another\r\n  ;x y\r\nDoorName  restore Tapes  \r\n"
                        "MAXTIME 5\r\n"),
            std::nullopt);
  // The hook sees the keyword and first value word in upper case, then the text from the first
  // value word with its case kept and trailing blanks cut: "DoorName  restore Tapes  " gives
  // "DOORNAME|RESTORE|restore Tapes". Comment lines never reach it.
  EXPECT_EQ(seen, (std::vector<std::string>{";X|Y|y", "DOORNAME|RESTORE|restore Tapes"}));
  EXPECT_EQ(MAXTIME, 5);
}

TEST_F(ControlFile, UnknownKeywordWithoutHookIsIgnored) {
  // Without a hook the unknown keyword is passed over silently, and the lines after it still load.
  ASSERT_EQ(load_config("FROBNICATE 1\r\nMAXTIME 5\r\n"), std::nullopt);
  EXPECT_EQ(MAXTIME, 5);
  EXPECT_EQ(pc::testing::console_output(), "");
}

// A bad value stops the start-up: the lines before it took effect, those
// after it are never read.
TEST_F(ControlFile, BadValuesEndTheProgram) {
  // The cases are a missing value, a blank value, an unknown board type, and a STATUS with no word
  // or an unknown one.
  for (const char* bad : {"BBSTYPE", "BBSTYPE  ", "BBSTYPE PCB13", "STATUS", "STATUS maybe"}) {
    SCOPED_TRACE(bad);
    boot();
    uint64_t start = pc::milliseconds();
    EXPECT_EQ(load_config(std::string("MAXTIME 30\r\n") + bad + "\r\nMAXTIME 40\r\n"), 0);
    EXPECT_EQ(MAXTIME, 30);
    EXPECT_EQ(pc::testing::console_output(), error_display("Invalid parameter"));
    // The error display holds for exactly 2000 ms of virtual time before the program ends with
    // code 0.
    EXPECT_EQ(pc::milliseconds() - start, 2000u);
  }
}

TEST_F(ControlFile, MissingFileEndsTheProgram) {
  std::string name = path("HINGEWRK.CTL");
  uint64_t start = pc::milliseconds();
  // Nothing was written under this path, so LOADCONFIG ends the program with code 0 after naming
  // the path in its message.
  EXPECT_EQ(run([&] { hwovr2::LOADCONFIG(name); }), 0);
  EXPECT_EQ(pc::testing::console_output(),
            error_display("Configuration file, " + name + ", is missing!"));
  EXPECT_EQ(pc::milliseconds() - start, 2000u);
}

TEST_F(ControlFile, NameMatchedWithoutRegardToCase) {
  // The file is written as HingeWrk.Ctl but asked for as HINGEWRK.CTL; the lookup ignores case, so
  // MAXTIME 7 is read.
  write("HingeWrk.Ctl", "MAXTIME 7\r\n");
  EXPECT_EQ(run([&] { hwovr2::LOADCONFIG(path("HINGEWRK.CTL")); }), std::nullopt);
  EXPECT_EQ(MAXTIME, 7);
}

TEST_F(ControlFile, ErrorDisplayReturnsToItsCaller) {
  // HWERROR on its own shows the same display as a bad value but returns, so the test goes on.
  hwovr2::HWERROR("Something odd");
  EXPECT_EQ(pc::testing::console_output(), error_display("Something odd"));
}

// software, node and path are the BBS_SOFTWARE, NODE_NUM and DOORFILEPATH expected after booting
// with args and loading control.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::string control;
  uint8_t software;
  uint8_t node;
  std::string path;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public HandoffTest, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(CommandLine, ChoosesModeNodeAndPath) {
  const ArgsCase& c = GetParam();
  // The arguments are given at boot, before the control file is loaded.
  boot(c.args);
  ASSERT_EQ(load_config(c.control), std::nullopt);
  EXPECT_EQ(BBS_SOFTWARE, c.software);
  EXPECT_EQ(NODE_NUM, c.node);
  EXPECT_EQ(DOORFILEPATH, c.path);
}

// Worked values: /N300 keeps 300 - 256 = 44, /N$0A is hex 10, /N alone is 0, and no /N leaves node
// 1. /P adds a trailing separator when there is none, so /P alone is "/". Of /L and /S the last
// one wins over the file's type (1 local, 2 sysop), and /M gives 0. Words without a slash and
// unknown letters change nothing, which leaves WWIV's 5.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        ArgsCase{"NoOptions", {}, "BBSTYPE DOORSYS\r\n", 11, 1, ""},
        ArgsCase{"LowerCaseNode", {"/n3"}, "", 1, 3, ""},
        ArgsCase{"HexNode", {"/N$0A"}, "", 1, 10, ""},
        ArgsCase{"NodeKeepsLow8Bits", {"/N300"}, "", 1, 44, ""},
        ArgsCase{"NodeWithoutNumber", {"/N"}, "", 1, 0, ""},
        ArgsCase{"PathKeepsCaseAndGetsSeparator", {"/p/bbs/Node1"}, "", 1, 1, "/bbs/Node1/"},
        ArgsCase{"PathWithSeparator", {"/P/bbs/node1/"}, "", 1, 1, "/bbs/node1/"},
        ArgsCase{"PathWithBackslash", {"/P\\BBS\\"}, "", 1, 1, "\\BBS\\"},
        ArgsCase{"EmptyPathIsTheRoot", {"/P"}, "", 1, 1, "/"},
        ArgsCase{"LocalThenSysop", {"/L", "/S"}, "BBSTYPE PCB14\r\n", 2, 1, ""},
        ArgsCase{"SysopThenLocal", {"/s", "/l"}, "BBSTYPE PCB14\r\n", 1, 1, ""},
        ArgsCase{"Maintenance", {"/M"}, "BBSTYPE WWIV\r\n", 0, 1, ""},
        ArgsCase{"OtherLettersAndWordsIgnored", {"/X", "L", "/", "S"}, "BBSTYPE WWIV\r\n", 5, 1, ""},
        ArgsCase{"EveryOption", {"3", "/N2", "/Pdrop", "/S"}, "", 2, 2, "drop/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace handoff_test
