// The entry field, the name check, the leave question and the flag file.
#include <string>

#include "app/visit.h"
#include "pc/crt.h"
#include "door/output.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

// Each test starts on a freshly booted virtual machine from VisitTest, with the configuration
// below already loaded. Accepted extensions and the call log's name therefore come from it.
class Entry : public visittest::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    // NamesAcceptedAndRefused checks names against the extension lines ZIP, arc and GZ. As that
    // test expects, the lowercase arc entry admits neither FILE.ARC nor file.arc, while FILE.ZIP
    // and .GZ pass.
    config({"The Board", "5", "BACKUP", "RESTORE", "3", "CALLS.LOG", "0", "0", "FLAG.TXT", "ZIP", "arc", "GZ"});
    load_config();
    // The call log must exist and start empty, because refused names append one line each and
    // tests compare its whole text.
    put("CALLS.LOG", "");
  }
  // The tests that use this read the field back from row 12 at offset 19 and expect at most twelve
  // characters. These settings, field() and those offsets must change together.
  void name_field() {
    EX = 12;
    H = 12;
    V = 20;
    FG = 31;
    BG = 1;
  }
  // This reads thirteen cells from offset 19 of row 12, so a seven-character entry reads back as
  // the seven characters and six spaces.
  std::string field() { return row(12).substr(19, 13); }
  // This mimics a successful restore by hand. TOTFILES is bumped first because the tables are used
  // from index 1. The display entry pads the name to 12, then adds three spaces and the volume, so
  // FIRST.ZIP on volume 1 becomes FIRST.ZIP, six spaces, 1: sixteen characters in all.
  void restored(const std::string& name, const std::string& volume) {
    ++TOTFILES;
    FLAGGEDS[TOTFILES] = name;
    DISPLAYS[TOTFILES] = std::string(PADDED(name, 12).view()) + "   " + volume;
  }
};

TEST_F(Entry, FieldTakesOnlyNameCharactersInUpperCase) {
  name_field();
  // The star, question mark, colon, space and the 0x01 byte are dropped and letters are
  // upper-cased. Enter then ends the field with seven characters kept.
  pc::testing::type("a*?: b\x01z9-_~\r");
  INKEYFIL();
  EXPECT_EQ(NES, "ABZ9-_~");
  EXPECT_EQ(NN, 7);
  EXPECT_EQ(FF, 0);
  EXPECT_EQ(field(), "ABZ9-_~      ");
  EXPECT_EQ(attr(20, 12), 0x1F);  // typed characters 15 on 1
  EXPECT_EQ(attr(28, 12), 0x9F);  // empty cells 31 on 1: blinking white on blue
}

TEST_F(Entry, ThirteenthCharacterEndsTheEntryWithTwelve) {
  name_field();
  // Twelve letters fill the field. The thirteenth key ends the entry without being stored.
  pc::testing::type("abcdefghijklmQ");
  INKEYFIL();
  EXPECT_EQ(NES, "ABCDEFGHIJKL");
  EXPECT_EQ(FF, 0);
  EXPECT_EQ(hingewrk::TCOLOR, 15);  // the normal colours are back
  EXPECT_EQ(hingewrk::BCOLOR, 0);
  // The "m" was dropped; the "Q" still waits, unread.
  EXPECT_TRUE(pc::keypressed());
}

TEST_F(Entry, BackspaceEditsScreenAndText) {
  name_field();
  // Two backspaces on an empty field change nothing. The third removes the B from both the text
  // and the screen.
  pc::testing::type("\b\bab\b\r");
  INKEYFIL();
  EXPECT_EQ(NES, "A");
  EXPECT_EQ(field().substr(0, 3), "A  ");
}

TEST_F(Entry, ArrowKeysDoNothing) {
  name_field();
  // Each ESC [ A to D sequence is taken whole, so none of its bytes reaches the text.
  pc::testing::type("a\x1b[A\x1b[B\x1b[C\x1b[Db\r");
  INKEYFIL();
  EXPECT_EQ(NES, "AB");
}

