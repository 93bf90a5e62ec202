// Whole visits in-process: start-up through the door layer as a local
// logon, the welcome screen, requests, and each way out.
#include <string>

#include "app/visit.h"
#include "door/hingewrk.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

class Flow : public visittest::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    boot();
  }
  // A machine as a node starts it for each visit.
  void boot() {
    pc::testing::boot_virtual({.args = {"/L"}});
    hingewrk::START_UNITS();
    visit_startup();
    put("HINGEWRK.CTL", "SYSOPFIRST Orrin\r\nSYSOPLAST Vale\r\nSTATUS OFF\r\n");
    config({"The Board", "5", "BACKUP", "RESTORE", "3", "CALLS.LOG", "0", "0", "FLAG.TXT", "ZIP", "ARC"});
    put("CALLS.LOG", "");
    pc::testing::set_env("DLZ_ACCESS_WORD", "Marigold");
    // The tape program: NOPE.ZIP is on no volume, everything else restores.
    pc::testing::set_exec_handler([this](std::string_view program, std::string_view tail) {
      runs_.push_back({std::string(program), std::string(tail)});
      if (tail.find("Tape RESTORE") == std::string_view::npos) return 0;
      bool missing = tail.find("NOPE.ZIP") != std::string_view::npos;
      put("TAPETEMP", missing ? "Error 46: No File Match\r\n" : "Restored\r\n");
      return missing ? 1 : 0;
    });
  }
  int visit(const std::string& keys) {
    pc::testing::type("\r");  // the local logon's name: the sysop's
    pc::testing::type(keys);
    return exit_code_of([] { REELGATE(); });
  }
};

TEST_F(Flow, WholeVisitLeavingWithTwoFiles) {
  int code = visit(
      "\r"                // welcome: go on
      "file.zip\r" "2\r"  // restored
      "bad.txt\r" " "     // refused
      "nope.zip\r" "1\r"  // not on the volume
      "b.arc\r" "3\r"     // restored
      "\r" "Y");          // leave
  EXPECT_EQ(code, 1);
  EXPECT_EQ(get("FLAG.TXT"), std::string("FLAG FILE.ZIP B.ARC \r\x1A\r\n"));
  EXPECT_EQ(get("CALLS.LOG"),
            "-=\xF0 \"FILE.ZIP    \" Restored from Volume# \"2\" \xF0=-\r\n"
            "-=\xF0 \"BAD.TXT     \" is not a valid Filename! \xF0=-\r\n"
            "-=\xF0 ERR: 46  No File Match  NOPE.ZIP     V1 \xF0=-\r\n"
            "-=\xF0 \"B.ARC       \" Restored from Volume# \"3\" \xF0=-\r\n");
  ASSERT_EQ(runs_.size(), 5u);
  EXPECT_EQ(runs_[0].tail, "Marigold RESTORE\\*.ZIP");
  EXPECT_EQ(runs_[1].tail, "Marigold RESTORE\\*.ARC");
  EXPECT_EQ(runs_[2].tail, " /C Tape RESTORE \\BACKUP\\FILE.ZIP RESTORE\\ /O/V=2 > TAPETEMP.");
  EXPECT_EQ(runs_[3].tail, " /C Tape RESTORE \\BACKUP\\NOPE.ZIP RESTORE\\ /O/V=1 > TAPETEMP.");
  EXPECT_EQ(runs_[4].tail, " /C Tape RESTORE \\BACKUP\\B.ARC RESTORE\\ /O/V=3 > TAPETEMP.");
  // The status line was switched on and the title set, whatever the
  // control file said.
  EXPECT_TRUE(hingewrk::STATLINE);
  EXPECT_FALSE(hingewrk::MORECHK);
  EXPECT_EQ(hingewrk::PROGNAME, "Reelgate - by Corvane");
}

TEST_F(Flow, QuitAtTheWelcomeScreen) {
  EXPECT_EQ(visit("q"), 1);
  EXPECT_TRUE(runs_.empty());
  EXPECT_FALSE(exists("FLAG.TXT"));
  EXPECT_EQ(get("CALLS.LOG"), "");
}

// The flag file tells of this visit only: one that restores nothing (quit
// at the welcome screen, left with no file, a request that failed) leaves
// none behind, though an earlier visit's was there.
TEST_F(Flow, AVisitWithoutARestoreLeavesNoFlagFileOfAnEarlierOne) {
  EXPECT_EQ(visit("\r" "file.zip\r" "2\r" "\r" "Y"), 1);
  ASSERT_EQ(get("FLAG.TXT"), std::string("FLAG FILE.ZIP \r\x1A\r\n"));
  for (std::string keys : {"q", "\r" "\r" "Y", "\r" "nope.zip\r" "1\r" "\r" "Y"}) {
    SCOPED_TRACE(keys);
    put("FLAG.TXT", "FLAG FILE.ZIP \r\x1A\r\n");
    boot();
    EXPECT_EQ(visit(keys), 1);
    EXPECT_FALSE(exists("FLAG.TXT"));
    EXPECT_FALSE(exists("FLAG.TXT.NEW"));
  }
  // A flag file in a directory that is not there is no flag file either.
  boot();
  config({"The Board", "5", "BACKUP", "RESTORE", "3", "CALLS.LOG", "0", "0", "NODIR\\FLAG.TXT", "ZIP"});
  EXPECT_EQ(visit("q"), 1);
}

TEST_F(Flow, ErrorLineStaysUntilASuccess) {
  EXPECT_EQ(visit("\r" "nope.zip\r" "1\r" "bad\r" " " "\r" "Y"), 1);
  // The name screens after the failure (the retry after a refused name
  // included) showed the error line; leaving with no file writes no flag.
  std::string out = pc::testing::console_output();
  std::string error = " -=\xF0 #46 No File Match  of NOPE.ZIP     on volume 1 \xF0=-";
  std::size_t first = out.find(error);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find(error, first + 1), std::string::npos);
  EXPECT_FALSE(exists("FLAG.TXT"));
}

TEST_F(Flow, TimeRunsOutWhileWaiting) {
  pc::testing::type("\r");
  pc::testing::type_at(200000, "\r");  // the welcome's Enter, after the one minute the caller has
  put("HINGEWRK.CTL", "MAXTIME 1\r\n");
  EXPECT_EQ(exit_code_of([] { REELGATE(); }), 0);
  EXPECT_FALSE(exists("FLAG.TXT"));
}

}  // namespace
