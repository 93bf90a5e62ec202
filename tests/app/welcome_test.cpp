// The welcome screen, its keys, and the clean-up runs of dlz.com.
#include <filesystem>
#include <string>

#include "app/visit.h"
#include "handoff/caller.h"
#include "door/status.h"
#include "pc/dos.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

// Every test here starts from the same eleven-line configuration, already loaded.
class Welcome : public visittest::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    // The fourth line, RESTORE, is the directory the clean-up works in, and the tenth and
    // eleventh, ZIP and ARC, are the extensions it runs dlz.com for, as the tail checks below
    // show.
    config({"The Board", "5", "BACKUP", "RESTORE", "3", "", "0", "0", "FLAG.TXT", "ZIP", "ARC"});
    load_config();
  }
};

// The expected counts equal (75 − name length) / 2 rounded down: 40 characters give 17 spaces, 39
// give 18, 3 give 36, and the empty name gives 37.
TEST_F(Welcome, BoardNameIsCentredFromWhereTheCursorStands) {
  // Column 0 is outside the console's window: locally the line starts where
  // the cursor stood, here row 1 after the clear.
  struct Case {
    std::string name;
    std::size_t spaces;
  } cases[] = {{std::string(40, 'B'), 17}, {"", 37}, {"ABC", 36}, {std::string(40, 'C').substr(0, 39), 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    INITALIZE();
    BOARDNMS = c.name;
    // Enter is queued first so the welcome's key wait returns and OPENSCRN comes back instead of
    // ending the program.
    pc::testing::type("\r");
    OPENSCRN();
    std::string console = pc::testing::console_output();
    // A search, not an equality test, because the console also holds the rest of the welcome text.
    std::string expect = std::string(c.spaces, ' ') + c.name + "\r\n";
    EXPECT_NE(console.find(expect), std::string::npos);
  }
}

TEST_F(Welcome, ScreenTextsAndColours) {
  // The x, the space and the ESC are ignored; only the q ends the screen, with exit code 1.
  pc::testing::type("x \x1bq");
  EXPECT_EQ(exit_code_of([] { OPENSCRN(); }), 1);
  // What stood on the screen just before LATER cleared it.
  std::string out = pc::testing::console_output();
  std::string half;
  // Eight four-byte pieces plus the final dash make each half 33 bytes, so 1 + 33 + 7 (" V.2.2 ")
  // + 33 gives the 74 checked below.
  for (int i = 0; i < 8; ++i) half += "-=\xF0=";
  half += "-";
  std::string banner = " " + half + " V.2.2 " + half;
  ASSERT_EQ(banner.size(), 74u);
  // Each text is looked for anywhere in the output, since the screen itself has already been
  // cleared.
  for (std::string_view text : {std::string_view("Welcomes you to the Restore DOOR for the Vantrel Tape Drive.\r\n"),
                                std::string_view(" IMPORTANT NOTE:  You MUST! know the Filenames and Volume #'s to restore."),
                                std::string_view(banner),
                                std::string_view("  A maximum of \"6\" files will be allowed to be restored per session."),
                                std::string_view("download hit \"Q\" now and return to the board."),
                                std::string_view(" Hit \"Q\" to quit now or ENTER to continue. ")}) {
    EXPECT_NE(out.find(text), std::string::npos) << text;
  }
}

TEST_F(Welcome, EnterLeavesTheStandbyNotice) {
  pc::testing::type("\r");
  OPENSCRN();
  // After Enter: the notice alone, 15 on 0, at column 25 of row 10.
  EXPECT_EQ(row(10).substr(24, 32), "Please Standby...Processing info");
  EXPECT_EQ(attr(25, 10), 0x0F);
  // A blank row 7 shows that the welcome text went before the notice was drawn.
  EXPECT_EQ(row(7).find_first_not_of(' '), std::string::npos);
}

TEST_F(Welcome, QuitKeysEndWithoutCleanUp) {
  // A capital Q, a lower-case q, and a q after keys the screen ignores.
  for (const char* keys : {"Q", "q", "a b\x1b" "q"}) {
    SCOPED_TRACE(keys);
    runs_.clear();
    pc::testing::type(keys);
    // DELETE comes after OPENSCRN so the test can show that quitting ends the program before any
    // clean-up: no dlz.com run and no FLAG.TXT.
    EXPECT_EQ(exit_code_of([] {
                OPENSCRN();
                DELETE();
              }),
              1);
    EXPECT_TRUE(runs_.empty());
    EXPECT_FALSE(exists("FLAG.TXT"));
    EXPECT_EQ(attr(1, 1), 0x07);  // colours 7 on 0 and a cleared screen
    EXPECT_EQ(row(10).find_first_not_of(' '), std::string::npos);
  }
}

TEST_F(Welcome, CleanUpRunsOncePerExtensionInOrder) {
  // One dlz.com run per extension, in configuration order, with a tail made of the access word, a
  // space, the restore directory and \*.extension.
  DELETE();
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[0].program, "dlz.com");
  EXPECT_EQ(runs_[0].tail, "Marigold RESTORE\\*.ZIP");
  EXPECT_EQ(runs_[1].program, "dlz.com");
  EXPECT_EQ(runs_[1].tail, "Marigold RESTORE\\*.ARC");
}