TEST_F(Entry, VolumeFieldEndsAtTheSecondDigit) {
  EX = 1;
  H = 20;
  V = 29;
  FG = 31;
  BG = 1;
  // No Enter is typed. With these settings the field holds one character, so the second digit ends
  // the entry and only the first is kept.
  pc::testing::type("23");
  INKEYFIL();
  EXPECT_EQ(NES, "2");
}

TEST_F(Entry, LeaveQuestionNoStaysAndBlanksTheQuestion) {
  name_field();
  // Enter on an empty field asks the leave question. Answering without leaving returns empty text
  // and clears row 24 again.
  pc::testing::type("\rxn");
  INKEYFIL();
  EXPECT_EQ(FF, 1);
  EXPECT_EQ(NES, "");
  EXPECT_NE(pc::testing::console_output().find("Leave the Reelgate now (Y/N)"), std::string::npos);
  EXPECT_EQ(row(24).find_first_not_of(' '), std::string::npos);
}

TEST_F(Entry, LeavingWithNoFilesWritesNoFlagFile) {
  name_field();
  // Y ends the program with exit code 1. With no restored files, no flag file is written.
  pc::testing::type("\ry");
  EXPECT_EQ(exit_code_of([] { INKEYFIL(); }), 1);
  EXPECT_FALSE(exists("FLAG.TXT"));
}

TEST_F(Entry, LeavingAfterTwoRestoresWritesTheFlagFile) {
  restored("FIRST.ZIP", "1");
  restored("B.GZ", "3");
  // A stale flag file must be replaced, not appended to.
  put("FLAG.TXT", "an old list that must go");
  name_field();
  pc::testing::type("\rY");
  EXPECT_EQ(exit_code_of([] { INKEYFIL(); }), 1);
  // The file holds FLAG, then each restored name followed by one space, then the closing bytes.
  EXPECT_EQ(get("FLAG.TXT"), std::string("FLAG FIRST.ZIP B.GZ \r\x1A\r\n"));
  EXPECT_FALSE(exists("FLAG.TXT.NEW"));
}

