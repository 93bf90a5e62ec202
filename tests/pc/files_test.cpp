// DOS files on Linux: names found without regard to case, the trailing dot,
// "\" as separator, DOS error numbers, and lines written whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/testing/machine.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using namespace pc;

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
  }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string get(const fs::path& p) { return test_support::read_file(p); }
  static std::string first_line(std::string_view name) {
    TextFile f(name);
    EXPECT_EQ(f.reset(), 0) << name;
    std::string line;
    f.read_line(line);
    return line;
  }
  test_support::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(Files, OpenFindsANameThatDiffersInCaseAndTheExactSpellingWins) {
  put("HingeWrk.Ctl", "mixed");
  EXPECT_EQ(first_line("HINGEWRK.CTL"), "mixed");
  EXPECT_EQ(first_line("hingewrk.ctl"), "mixed");
  put("hingewrk.ctl", "lower");
  EXPECT_EQ(first_line("hingewrk.ctl"), "lower");
  EXPECT_EQ(first_line("HingeWrk.Ctl"), "mixed");
}

TEST_F(Files, TrailingDotMeansNoExtensionAndBackslashSeparates) {
  fs::create_directories("Restore/Sub");
  put("Restore/Sub/tapetemp", "captured");
  EXPECT_EQ(first_line("RESTORE\\SUB\\TAPETEMP."), "captured");
  EXPECT_EQ(first_line("C:restore\\sub\\TapeTemp"), "captured");
  EXPECT_EQ(first_line((dir_ / "restore/SUB/tapetemp.").string()), "captured");
}

TEST_F(Files, NewFileIsCreatedAsSpelledAndRewriteReusesACaseVariant) {
  TextFile f("TAPETEMP.");
  ASSERT_EQ(f.rewrite(), 0);
  ASSERT_EQ(f.writeln("one"), 0);
  ASSERT_EQ(f.close(), 0);
  EXPECT_EQ(get("TAPETEMP"), "one\r\n");
  put("Flag.Dat", "old contents that are longer");
  TextFile g("FLAG.DAT");
  ASSERT_EQ(g.rewrite(), 0);
  g.write("FLAG ");
  g.close();
  EXPECT_EQ(get("Flag.Dat"), "FLAG ");
  EXPECT_FALSE(fs::exists("FLAG.DAT"));
}

TEST_F(Files, ErrorNumbers) {
  fs::create_directory("adir");
  put("file", "x");
  TextFile f;
  f.assign("missing.txt");
  EXPECT_EQ(f.reset(), FILE_NOT_FOUND);
  f.assign("nodir\\x.txt");
  EXPECT_EQ(f.reset(), PATH_NOT_FOUND);
  f.assign("file\\x.txt");  // a file on the way is not a directory
  EXPECT_EQ(f.reset(), PATH_NOT_FOUND);
  EXPECT_EQ(f.rewrite(), PATH_NOT_FOUND);
  f.assign("adir");
  EXPECT_EQ(f.reset(), ACCESS_DENIED);
  EXPECT_EQ(f.rewrite(), ACCESS_DENIED);
  f.assign("missing.log");
  EXPECT_EQ(f.append(), FILE_NOT_FOUND);
  TextFile closed("file");
  std::string line;
  EXPECT_EQ(closed.read_line(line), FILE_NOT_OPEN);
  EXPECT_EQ(closed.writeln("x"), FILE_NOT_OPEN);
  EXPECT_EQ(closed.close(), FILE_NOT_OPEN);
  ASSERT_EQ(closed.reset(), 0);
  EXPECT_EQ(closed.writeln("x"), FILE_NOT_OPEN_FOR_OUTPUT);
  if (::geteuid() != 0) {
    fs::permissions("file", fs::perms::none);
    EXPECT_EQ(closed.reset(), ACCESS_DENIED);
  }
}

TEST_F(Files, AppendedLinesReachTheFileAtEachLineEnd) {
  put("CALLS.LOG", "first\r\n");
  TextFile log("calls.log");
  ASSERT_EQ(log.append(), 0);
  log.write("second ");
  EXPECT_EQ(get("CALLS.LOG"), "first\r\n");  // a part line waits for its end
  log.writeln("line");
  EXPECT_EQ(get("CALLS.LOG"), "first\r\nsecond line\r\n");
  // Another node appends in between: lines stay whole and in order.
  TextFile other("CALLS.LOG");
  ASSERT_EQ(other.append(), 0);
  other.writeln("other node");
  log.writeln("third");
  log.close();
  other.close();
  EXPECT_EQ(get("CALLS.LOG"), "first\r\nsecond line\r\nother node\r\nthird\r\n");
}

TEST_F(Files, AppendAfterATrailingCtrlZKeepsTheLinesReadable) {
  put("log", "old\r\n\x1A");
  TextFile log("log");
  ASSERT_EQ(log.append(), 0);
  log.writeln("new");
  log.close();
  EXPECT_EQ(get("log"), "old\r\nnew\r\n");
}

TEST_F(Files, WrittenBytesAreKeptExactly) {
  TextFile f("flag");
  ASSERT_EQ(f.rewrite(), 0);
  f.write("FLAG A.ZIP ");
  f.write(std::string("\r\x1A\r\n"));
  f.close();
  EXPECT_EQ(get("flag"), std::string("FLAG A.ZIP \r\x1A\r\n"));
}

TEST_F(Files, WholeFileServices) {
  ASSERT_EQ(write_file("PCBOARD.SYS", std::string("\x00\x01\x02", 3)), 0);
  std::string bytes;
  ASSERT_EQ(read_file("pcboard.sys", bytes), 0);
  EXPECT_EQ(bytes, std::string("\x00\x01\x02", 3));
  EXPECT_EQ(read_file("nothere", bytes), FILE_NOT_FOUND);
  EXPECT_EQ(rename_file("PCBoard.sys", "renamed.sys"), 0);
  EXPECT_TRUE(fs::exists("renamed.sys"));
  EXPECT_EQ(erase_file("RENAMED.SYS"), 0);
  EXPECT_EQ(erase_file("RENAMED.SYS"), FILE_NOT_FOUND);
  fs::create_directory("Dir");
  EXPECT_TRUE(is_directory("DIR"));
  EXPECT_FALSE(is_directory("nothing"));
  EXPECT_EQ(erase_file("dir"), ACCESS_DENIED);
}

}  // namespace