TEST_F(Welcome, AccessWordIsTheSysopsSetting) {
  // A value set in DLZ_ACCESS_WORD takes the place of Marigold at the start of the tail.
  pc::testing::set_env("DLZ_ACCESS_WORD", "Lantern");
  DELETE();
  ASSERT_EQ(runs_.size(), 2u);
  EXPECT_EQ(runs_[0].tail, "Lantern RESTORE\\*.ZIP");
}

TEST_F(Welcome, WithoutAnAccessWordTheStatusLineSaysTheCleanUpWasRefused) {
  // An unset variable and an empty one are both checked, and both must give the same refusal.
  for (bool set_empty : {false, true}) {
    SCOPED_TRACE(set_empty);
    runs_.clear();
    hingewrk::status_startup();
    if (set_empty) pc::testing::set_env("DLZ_ACCESS_WORD", "");
    else pc::testing::unset_env("DLZ_ACCESS_WORD");
    DELETE();
    EXPECT_TRUE(runs_.empty()) << "dlz.com would only refuse";
    // The status line is switched on so DISPLAY_STATUS draws row 25, where the notice is expected.
    hingewrk::STATLINE = true;
    hingewrk::DISPLAY_STATUS();
    std::string status = row(25);
    EXPECT_NE(status.find("Clean-up refused: DLZ_ACCESS_WORD is not set"), std::string::npos) << status;
    EXPECT_EQ(status.find("Node"), std::string::npos) << "the notice takes the title's place";
    EXPECT_EQ(row(24).find("Clean-up"), std::string::npos) << "the caller's rows stay as they were";
    // And the sysop log keeps it for later.
    const std::vector<std::string>& log = pc::testing::sysop_log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Clean-up of RESTORE\\ refused: DLZ_ACCESS_WORD is not set"), std::string::npos)
        << log.back();
  }
}

TEST_F(Welcome, AFailedCleanUpRunIsLogged) {
  // Only runs whose tail ends in ARC fail, with code 2, so the single log line must name that run
  // and that code.
  pc::testing::set_exec_handler([](std::string_view, std::string_view tail) { return tail.ends_with("ARC") ? 2 : 0; });
  DELETE();
  const std::vector<std::string>& log = pc::testing::sysop_log_lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Clean-up of RESTORE\\*.ARC failed: dlz.com exit code 2"), std::string::npos) << log[0];
}

TEST_F(Welcome, EmptyExtensionSelectsNamesWithoutOne) {
  // The state is reset before a second configuration is loaded over the one the fixture loaded.
  visit_startup();
  INITALIZE();
  config({"B", "5", "T", "\\SRV\\R", "3", "", "0", "0", "F", "ZIP", ""});
  load_config();
  DELETE();
  ASSERT_EQ(runs_.size(), 2u);
  // An empty eleventh line still gives a run, and its pattern ends in "*." with nothing after the
  // dot.
  EXPECT_EQ(runs_[1].tail, "Marigold \\SRV\\R\\*.");
}

