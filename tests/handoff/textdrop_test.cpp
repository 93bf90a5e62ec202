// The text drop files: one table of cases per format, each case a fixture
// file with some lines changed.
#include "handoff_test.h"

namespace handoff_test {
namespace {

using namespace hingewrk;

// Describes one format for the shared checks; opening must match the console output byte for byte,
// which is why its spelling and case differ from the file name.
struct Format {
  std::string bbstype;   // the control file's BBSTYPE
  std::string fixture;   // base file in fixtures/
  std::string file;      // the name the BBS gave it on disk
  std::string opening;   // the line the reader shows first, if any
};

// Dorinfo shows no opening line, so its console must stay empty.
const Format kDorinfo{"RBBS", "dorinfo1.def", "DORINFO1.DEF", ""};
const Format kInfo{"PHOENIX", "info.bbs", "INFO.BBS", "Opening file \"info.bbs\"\r\n"};
const Format kChain{"WWIV", "chain.txt", "CHAIN.TXT", "Opening file \"Chain.txt\"\r\n"};
const Format kCallinfo{"WILDCAT", "callinfo.bbs", "CALLINFO.BBS",
                       "Opening file \"Callinfo.bbs\".\r\n"};
const Format kDoorSys{"DOORSYS", "door.sys", "DOOR.SYS", "Opening \"DOOR.SYS\".\r\n"};
const Format kSfdoors{"SPITFIRE", "sfdoors.dat", "SFDOORS.DAT", "Opening \"SFDOORS.DAT\".\r\n"};
const Format kJumper{"2AM", "jumper.dat", "JUMPER.DAT", "Opening JUMPER.DAT\r\n"};

// lines replaces fixture lines before writing, and control is appended after the BBSTYPE line of
// the control file.
struct DropCase {
  const char* name;
  Overrides lines;
  Record want;
  std::string control = "";
  std::size_t keep_lines = 0;  // cut the file after this many lines (0: all)
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class TextDrop : public HandoffTest {
 protected:
  // Patches the fixture, cuts it if keep_lines asks, writes it under the name the BBS uses, hands
  // off with BBSTYPE plus any extra control lines, then checks the record and that the console
  // holds only the format's opening line.
  void check(const Format& format, const DropCase& c) {
    auto lines = patched(format.fixture, c.lines);
    if (c.keep_lines) lines.resize(c.keep_lines);
    write(format.file, join(lines));
    ASSERT_EQ(hand_off("BBSTYPE " + format.bbstype + "\r\n" + c.control), std::nullopt);
    EXPECT_EQ(record(), c.want);
    EXPECT_EQ(pc::testing::console_output(), format.opening);
  }
};

// Defines one parameterized suite per format with a single test, named after each case, so every
// case name must be a distinct identifier within its table.
#define FORMAT_TABLE(Suite, format, ...)                                           \
  class Suite : public TextDrop, public ::testing::WithParamInterface<DropCase> {}; \
  TEST_P(Suite, Reads) { check(format, GetParam()); }                              \
  INSTANTIATE_TEST_SUITE_P(Lines, Suite, ::testing::Values(__VA_ARGS__),           \
                           [](const auto& info) { return std::string(info.param.name); })

// The rate is the number before the word BAUD, in any case, with anything after it ignored; a bare
// number, BAUD first, LOCAL or 0 give rate 0 and a local caller. COM0 or a port line with no digit
// gives port 0 and local. COLOR1 in the control file raises graphics from 2 to 3. Cutting the file
// to 8 lines leaves the later numbers 0 and graphics 1.
FORMAT_TABLE(
    Dorinfo, kDorinfo,
    DropCase{"Remote", {}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 2}},
    DropCase{"Color1RaisesTheLevel", {}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 3}, "COLOR1\r\n"},
    DropCase{"SpeedAlone", {{5, "2400 BAUD"}}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 2}},
    DropCase{"HighSpeedLowerCase", {{5, "38400 baud,n,8,1"}},
             {"JOHN", "SMITH", 100, 45, 1, 38400, false, 2}},
    DropCase{"NoBaudWordIsLocal", {{5, "2400"}}, {"JOHN", "SMITH", 100, 45, 1, 0, true, 2}},
    DropCase{"BaudFirstIsLocal", {{5, "BAUD 2400"}}, {"JOHN", "SMITH", 100, 45, 1, 0, true, 2}},
    DropCase{"LocalSpeed", {{5, "LOCAL BAUD"}}, {"JOHN", "SMITH", 100, 45, 1, 0, true, 2}},
    DropCase{"ZeroSpeed", {{5, "0 BAUD,N,8,1"}}, {"JOHN", "SMITH", 100, 45, 1, 0, true, 2}},
    DropCase{"PortZeroIsLocal", {{4, "COM0"}}, {"JOHN", "SMITH", 100, 45, 0, 2400, true, 2}},
    DropCase{"ShortPortLine", {{4, "COM"}}, {"JOHN", "SMITH", 100, 45, 0, 2400, true, 2}},
    DropCase{"TrailingBlanksTrimmed", {{10, "1  "}, {11, "20 "}, {12, "30 "}},
             {"JOHN", "SMITH", 20, 30, 1, 2400, false, 2}},
    DropCase{"NamesAsWritten", {{7, "mary ann"}, {8, "van dyke"}},
             {"MARY ANN", "VAN DYKE", 100, 45, 1, 2400, false, 2}},
    DropCase{"FileEndsEarly", {}, {"JOHN", "SMITH", 0, 0, 1, 2400, false, 1}, "", 8});

