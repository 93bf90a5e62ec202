// reelgate.cfg: what each line becomes, the missing-line messages with their
// beeps, and the cuts the reader makes.
#include <string>

#include "app/visit.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

class Config : public visittest::VisitTest {};

// Counts the missing-line warnings by their sound, a 360 Hz tone held 650 ms.
int beeps() {
  int n = 0;
  for (const auto& tone : pc::testing::tones())
    if (tone.hz == 360 && tone.off_ms - tone.on_ms == 650) ++n;
  return n;
}

TEST_F(Config, EveryLineBecomesItsSetting) {
  // From the tenth line on, each line is an extension cut to three characters with its case kept;
  // the board name keeps its spaces.
  config({"  The Board  ", "5 to 10", "BACKUP", "\\SRV\\RESTORE", "3", "CALLS.LOG", "2", "60", "FLAG.TXT",
          "ZIP", "arc", "LZHX"});
  load_config();
  EXPECT_EQ(CFG, 12);
  EXPECT_EQ(BOARDNMS, "  The Board  ");
  EXPECT_EQ(SYSPTHS, "5 to 10");
  EXPECT_EQ(TAPEPTHS, "\\BACKUP\\");
  EXPECT_EQ(RESTPTHS, "\\SRV\\RESTORE\\");
  EXPECT_EQ(TOTVOL, 3);
  EXPECT_EQ(CALLLOGS, "CALLS.LOG");
  EXPECT_EQ(FRONTSPC, 2);
  EXPECT_EQ(ENDSPC, 60);
  EXPECT_EQ(FLAGFILES, "FLAG.TXT");
  ASSERT_EQ(DELDIR, 3);
  EXPECT_EQ(DELDIRS[1], "ZIP");
  EXPECT_EQ(DELDIRS[2], "arc");
  EXPECT_EQ(DELDIRS[3], "LZH");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(Config, NineLinesWarnOfNoExtensionsOnce) {
  put_fixture("nine_lines.cfg", "reelgate.cfg");
  load_config();
  EXPECT_EQ(CFG, 9);
  EXPECT_EQ(DELDIR, 0);
  EXPECT_EQ(beeps(), 1);
  // The warning sits at column 3 of row 3 and is the only text on that row.
  EXPECT_EQ(row(3).substr(2, 28), "NO EXTENTIONS IN CONFIG FILE");
  EXPECT_EQ(row(3).substr(30).find_first_not_of(' '), std::string::npos);
}

TEST_F(Config, ThreeLinesGiveAllThreeMessagesAndTheLastStays) {
  put_fixture("three_lines.cfg", "reelgate.cfg");
  load_config();
  EXPECT_EQ(CFG, 3);
  // Each missing line beeps once, and the earlier messages still reach the console output.
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(row(3).substr(2, 28), "NO EXTENTIONS IN CONFIG FILE");
  EXPECT_EQ(pc::testing::console_output().find("NO RESTORE PATH IN CONFIG FILE") != std::string::npos, true);
  EXPECT_NE(pc::testing::console_output().find("TOTAL VOLUMES OF TAPE LINE EMPTY IN CONFIG FILE"), std::string::npos);
  // The missing lines keep their one-space marker and everything follows it.
  EXPECT_EQ(RESTPTHS, " \\");
  EXPECT_EQ(TOTVOL, 0);
  EXPECT_EQ(CALLLOGS, " ");
  EXPECT_EQ(DELDIR, 0);
}

TEST_F(Config, VolumeLineNumbers) {
  struct Case {
    std::string line;
    int16_t volumes;
  } cases[] = {
      {"12", 9}, {"3 ", 0}, {"3", 3}, {" 7", 7}, {"$A", 9}, {"$4", 4}, {"+2", 2},
      {"-1", -1}, {"x", 0}, {"", 0}, {"70000", 9}, {"65539", 3},  // beyond 16 bits: the low 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("volume line \"" + c.line + "\"");
    // Resets the globals before each case so values from the case before cannot remain.
    visit_startup();
    INITALIZE();
    config({"B", "5", "T", "R", c.line, "", "0", "0", "F", "ZIP"});
    load_config();
    EXPECT_EQ(TOTVOL, c.volumes);
  }
}

TEST_F(Config, LongLinesAreCut) {
  std::string fifty(50, 'N');
  // The board name is cut to 40 characters and each extension to 3.
  config({fifty, "5", "T", "R", "2", "", "0", "0", "F", "ZIPPO", std::string(120, 'X')});
  load_config();
  EXPECT_EQ(BOARDNMS, std::string(40, 'N'));
  EXPECT_EQ(DELDIRS[1], "ZIP");
  EXPECT_EQ(DELDIRS[2], "XXX");
  EXPECT_EQ(DELDIR, 2);
}

TEST_F(Config, CtrlZEndsTheFile) {
  put_fixture("ctrl_z.cfg", "reelgate.cfg");
  load_config();
  // Everything after the Ctrl-Z is dropped, which leaves ten lines and one extension.
  EXPECT_EQ(CFG, 10);
  EXPECT_EQ(DELDIR, 1);
  EXPECT_EQ(DELDIRS[1], "ZIP");
}

TEST_F(Config, EmptyExtensionLinesCount) {
  put_fixture("trailing_empty.cfg", "reelgate.cfg");
  load_config();
  // An empty extension line still takes a slot.
  ASSERT_EQ(DELDIR, 2);
  EXPECT_EQ(DELDIRS[2], "");
}

TEST_F(Config, PathsGainTheirBackslashes) {
  // The tape line gains a backslash at whichever end lacks one. The restore line gains one only at
  // its end, and only a backslash counts there, so '/srv/r/' still gains one.
  struct Case {
    std::string tape, rest, tape_path, rest_path;
  } cases[] = {
      {"BACKUP", "", "\\BACKUP\\", "\\"},
      {"", "RESTORE\\", "\\", "RESTORE\\"},
      {"\\A\\B", "\\R", "\\A\\B\\", "\\R\\"},
      {"A\\", "/srv/r/", "\\A\\", "/srv/r/\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tape + " | " + c.rest);
    visit_startup();
    INITALIZE();
    config({"B", "5", c.tape, c.rest, "2", "", "0", "0", "F", "ZIP"});
    load_config();
    EXPECT_EQ(TAPEPTHS, c.tape_path);
    EXPECT_EQ(RESTPTHS, c.rest_path);
  }
}

TEST_F(Config, TwentiethLineIsIgnored) {
  std::vector<std::string> lines{"B", "5", "T", "R", "2", "", "0", "0", "F"};
  for (int i = 10; i <= 20; ++i) lines.push_back("E" + std::to_string(i));
  lines.push_back("TOO MANY");
  config(lines);
  load_config();
  // Reading stops after twenty lines, and extensions come only from the tenth to the nineteenth,
  // at most ten. The twentieth line, E20, is read but not stored.
  EXPECT_EQ(CFG, 20);
  EXPECT_EQ(DELDIR, 10);
  EXPECT_EQ(DELDIRS[10], "E19");
}

TEST_F(Config, EmptyFileIsOneEmptyLine) {
  put("reelgate.cfg", "");
  load_config();
  // An empty file still yields one empty line, so CFG is 1 and all three warnings sound.
  EXPECT_EQ(CFG, 1);
  EXPECT_EQ(BOARDNMS, "");
  EXPECT_EQ(beeps(), 3);
}

TEST_F(Config, MissingFileEndsTheProgramWithItsErrorNumber) {
  EXPECT_EQ(exit_code_of([] { GETCONFIG(); }), 2);
  EXPECT_NE(pc::testing::console_output().find("Runtime error 2"), std::string::npos);
}

}  // namespace