TEST_F(Welcome, NoCleanUpWithoutARestoreDirectory) {
  // An empty directory line, one of blanks, a lone backslash, and a file cut off before the fourth
  // line: none of them may start dlz.com.
  for (auto lines : {std::vector<std::string>{"B", "5", "T", "", "3", "", "0", "0", "F", "ZIP"},
                     std::vector<std::string>{"B", "5", "T", "  ", "3", "", "0", "0", "F", "ZIP"},
                     std::vector<std::string>{"B", "5", "T", "\\", "3", "", "0", "0", "F", "ZIP"},
                     std::vector<std::string>{"B", "5", "T"}}) {
    visit_startup();
    INITALIZE();
    config(lines);
    load_config();
    // Cleared just before DELETE so only its runs are counted.
    runs_.clear();
    DELETE();
    EXPECT_TRUE(runs_.empty()) << RESTPTHS.str();
  }
}

// Restores cut short left Tape's scratch directories, partial files and
// all. Each is removed, with or without an access word; nothing else is,
// and a link is never followed out of the restore directory.
TEST_F(Welcome, CleanUpRemovesScratchLeftByCutRestores) {
  namespace fs = std::filesystem;
  // The tree is rebuilt on each pass because the first pass deletes the scratch directories.
  for (bool word : {true, false}) {
    SCOPED_TRACE(word);
    if (!word) pc::testing::unset_env("DLZ_ACCESS_WORD");
    fs::create_directories(dir_ / "RESTORE" / ".Tape-a1B2c3" / "GAMES");
    put("RESTORE/.Tape-a1B2c3/GAMES/BIG.ZIP", std::string(5000, 'x'));
    fs::create_directories(dir_ / "RESTORE" / ".Tape-zzzzzz");
    // The directories that must go have six characters after ".Tape-"; this one has four and must
    // stay.
    fs::create_directories(dir_ / "RESTORE" / ".Tape-kept");  // not Tape's
    put("RESTORE/.Tape-qwerty", "a file, not a scratch directory");
    fs::create_directories(dir_ / "OUTSIDE");
    put("OUTSIDE/KEEP.ZIP", "outside");
    // A link named like scratch but pointing outside: it must stay, and KEEP.ZIP must be left as
    // it is.
    fs::create_symlink(dir_ / "OUTSIDE", dir_ / "RESTORE" / ".Tape-linked");
    // Only the log lines added after this count are checked, so the second pass ignores what the
    // first one logged.
    std::size_t logged = pc::testing::sysop_log_lines().size();
    DELETE();
    EXPECT_FALSE(fs::exists(dir_ / "RESTORE" / ".Tape-a1B2c3"));
    EXPECT_FALSE(fs::exists(dir_ / "RESTORE" / ".Tape-zzzzzz"));
    EXPECT_TRUE(fs::is_directory(dir_ / "RESTORE" / ".Tape-kept"));
    EXPECT_TRUE(exists("RESTORE/.Tape-qwerty"));
    EXPECT_EQ(get("OUTSIDE/KEEP.ZIP"), "outside");
    EXPECT_TRUE(fs::is_symlink(dir_ / "RESTORE" / ".Tape-linked"));
    std::string log;
    const std::vector<std::string>& lines = pc::testing::sysop_log_lines();
    for (std::size_t i = logged; i < lines.size(); ++i) log += lines[i] + "\n";
    EXPECT_NE(log.find("Removed RESTORE\\.Tape-a1B2c3, left by a restore cut short"), std::string::npos) << log;
    EXPECT_NE(log.find("Removed RESTORE\\.Tape-zzzzzz"), std::string::npos) << log;
    // std::filesystem::create_symlink throws if the link already exists, so it is removed before
    // the next pass.
    fs::remove(dir_ / "RESTORE" / ".Tape-linked");
  }
}

// The nine-line fixture has no extension lines, so there is nothing to run dlz.com for.
TEST_F(Welcome, NoExtensionsNoRuns) {
  visit_startup();
  INITALIZE();
  put_fixture("nine_lines.cfg", "reelgate.cfg");
  load_config();
  DELETE();
  EXPECT_TRUE(runs_.empty());
}

}  // namespace