// Names split at the first blank only, so two blanks leave a leading blank in the last name and
// one word leaves it empty. A rate with a trailing blank reads 0 but does not make the caller
// local. The local flag takes true in any case, while lower-case true in the colour flag counts as
// no colour.
FORMAT_TABLE(
    InfoBbs, kInfo,
    DropCase{"Remote", {}, {"JOHN", "SMITH", 50, 30, 1, 2400, false, 3}},
    DropCase{"TrailingBlankSpeedIsZero", {{2, "2400 "}}, {"JOHN", "SMITH", 50, 30, 1, 0, false, 3}},
    DropCase{"TwoBlanksBetweenNames", {{1, "John  Smith"}},
             {"JOHN", " SMITH", 50, 30, 1, 2400, false, 3}},
    DropCase{"ThreeWordsKeepBlanks", {{1, "John van Dyke"}},
             {"JOHN", "VAN DYKE", 50, 30, 1, 2400, false, 3}},
    DropCase{"OneWord", {{1, "Sysop"}}, {"SYSOP", "", 50, 30, 1, 2400, false, 3}},
    DropCase{"LocalFlagAnyCase", {{5, "true"}}, {"JOHN", "SMITH", 50, 30, 1, 2400, true, 3}},
    DropCase{"ColourFlagExact", {{8, "true"}}, {"JOHN", "SMITH", 50, 30, 1, 2400, false, 1}});

// The seconds entry (16) may be decimal or whole, with leading blanks, and rounds to the nearest
// minute: 1000 s is 16.7, so 17, and 90 s is 1.5, so 2. 359992 s is 5999.9, so 6000, under MAXTIME
// 9999; 99999999 s would be 1666667 minutes but stops at 32767 even with MAXTIME 65535. Words
// after the first run together without blanks, and a leading blank leaves the first name empty.
FORMAT_TABLE(
    ChainTxt, kChain,
    DropCase{"Remote", {}, {"JOHN", "SMITH", 60, 60, 1, 2400, false, 3}},
    DropCase{"SecondsRounded", {{16, "1000.00"}}, {"JOHN", "SMITH", 60, 17, 1, 2400, false, 3}},
    DropCase{"HalfMinuteRoundsUp", {{16, "90.00"}}, {"JOHN", "SMITH", 60, 2, 1, 2400, false, 3}},
    DropCase{"LeadingBlanks", {{16, "   3600.00"}}, {"JOHN", "SMITH", 60, 60, 1, 2400, false, 3}},
    // Whole seconds, as some BBS programs write them, beside the decimal form.
    DropCase{"WholeSeconds", {{16, "3600"}}, {"JOHN", "SMITH", 60, 60, 1, 2400, false, 3}},
    DropCase{"ManyWholeSeconds", {{16, "359992"}}, {"JOHN", "SMITH", 60, 6000, 1, 2400, false, 3},
             "MAXTIME 9999\r\n"},
    DropCase{"ShortWholeSeconds", {{16, "90"}}, {"JOHN", "SMITH", 60, 2, 1, 2400, false, 3}},
    DropCase{"MoreSecondsThanTheFieldHolds", {{16, "99999999"}},
             {"JOHN", "SMITH", 60, 32767, 1, 2400, false, 3}, "MAXTIME 65535\r\n"},

    DropCase{"NoAnsi", {{14, "0"}}, {"JOHN", "SMITH", 60, 60, 1, 2400, false, 1}},
    DropCase{"LocalCaller", {{15, "0"}}, {"JOHN", "SMITH", 60, 60, 1, 2400, true, 3}},
    DropCase{"WordsRunTogether", {{2, "mary ann  smith"}},
             {"MARY", "ANNSMITH", 60, 60, 1, 2400, false, 3}},
    DropCase{"LeadingBlankInName", {{2, " smith"}}, {"", "SMITH", 60, 60, 1, 2400, false, 3}});

