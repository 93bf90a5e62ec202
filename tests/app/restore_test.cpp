// The volume entry and the tape run's command tail.
#include <string>

#include "app/visit.h"
#include "pc/crt.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

// The configuration gives a standby time text of " 5 to 10 ", a restore directory with leading and
// trailing backslashes, 3 as the top of the volume prompt's range, and no call log name. RESTORE
// shows the first two unchanged.
class Restore : public visittest::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    config({"The Board", " 5 to 10 ", "BACKUP", "\\SRV\\RESTORE\\", "3", "", "0", "0", "FLAG.TXT", "ZIP"});
    load_config();
  }
};

TEST_F(Restore, OnlyAVolumeFromOneToTheCountIsTaken) {
  // The entries 0, 4, a and - are each refused and the field is offered again. Only 3 is kept, and
  // every key is consumed.
  pc::testing::type("0" "\r" "4" "\r" "a" "\r" "-" "\r" "3" "\r");
  GETVOL();
  EXPECT_EQ(RESTVOLS, "3");
  EXPECT_FALSE(pc::keypressed());
  EXPECT_EQ(row(20).substr(6, 18), " Volume # ( 1 - 3)");
  EXPECT_EQ(row(19).substr(26, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(row(16).substr(0, 38), "   Enter the VOLUME # to restore from,");
}

TEST_F(Restore, EnterAndNoAtTheLeaveQuestionOffersTheFieldAgain) {
  // Enter on the empty field raises the leave question, n declines it, and 2 is then taken.
  pc::testing::type("\rn2\r");
  GETVOL();
  EXPECT_EQ(RESTVOLS, "2");
}

TEST_F(Restore, TailForATapeDirectoryWithoutBackslashes) {
  RESTNAMES = "FILE.ZIP";
  RESTVOLS = "2";
  put("TAPETEMP", "an earlier request's output");
  // The default handler must not recreate TAPETEMP here. That way the lambda can see whether
  // RESTORE removed the earlier capture before running the program.
  write_capture_ = false;
  bool old_capture_seen = true;
  pc::testing::set_exec_handler([&](std::string_view program, std::string_view tail) {
    runs_.push_back({std::string(program), std::string(tail)});
    old_capture_seen = exists("TAPETEMP");
    return 0;
  });
  RESTORE();
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].program, "C:\\COMMAND.COM");
  EXPECT_EQ(runs_[0].tail, " /C Tape RESTORE \\BACKUP\\FILE.ZIP \\SRV\\RESTORE\\ /O/V=2 > TAPETEMP.");
  EXPECT_FALSE(old_capture_seen);
}

TEST_F(Restore, TheRunCountsOnlyWhenTheTapeProgramEndedWell) {
  RESTNAMES = "FILE.ZIP";
  RESTVOLS = "2";
  for (int code : {0, 1}) {
    // TAPERAN follows the program's exit code and is true only for 0.
    pc::testing::set_exec_handler([code](std::string_view, std::string_view) { return code; });
    RESTORE();
    EXPECT_EQ(TAPERAN, code == 0) << code;
  }
}

TEST_F(Restore, InterpreterIsTheOneComspecNames) {
  pc::testing::set_env("COMSPEC", "/opt/bbs/cmd");
  RESTNAMES = "A.ZIP";
  RESTVOLS = "1";
  RESTORE();
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].program, "/opt/bbs/cmd");
}

TEST_F(Restore, StandbyNoteShowsTheTimeLineUnchanged) {
  RESTNAMES = "FILE.ZIP";
  RESTVOLS = "2";
  RESTORE();
  EXPECT_EQ(row(18).substr(48, 20), "Restoring \"FILE.ZIP\"");
  EXPECT_EQ(row(19).substr(53, 14), "From Volume #2");
  EXPECT_EQ(row(20).substr(52, 16), "Please STANDBY..");
  // The configured text is inserted with its own spaces, hence the doubled spaces around it.
  EXPECT_EQ(row(21).substr(51, 23), "takes  5 to 10  minutes");
  EXPECT_EQ(attr(60, 18), 0x0C);  // the name in 12
}

}  // namespace