// RERUN and the call log both tell the outcome. A refusal sets RERUN and writes one log line,
// while acceptance leaves both untouched.
TEST_F(Entry, NamesAcceptedAndRefused) {
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {
      {"file.zip", true},   {"FILE.ZIP", true},  {".ZIP", true},       {"A.GZ", false},
      {".GZ", true},        {"FILE.ARC", false}, {"file.arc", false},  {"FILEZIP", false},
      {"FILE.ZI", false},   {"FILE.ZIPX", false}, {"A\\B.ZIP", false}, {"..\\..\\X.ZIP", false},
      {"A/B.ZIP", false},   {"ZIP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The log is emptied for each case, so each check sees only this name's line.
    put("CALLS.LOG", "");
    pc::testing::type(std::string(c.typed) + "\r");
    if (!c.accepted) pc::testing::type(" ");  // the key after " Invalid Filename "
    RERUN = false;  // as the request loop sets it
    GETNAME();
    EXPECT_EQ(RERUN, !c.accepted);
    EXPECT_EQ(get("CALLS.LOG").empty(), c.accepted);
    // This proves a refusal consumed exactly one extra key and an acceptance none.
    EXPECT_FALSE(pc::keypressed());
  }
}

TEST_F(Entry, RefusedNameShowsItsNoticeAndLogsOneLine) {
  // FRONTSPC adds two leading spaces and ENDSPC pads the log line to 60 characters. The name is
  // padded to 12 inside the quotes.
  FRONTSPC = 2;
  ENDSPC = 60;
  pc::testing::type("bad.txt\r ");
  GETNAME();
  std::string out = pc::testing::console_output();
  EXPECT_NE(out.find(" Invalid Filename \r\n"), std::string::npos);
  EXPECT_NE(out.find(" Hit a Key \r\n"), std::string::npos);
  EXPECT_EQ(row(14).find_first_not_of(' '), std::string::npos);  // blanked after the key
  std::string line = "  -=\xF0 \"BAD.TXT     \" is not a valid Filename! \xF0=-";
  line += std::string(60 - line.size(), ' ');
  EXPECT_EQ(get("CALLS.LOG"), line + "\r\n");
}

TEST_F(Entry, RefusedNameWithoutCallLogWritesNothing) {
  // With no call log named, a refusal still sets RERUN but writes nothing.
  CALLLOGS = "";
  pc::testing::type("bad\r ");
  GETNAME();
  EXPECT_TRUE(RERUN);
  EXPECT_EQ(get("CALLS.LOG"), "");
}

TEST_F(Entry, SeventhNameIsRefusedAndTablesStay) {
  // Six entries fill the tables. The seventh name is refused with a limit notice, and neither the
  // tables nor the log change.
  for (int i = 1; i <= 6; ++i) restored("F" + std::to_string(i) + ".ZIP", "1");
  pc::testing::type("seven.zip\r ");
  GETNAME();
  EXPECT_TRUE(RERUN);
  EXPECT_EQ(TOTFILES, 6);
  EXPECT_NE(pc::testing::console_output().find(" Limit of 6 files "), std::string::npos);
  EXPECT_EQ(get("CALLS.LOG"), "");
}

TEST_F(Entry, NameScreenShowsTheBoxAndTheErrorLine) {
  restored("FIRST.ZIP", "1");
  restored("SECOND.ARC", "2");
  // A failed restore is set up by hand. GETNAME builds row 23 from these values (number, message,
  // padded name and volume) and lists the two restored files in the box above.
  ERRYN = 46;
  RESTFAILED = true;
  E = 46;
  TAPEERS = "No File Match ";
  BADNAMES = "GONE.ZIP    ";
  BADVOLS = "3";
  pc::testing::type("nope\r ");  // refused: the error line stays
  GETNAME();
  EXPECT_EQ(row(4).substr(49, 21), "\xC9" + std::string(19, '\xCD') + "\xBB");
  EXPECT_EQ(row(8).substr(49, 21), "\xBA   Filename  \xB3 Vol \xBA");
  EXPECT_EQ(row(10).substr(51, 16), "FIRST.ZIP      1");
  EXPECT_EQ(row(11).substr(51, 16), "SECOND.ARC     2");
  EXPECT_EQ(row(16).substr(49, 21), "\xC8" + std::string(19, '\xCD') + "\xBC");
  // BADNAMES is already padded to twelve and TAPEERS carries a trailing space, which is why the
  // text shows double spaces.
  EXPECT_EQ(row(23).substr(5, 63), " ERROR:  -=\xF0 #46 No File Match  of GONE.ZIP     on volume 3 \xF0=-");
  EXPECT_EQ(attr(6, 23), 0xCF);  // 31 on 4
  EXPECT_EQ(attr(20, 23), 0x0E);  // the number in 14 on 0
  EXPECT_EQ(attr(23, 23), 0x0C);  // the message in 12 on 0
}

TEST_F(Entry, NameScreenLayout) {
  // A twelve-character board name lands at offset 12 of row 7. The accepted name comes back
  // upper-cased, with RERUN left false.
  BOARDNMS = "Twelve Chars";
  pc::testing::type("a.zip\r");
  GETNAME();
  EXPECT_EQ(row(1).substr(25, WH1.size()), WH1);
  EXPECT_EQ(row(2).substr(27, WH2.size()), WH2);
  EXPECT_EQ(row(5), "    Enter the FILENAME to restore," + std::string(46, ' '));
  EXPECT_EQ(row(7).substr(0, 24), std::string(12, ' ') + "Twelve Chars");
  EXPECT_EQ(row(10).substr(0, 33), "   with extension,  NO WILDCARDS ");
  EXPECT_EQ(row(11).substr(17, 17), "\xDA" + std::string(15, '\xC4') + "\xBF");
  EXPECT_EQ(row(12).substr(7, 9), " Filename");
  EXPECT_EQ(row(12)[17], '\xB3');
  EXPECT_EQ(row(12)[33], '\xB3');
  EXPECT_EQ(RESTNAMES, "A.ZIP");
  EXPECT_FALSE(RERUN);
}

}  // namespace