// A port line too short for a digit gives port 0 but leaves the caller remote; the colour and
// remote words are read in any case, and MONO gives graphics 1. Cutting the file at 27 lines keeps
// names and time but gives port 0, rate 0 and a local caller.
FORMAT_TABLE(
    CallinfoBbs, kCallinfo,
    DropCase{"Remote", {}, {"JOHN", "SMITH", 50, 45, 2, 9600, false, 3}},
    DropCase{"TrailingBlankSpeedIsZero", {{31, "9600 "}}, {"JOHN", "SMITH", 50, 45, 2, 0, false, 3}},
    DropCase{"ColourAnyCase", {{6, "color"}}, {"JOHN", "SMITH", 50, 45, 2, 9600, false, 3}},
    DropCase{"Mono", {{6, "MONO"}}, {"JOHN", "SMITH", 50, 45, 2, 9600, false, 1}},
    DropCase{"RemoteAnyCase", {{28, "remote"}}, {"JOHN", "SMITH", 50, 45, 2, 9600, false, 3}},
    DropCase{"LocalCaller", {{28, "LOCAL"}}, {"JOHN", "SMITH", 50, 45, 2, 9600, true, 3}},
    DropCase{"ShortPortLine", {{29, "CO"}}, {"JOHN", "SMITH", 50, 45, 0, 9600, false, 3}},
    DropCase{"TwoBlanksBetweenNames", {{1, "JOHN  SMITH"}},
             {"JOHN", " SMITH", 50, 45, 2, 9600, false, 3}},
    DropCase{"FileEndsEarly", {}, {"JOHN", "SMITH", 50, 45, 0, 0, true, 3}, "", 27});

// Only a single digit after COM counts: COM10: gives port 0 and local like COM0:, and the colon is
// optional. The graphics code must match exactly, so "gr" and NG both give 1. Words after the
// first run together into the last name.
FORMAT_TABLE(
    DoorSys, kDoorSys,
    DropCase{"Com2", {}, {"JOHN", "SMITH", 30, 45, 2, 19200, false, 3}},
    DropCase{"Com0IsLocal", {{1, "COM0:"}}, {"JOHN", "SMITH", 30, 45, 0, 19200, true, 3}},
    DropCase{"TwoDigitPortGivesZero", {{1, "COM10:"}}, {"JOHN", "SMITH", 30, 45, 0, 19200, true, 3}},
    DropCase{"NoColon", {{1, "COM1"}}, {"JOHN", "SMITH", 30, 45, 1, 19200, false, 3}},
    DropCase{"GraphicsExact", {{20, "gr"}}, {"JOHN", "SMITH", 30, 45, 2, 19200, false, 1}},
    DropCase{"NoGraphics", {{20, "NG"}}, {"JOHN", "SMITH", 30, 45, 2, 19200, false, 1}},
    DropCase{"WordsRunTogether", {{10, "john van dyke"}},
             {"JOHN", "VANDYKE", 30, 45, 2, 19200, false, 3}});

