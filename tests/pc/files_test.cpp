// DOS files on Linux: names found without regard to case, the trailing dot,
// "\" as separator, DOS error numbers, and lines written whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <map>
#include <sstream>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/files.h"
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

// Only a regular file is read: a FIFO nobody writes to or a device that
// never ends would hold the node for good. Each is refused at once, like a
// file that cannot be opened; a FIFO nobody reads is not written to either.
TEST_F(Files, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  fs::create_symlink("/dev/zero", "zero");
  fs::create_symlink("/dev/null", "null");
  fs::create_directory("adir");
  for (const char* name : {"pipe", "zero", "null", "adir"}) {
    SCOPED_TRACE(name);
    TextFile f(name);
    EXPECT_EQ(f.reset(), ACCESS_DENIED);
    std::string bytes;
    EXPECT_EQ(read_file(name, bytes), ACCESS_DENIED);
  }
  TextFile log("pipe");
  EXPECT_NE(log.append(), DOS_OK);
  EXPECT_NE(log.rewrite(), DOS_OK);
  put("plain", "a line\r\n");
  TextFile plain("plain");
  ASSERT_EQ(plain.reset(), DOS_OK);  // through a link too
  fs::create_symlink("plain", "link");
  TextFile link("link");
  EXPECT_EQ(link.reset(), DOS_OK);
}

// A filesystem of 64 KiB mounted in the scratch directory for one test, and
// gone with it.
class TinyDisk {
 public:
  explicit TinyDisk(const fs::path& where) : path_(where) {
    fs::create_directory(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TinyDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// One node's lines: distinct per node and numbered, so a torn, glued or
// doubled line shows.
std::string node_line(char node, int n) {
  char text[128];
  std::snprintf(text, sizeof text, "node %c line %04d ", node, n);
  return text + std::string(80, node);
}

// A node appends each line to the call log (a DOS text file) and the
// sysop log (the host's line append) until `refusals` lines were refused.
void append_until_full(char node, int first, int refusals) {
  int refused = 0;
  for (int n = first; refused < refusals && n < first + 2000; ++n) {
    TextFile call_log("DISK\\CALLS.LOG");
    bool ok = call_log.append() == DOS_OK && call_log.writeln(node_line(node, n)) == DOS_OK;
    call_log.close();
    ok = host::append_line("disk/reelgate.log", node_line(node, n) + "\n") == 0 && ok;
    if (!ok) ++refused;
  }
}

// Both nodes at once, each in its own process.
void two_nodes(int first, int refusals) {
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    if (children[i] == 0) {
      append_until_full(char('A' + i), first, refusals);
      ::_exit(0);
    }
  }
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
}

// Every line of the file is a whole node line, ended as the file ends its
// lines, and each node's numbers only grow.
void expect_whole_lines(const std::string& bytes, const std::string& end) {
  std::regex line("node ([AB]) line ([0-9]{4}) (A{80}|B{80})");
  std::map<char, int> last;
  std::size_t at = 0, lines = 0;
  while (at < bytes.size()) {
    std::size_t stop = bytes.find(end, at);
    ASSERT_NE(stop, std::string::npos) << "a line without its end: " << bytes.substr(at);
    std::string text = bytes.substr(at, stop - at);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << "a torn or glued line: " << text;
    char node = m.str(1)[0];
    ASSERT_EQ(m.str(3)[0], node) << text;
    int n = std::stoi(m.str(2));
    EXPECT_GT(n, last[node]) << text;
    last[node] = n;
    at = stop + end.size();
    ++lines;
  }
  EXPECT_GT(lines, 0u);
}

TEST_F(Files, LogsOnAFullDiskHoldOnlyWholeLinesWithTwoNodesWriting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small filesystem";
  TinyDisk disk(dir_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  put(dir_ / "disk" / "CALLS.LOG", "");
  put(dir_ / "disk" / "filler", std::string(12 * 1024, 'f'));  // the room freed later
  two_nodes(1, 5);
  std::string call_log = get(dir_ / "disk" / "CALLS.LOG"), sysop_log = get(dir_ / "disk" / "reelgate.log");
  expect_whole_lines(call_log, "\r\n");
  expect_whole_lines(sysop_log, "\n");
  // Every block taken: what is left in each file's last block takes whole
  // lines, and then a line is refused with the file as it was, though part
  // of the line would have fitted.
  {
    std::ofstream rest(dir_ / "disk" / "rest", std::ios::binary);
    for (int i = 0; i < 64 && rest; ++i) rest << std::string(1024, 'r') << std::flush;
  }
  for (int n = 5000;; ++n) {
    ASSERT_LT(n, 5100) << "the disk never filled";
    std::string line = node_line('A', n);
    TextFile log("DISK\\CALLS.LOG");
    bool ok = log.append() == DOS_OK && log.writeln(line) == DOS_OK;
    log.close();
    EXPECT_EQ(get(dir_ / "disk" / "CALLS.LOG"), ok ? call_log + line + "\r\n" : call_log);
    if (!ok) break;
    call_log += line + "\r\n";
  }
  for (int n = 5000;; ++n) {
    ASSERT_LT(n, 5100) << "the disk never filled";
    std::string line = node_line('A', n) + "\n";
    int error = host::append_line("disk/reelgate.log", line);
    EXPECT_EQ(get(dir_ / "disk" / "reelgate.log"), error == 0 ? sysop_log + line : sysop_log);
    if (error != 0) {
      EXPECT_EQ(error, -ENOSPC);
      break;
    }
    sysop_log += line;
  }

  // Room again: both go on where the files ended, no line glued to a piece.
  fs::remove(dir_ / "disk" / "filler");
  fs::remove(dir_ / "disk" / "rest");
  two_nodes(6000, 3);
  expect_whole_lines(get(dir_ / "disk" / "CALLS.LOG"), "\r\n");
  expect_whole_lines(get(dir_ / "disk" / "reelgate.log"), "\n");
  EXPECT_GT(get(dir_ / "disk" / "CALLS.LOG").size(), call_log.size() + 2048);
}
