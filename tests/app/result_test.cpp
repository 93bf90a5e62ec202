// The tape program's output judged, the tables of restored files, and the
// call log's lines.
#include <string>

#include "app/visit.h"
#include "pc/clock.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

// Each test starts with FILE.ZIP on volume 3 as the current request and an empty call log.
class Result : public visittest::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    config({"The Board", "5", "BACKUP", "RESTORE", "3", "CALLS.LOG", "0", "0", "FLAG.TXT", "ZIP"});
    load_config();
    put("CALLS.LOG", "");
    RESTNAMES = "FILE.ZIP";
    RESTVOLS = "3";
  }
  // This writes the tape program's capture, sets whether the run counts as having ended well, and
  // judges the result with RESTCHK.
  void check(std::string_view capture, bool ran = true) {
    put("TAPETEMP", capture);
    TAPERAN = ran;
    RESTCHK();
  }
};

// A failure needs a line that begins exactly with Error; ERROR or a leading space does not count,
// and the first such line wins. Spaces after the word are skipped. For example, 1234 gives 123 and
// $1F gives 31, while text with no number gives 0 and is still a failure.
TEST_F(Result, CaptureFilesJudged) {
  struct Case {
    std::string capture;
    bool failed;
    int16_t number;
  } cases[] = {
      {"", false, 0},
      {"Restored \\BACKUP\\FILE.ZIP\r\n", false, 0},
      {"ERROR 45: Invalid Vol\r\n", false, 0},
      {" Error 45: Invalid Vol\r\n", false, 0},
      {"Tape 1.0\r\nError 45: Invalid Vol\r\nError 46: No File Match\r\n", true, 45},
      {"Error 45:", true, 45},
      {"Error 4: Low Memory", true, 4},
      {"Error 189", true, 189},
      {"Error   7", true, 7},
      {"Error 45", true, 45},
      {"Error 1234: big", true, 123},
      {"Error $1F", true, 31},
      {"Error", true, 0},
      {"Error 0: nothing", true, 0},
      {"Error x", true, 0},
      {"Errors are fine\r\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    // visit_startup empties the tables between cases, so TOTFILES is 1 only when this case
    // succeeds.
    visit_startup();
    RESTNAMES = "FILE.ZIP";
    RESTVOLS = "3";
    check(c.capture);
    EXPECT_EQ(RESTFAILED, c.failed);
    EXPECT_EQ(ERRYN, c.number);
    EXPECT_EQ(TOTFILES, c.failed ? 0 : 1);
  }
}

TEST_F(Result, OnlyTheFirstErrorLineIsRead) {
  // Reading stops at the first Error line. ERRYNS keeps that line in slot 1, and slot 2 holds a
  // single space even though a second Error line followed.
  check("Error 46: No File Match\r\nError 175: Disk Full\r\n");
  EXPECT_EQ(ERRYN, 46);
  EXPECT_EQ(ERRYNS[1], "Error 46: No File Match");
  EXPECT_EQ(ERRYNS[2], " ");
}

TEST_F(Result, ErrorLineForFortySixOnVolumeThree) {
  // The message is padded to 14 (13 letters plus one space), the number to 4 and the name to 12,
  // while the volume stays as typed. The log line joins them between its end markers.
  check("Error 46: No File Match\r\n");
  EXPECT_EQ(E, 46);
  EXPECT_EQ(TAPEERS, "No File Match ");
  EXPECT_EQ(EES, "46  ");
  EXPECT_EQ(BADNAMES, "FILE.ZIP    ");
  EXPECT_EQ(BADVOLS, "3");
  std::string line = "-=\xF0 ERR: 46  No File Match  FILE.ZIP     V3 \xF0=-";
  EXPECT_EQ(OERRS, line);
  EXPECT_EQ(get("CALLS.LOG"), line + "\r\n");
  EXPECT_EQ(TOTFILES, 0);
}

TEST_F(Result, NumbersOutsideTheTableAndZeroShowFailed) {
  // Zero, a number past the table, 12 and a negative number all map to the padded text Failed.
  for (const char* capture : {"Error 0: x", "Error 999", "Error 12: File Exists", "Error -5"}) {
    SCOPED_TRACE(capture);
    RESTNAMES = "A.ZIP";
    RESTVOLS = "1";
    put("CALLS.LOG", "");
    check(capture);
    EXPECT_EQ(TAPEERS, "Failed        ");
    EXPECT_EQ(get("CALLS.LOG").substr(0, 9), "-=\xF0 ERR: ");
    EXPECT_TRUE(RESTFAILED);
    EXPECT_EQ(TOTFILES, 0);
  }
}

TEST_F(Result, ATapeRunThatNeverRanIsAFailure) {
  // The interpreter's own complaint about a missing program holds no "Error".
  check("Bad command or file name\r\n", false);
  // With TAPERAN false the run is a failure, even though no Error line was found.
  EXPECT_TRUE(RESTFAILED);
  EXPECT_EQ(TOTFILES, 0);
  EXPECT_EQ(TAPEERS, "Failed        ");
  EXPECT_EQ(get("CALLS.LOG").substr(0, 9), "-=\xF0 ERR: ");
}

TEST_F(Result, TableMessages) {
  struct Case {
    int16_t number;
    const char* message;
  } cases[] = {{1, "Bad Sectors"}, {52, "Low Memory"}, {13, "End of Vol"}, {14, "File Error"},
               {42, "Invalid Path"}, {45, "Invalid Vol"}, {94, "Incompatible"}, {97, "Not Formatted"},
               {103, "Comm Fail"}, {174, "To Many Open"}, {175, "Disk Full"}, {194, "No Controller"},
               {223, "Expanded Mem"}, {252, "Trustee"}, {130, "Failed"}, {253, "Failed"}};
  // 130 and 253 are not in the table, so they fall back to Failed.
  for (const Case& c : cases) EXPECT_EQ(TAPEMESSAGE(c.number), c.message) << c.number;
}

TEST_F(Result, SuccessJoinsTheTablesAndTheLog) {
  // Any capture without an Error line counts as success, an empty one included. Each success
  // appends to both tables and writes one log line.
  check("Restored \\BACKUP\\FILE.ZIP from volume 3\r\n");
  RESTNAMES = "B.ZIP";
  RESTVOLS = "1";
  check("");
  EXPECT_EQ(TOTFILES, 2);
  EXPECT_EQ(FLAGGEDS[1], "FILE.ZIP");
  EXPECT_EQ(FLAGGEDS[2], "B.ZIP");
  EXPECT_EQ(DISPLAYS[1], "FILE.ZIP       3");
  EXPECT_EQ(DISPLAYS[2], "B.ZIP          1");
  EXPECT_EQ(get("CALLS.LOG"),
            "-=\xF0 \"FILE.ZIP    \" Restored from Volume# \"3\" \xF0=-\r\n"
            "-=\xF0 \"B.ZIP       \" Restored from Volume# \"1\" \xF0=-\r\n");
}

TEST_F(Result, ASuccessClearsTheErrorButKeepsItsTexts) {
  check("Error 46: No File Match");
  RESTNAMES = "B.ZIP";
  // A success resets RESTFAILED and ERRYN but leaves BADNAMES from the earlier failure.
  check("ok");
  EXPECT_FALSE(RESTFAILED);
  EXPECT_EQ(ERRYN, 0);
  EXPECT_EQ(BADNAMES, "FILE.ZIP    ");
}

TEST_F(Result, FrontAndEndSpaces) {
  // Both the success line and the error line get two leading spaces and are padded to 60. The
  // substr for second drops the first line's CR LF and the final one.
  FRONTSPC = 2;
  ENDSPC = 60;
  check("");
  RESTNAMES = "C.ZIP";
  check("Error 46: No File Match");
  std::string log = get("CALLS.LOG");
  std::size_t cut = log.find("\r\n");
  ASSERT_NE(cut, std::string::npos);
  std::string first = log.substr(0, cut), second = log.substr(cut + 2, log.size() - cut - 4);
  for (const std::string& line : {first, second}) {
    EXPECT_EQ(line.size(), 60u);
    EXPECT_EQ(line.substr(0, 5), "  -=\xF0");
  }
  put("CALLS.LOG", "");
  ENDSPC = 20;  // a longer line keeps its length
  check("Error 46: No File Match");
  EXPECT_EQ(get("CALLS.LOG"), "  -=\xF0 ERR: 46  No File Match  C.ZIP        V3 \xF0=-\r\n");
}

TEST_F(Result, NoCallLogStillCounts) {
  // With no call log named, the tables still grow and no log file is created.
  CALLLOGS = "";
  std::filesystem::remove(dir_ / "CALLS.LOG");
  check("");
  EXPECT_EQ(TOTFILES, 1);
  EXPECT_EQ(FLAGGEDS[1], "FILE.ZIP");
  EXPECT_EQ(DISPLAYS[1], "FILE.ZIP       3");
  EXPECT_FALSE(exists("CALLS.LOG"));
}

TEST_F(Result, MissingCallLogEndsTheProgram) {
  // A named call log that is absent ends the program with code 2 and a runtime-error message.
  std::filesystem::remove(dir_ / "CALLS.LOG");
  put("TAPETEMP", "");
  EXPECT_EQ(exit_code_of([] { RESTCHK(); }), 2);
  EXPECT_NE(pc::testing::console_output().find("Runtime error 2"), std::string::npos);
}

TEST_F(Result, LongCaptureIsExaminedPastFortyLines) {
  std::string capture;
  // Forty-five lines come before the Error line, so the search must go past slot 40 of ERRYNS,
  // which holds the fortieth line.
  for (int i = 1; i <= 45; ++i) capture += "progress line " + std::to_string(i) + "\r\n";
  check(capture + "Error 175: Disk Full\r\n");
  EXPECT_TRUE(RESTFAILED);
  EXPECT_EQ(ERRYN, 175);
  EXPECT_EQ(ERRYNS[40], "progress line 40");
}

TEST_F(Result, MissingCaptureEndsWithALocalMessage) {
  // With no TAPETEMP at all, the program ends with code 1 after one 360 Hz tone and a pause that
  // leaves the virtual clock at 3650 ms or more.
  uint64_t before = pc::testing::tones().size();
  EXPECT_EQ(exit_code_of([] { RESTCHK(); }), 1);
  EXPECT_NE(pc::testing::console_output().find("UNABLE TO LOCATE TEMPORARY FILE\r\n"), std::string::npos);
  ASSERT_EQ(pc::testing::tones().size(), before + 1);
  EXPECT_EQ(pc::testing::tones().back().hz, 360u);
  EXPECT_GE(pc::milliseconds(), 3650u);
}

}  // namespace