// Speed 0 alone leaves the caller remote; only port 0 makes the caller local. The ANSI flag reads
// true in any case.
FORMAT_TABLE(
    SfdoorsDat, kSfdoors,
    DropCase{"Remote", {}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 3}},
    DropCase{"ZeroSpeedPortDecides", {{5, "0"}}, {"JOHN", "SMITH", 100, 45, 1, 0, false, 3}},
    DropCase{"PortZeroIsLocal", {{6, "0"}}, {"JOHN", "SMITH", 100, 45, 0, 2400, true, 3}},
    DropCase{"AnsiAnyCase", {{10, "true"}}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 3}},
    DropCase{"NoAnsi", {{10, "FALSE"}}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 1}},
    DropCase{"WordsRunTogether", {{2, "mary ann smith"}},
             {"MARY", "ANNSMITH", 100, 45, 1, 2400, false, 3}});

// Flag 16 TRUE gives graphics 3 whatever flag 15 says; otherwise flag 15 TRUE gives 2 and neither
// gives 1. Only upper-case TRUE counts, so lower-case true in flag 15 gives 1. Port 0 or speed 0
// each makes the caller local.
FORMAT_TABLE(
    JumperDat, kJumper,
    DropCase{"TrueTrue", {}, {"JOHN", "SMITH", 0, 45, 1, 2400, false, 3}},
    DropCase{"TrueFalse", {{16, "FALSE"}}, {"JOHN", "SMITH", 0, 45, 1, 2400, false, 2}},
    DropCase{"FalseFalse", {{15, "FALSE"}, {16, "FALSE"}}, {"JOHN", "SMITH", 0, 45, 1, 2400, false, 1}},
    DropCase{"FalseTrue", {{15, "FALSE"}}, {"JOHN", "SMITH", 0, 45, 1, 2400, false, 3}},
    DropCase{"FlagsExact", {{15, "true"}, {16, "FALSE"}}, {"JOHN", "SMITH", 0, 45, 1, 2400, false, 1}},
    DropCase{"PortZeroIsLocal", {{9, "0"}}, {"JOHN", "SMITH", 0, 45, 0, 2400, true, 3}},
    DropCase{"SpeedZeroIsLocal", {{10, "0"}}, {"JOHN", "SMITH", 0, 45, 1, 0, true, 3}});

// Linux BBSes write bare line feeds as well: every format reads them alike.
TEST_F(TextDrop, BareLineFeedsReadLikeCrLf) {
  // Reads each fixture once with CR LF and once with bare LF and compares the records; a non-empty
  // first name shows the first read found data at all.
  for (const Format* format : {&kDorinfo, &kInfo, &kChain, &kCallinfo, &kDoorSys, &kSfdoors, &kJumper}) {
    SCOPED_TRACE(format->file);
    write(format->file, join(fixture_lines(format->fixture)));
    ASSERT_EQ(hand_off("BBSTYPE " + format->bbstype + "\r\n"), std::nullopt);
    Record crlf = record();
    write(format->file, join(fixture_lines(format->fixture), "\n"));
    ASSERT_EQ(hand_off("BBSTYPE " + format->bbstype + "\r\n"), std::nullopt);
    EXPECT_EQ(record(), crlf);
    EXPECT_NE(crlf.first, "");
  }
}

TEST_F(TextDrop, CtrlZEndsTheFile) {
  auto lines = fixture_lines("door.sys");
  // Ctrl-Z at the start of the eleventh line (index 10) ends the file there: fields before it,
  // such as the name, port and rate, are read, while every later number reads 0 and graphics 1.
  lines[10] = "\x1A" + lines[10];
  write("DOOR.SYS", join(lines));
  ASSERT_EQ(hand_off("BBSTYPE DOORSYS\r\n"), std::nullopt);
  EXPECT_EQ(record(), (Record{"JOHN", "SMITH", 0, 0, 2, 19200, false, 1}));
}

TEST_F(TextDrop, ExactSpellingWinsOverOtherCase) {
  // Only door.sys exists for the first read; the second writes DOOR.SYS beside it, and the exact
  // name is the one read.
  write("door.sys", join(patched("door.sys", {{10, "lower case"}})));
  ASSERT_EQ(hand_off("BBSTYPE DOORSYS\r\n"), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, "LOWER");
  write("DOOR.SYS", join(patched("door.sys", {{10, "upper case"}})));
  ASSERT_EQ(hand_off("BBSTYPE DOORSYS\r\n"), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, "UPPER");
}

TEST_F(TextDrop, DorinfoNamedByNode) {
  write("DORINFO1.DEF", join(fixture_lines("dorinfo1.def")));
  write("DORINFO12.DEF", join(patched("dorinfo1.def", {{7, "Twelve"}})));
  // /N12 picks DORINFO12.DEF over DORINFO1.DEF; QUICK reads the same format and without a node
  // argument takes DORINFO1.DEF.
  ASSERT_EQ(hand_off("BBSTYPE RBBS\r\n", {"/N12"}), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, "TWELVE");
  ASSERT_EQ(hand_off("BBSTYPE QUICK\r\n"), std::nullopt);
  EXPECT_EQ(USER_FIRST_NAME, "JOHN");
}

// When the node's own file is missing: the lettered name BBS programs give
// nodes 10 to 35, then DORINFO1.DEF only when no other DORINFO file is
// there (a directory shared by nodes never serves another node's caller).
// Each fallback leaves one sysop-log line naming the file read.
TEST_F(TextDrop, DorinfoOfTheNodeOrAFallback) {
  // Node 10 maps to A, 12 to C and 35 to Z; DORINFOA does not serve node 11, nor DORINFO0 node 10.
  // DORINFO1 is refused when DORINFO3 or DORINFOB is there, while README.TXT, DORINFO.DEF,
  // DORINFO123.DEF and XDORINFO1.DEF do not count as node files.
  struct {
    std::vector<std::string> files;  // each with its name as first name
    std::string node;
    std::string read;  // the file read, or "" for the error display
    bool logged;       // a fallback, said in the sysop log
  } cases[] = {
      {{"DORINFO1.DEF"}, "1", "DORINFO1.DEF", false},
      {{"DORINFO12.DEF", "DORINFO1.DEF", "DORINFOC.DEF"}, "12", "DORINFO12.DEF", false},
      {{"dorinfo2.def", "DORINFO1.DEF"}, "2", "dorinfo2.def", false},
      {{"DORINFOA.DEF", "DORINFO1.DEF"}, "10", "DORINFOA.DEF", true},
      {{"dorinfoc.def", "DORINFO2.DEF"}, "12", "dorinfoc.def", true},
      {{"DORINFOZ.DEF"}, "35", "DORINFOZ.DEF", true},
      {{"DORINFO1.DEF", "README.TXT", "DORINFO.DEF"}, "2", "DORINFO1.DEF", true},
      {{"dorinfo1.def"}, "12", "dorinfo1.def", true},
      {{"DORINFO1.DEF", "DORINFO3.DEF"}, "2", "", false},
      {{"DORINFO1.DEF", "DORINFOB.DEF"}, "12", "", false},
      {{"DORINFOA.DEF"}, "11", "", false},
      {{"DORINFO3.DEF"}, "2", "", false},
      {{"DORINFO0.DEF"}, "10", "", false},
      {{"DORINFO123.DEF", "DORINFO.DEF", "XDORINFO1.DEF"}, "12", "", false},
      {{}, "12", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("node " + c.node + ", " + (c.files.empty() ? "no file" : c.files[0]));
    // Empties the directory so no file from the previous case can be picked.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    // Each file carries its own name as first name, so USER_FIRST_NAME, upper-cased, shows which
    // file was read.
    for (const auto& name : c.files) write(name, join(patched("dorinfo1.def", {{7, name}})));
    // Fallbacks to DORINFO1 still happen with this directory present, so a directory named like a
    // drop file does not count as another node's file.
    fs::create_directory(dir_ / "DORINFO9.DEF");  // a directory is no drop file
    auto code = hand_off("BBSTYPE RBBS\r\n", {"/N" + c.node});
    const std::vector<std::string>& log = pc::testing::sysop_log_lines();
    if (c.read.empty()) {
      EXPECT_EQ(code, 0);
      // Every failure names the node's own file and returns exit code 0.
      EXPECT_EQ(pc::testing::console_output(), error_display("Can't open DORINFO" + c.node + ".DEF"));
      continue;
    }
    EXPECT_EQ(code, std::nullopt);
    EXPECT_EQ(USER_FIRST_NAME, hwovr::STU(c.read));
    if (c.logged) {
      // A fallback writes exactly one sysop-log line ending with the node's file and the
      // upper-cased name read; a direct read writes none.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(log[0].ends_with(": DORINFO" + c.node + ".DEF is missing: read " + hwovr::STU(c.read) + " instead"))
          << log[0];
    } else {
      EXPECT_TRUE(log.empty()) << log[0];
    }
  }
}

TEST_F(TextDrop, ChainTxtBoardAndSysop) {
  // The sysop name keeps its case and runs later words together, so "de  Vale" becomes deVale; the
  // board name from the file replaces the control file's BBSNAME.
  write("CHAIN.TXT", join(patched("chain.txt", {{23, "orrin de  Vale"}})));
  ASSERT_EQ(hand_off("BBSTYPE WWIV\r\nBBSNAME Elsewhere\r\n"), std::nullopt);
  EXPECT_EQ(BOARD_NAME, "The Big Board");
  EXPECT_EQ(SYSOP_FIRST_NAME, "orrin");
  EXPECT_EQ(SYSOP_LAST_NAME, "deVale");
}

// The other formats leave the board and the sysop as the control file set
// them, and the caller's level where the format has none.
TEST_F(TextDrop, FieldsAFormatLacksStayAsTheyWere) {
  write("DOOR.SYS", join(fixture_lines("door.sys")));
  ASSERT_EQ(hand_off("BBSTYPE DOORSYS\r\nBBSNAME Elsewhere\r\nSYSOPFIRST Ann\r\n"), std::nullopt);
  EXPECT_EQ(BOARD_NAME, "Elsewhere");
  EXPECT_EQ(SYSOP_FIRST_NAME, "Ann");
}

// args are the program's arguments; shown is the whole console output expected.
struct MissingCase {
  const char* type;
  std::vector<std::string> args;
  std::string shown;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.type; }

class MissingDropFile : public HandoffTest, public ::testing::WithParamInterface<MissingCase> {};

// Only the error display and the reader's opening line reach the console,
// then the program ends with exit code 0 after the 2-second pause.
TEST_P(MissingDropFile, ShowsItsOwnMessage) {
  const MissingCase& c = GetParam();
  // Other nodes' files in a shared directory: none of them is taken.
  write("DORINFO1.DEF", join(fixture_lines("dorinfo1.def")));
  write("DORINFO2.DEF", join(fixture_lines("dorinfo1.def")));
  boot(c.args);
  ASSERT_EQ(load_config(std::string("BBSTYPE ") + c.type + "\r\n"), std::nullopt);
  // DOORFILEPATH is set directly once the config is loaded, pointing the reader at the test
  // directory.
  DOORFILEPATH = drop_path();
  uint64_t start = pc::milliseconds();
  EXPECT_EQ(run([] { hwovr::GETBBSINFO(BBS_SOFTWARE); }), 0);
  EXPECT_EQ(pc::testing::console_output(), c.shown);
  EXPECT_EQ(pc::milliseconds() - start, 2000u);
}

// RBBS and both PCBoard types show only the error display; DOOR32 shows an opening line as well,
// though no table above covers that format.
INSTANTIATE_TEST_SUITE_P(
    Formats, MissingDropFile,
    ::testing::Values(
        MissingCase{"RBBS", {"/N12"}, error_display("Can't open DORINFO12.DEF")},
        MissingCase{"PHOENIX", {}, kInfo.opening + error_display("Error in opening \"info.bbs\"")},
        MissingCase{"WWIV", {}, kChain.opening + error_display("Error in opening \"Chain.txt\"")},
        MissingCase{"WILDCAT", {},
                    kCallinfo.opening + error_display("Error in opening \"Callinfo.bbs\"")},
        MissingCase{"DOORSYS", {}, kDoorSys.opening + error_display("Cannot load DOOR.SYS")},
        MissingCase{"SPITFIRE", {}, kSfdoors.opening + error_display("Cannot load SFDOORS.DAT")},
        MissingCase{"2AM", {}, kJumper.opening + error_display("Cannot open JUMPER.DAT")},
        MissingCase{"DOOR32", {}, "Opening \"DOOR32.SYS\".\r\n" + error_display("Cannot load DOOR32.SYS")},
        MissingCase{"PCB12", {}, error_display("Can't read system file PCBOARD.SYS")},
        MissingCase{"PCB14", {}, error_display("... Unable to open pcboard.sys file...")}),
    [](const auto& info) { return std::string(info.param.type); });

}  // namespace
}  // namespace handoff_test
