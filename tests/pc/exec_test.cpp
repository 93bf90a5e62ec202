// Running programs through the machine's own command interpreter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pc/services.h"
#include "pc/bus.h"
#include "pc/dos.h"
#include "pc/testing/machine.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using namespace pc;

namespace {

// Holds the show_args program that install() copies in under other names; the expected outputs
// show it printing each argument in brackets on a line of its own.
const fs::path FIXTURES = test_support::source_file("pc/fixtures");

// Every test runs inside its own scratch directory, which is also the current directory: a file
// written as "fake_shell" is then reached as dir_ / "fake_shell".
class Exec : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    fs::create_directories(dir_ / "bin");
    // The scratch bin comes first in PATH, so programs installed there are found ahead of the
    // system directories.
    pc::testing::set_env("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    // With COMSPEC unset, get_env("COMSPEC") yields the default C:\COMMAND.COM, as the machine
    // tests show.
    pc::testing::unset_env("COMSPEC");
  }
  void install(const fs::path& where) { fs::copy_file(FIXTURES / "show_args", where); }
  static std::string get(const fs::path& p) { return test_support::read_file(p); }
  // scratch_ is declared before dir_ so that it is constructed first; dir_ is initialised from its
  // path.
  test_support::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(Exec, TailReachesTheProgramAsLiteralWordsAndNoShellRuns) {
  install(dir_ / "bin" / "tape");
  // A shell started anywhere would leave this marker.
  std::ofstream("fake_shell") << "#!/bin/sh\ntouch " << (dir_ / "SHELL_RAN").string() << "\n";
  fs::permissions("fake_shell", fs::perms::owner_all);
  // SHELL points at a script whose only effect is to leave SHELL_RAN behind, so any shell started
  // along the way shows.
  pc::testing::set_env("SHELL", (dir_ / "fake_shell").string());
  ASSERT_EQ(exec(get_env("COMSPEC"),
                 "/C Tape RESTORE a|touch`touch_x` ;touch_y &touch_z $(touch_w) \"q\" > TAPETEMP."),
            0);
  EXPECT_EQ(exit_code(), 0);
  // Every word of the tail reaches the program as one argument, quotes and all. Only the final ">
  // TAPETEMP." is taken as a redirect, and its trailing dot means no extension.
  EXPECT_EQ(get("TAPETEMP"),
            "[RESTORE]\n[a|touch`touch_x`]\n[;touch_y]\n[&touch_z]\n[$(touch_w)]\n[\"q\"]\n");
  for (const char* marker : {"SHELL_RAN", "touch_x", "touch_y", "touch_z", "touch_w"})
    EXPECT_FALSE(fs::exists(marker)) << marker;
}

TEST_F(Exec, ProgramNameIsMatchedWithoutRegardToCase) {
  install(dir_ / "bin" / "tape");
  install(dir_ / "dlz.com");  // the current directory comes before PATH
  struct Case {
    const char* tail;
    const char* output;
  } cases[] = {
      {"/C TAPE one >out1", "[one]\n"},
      {"/c Tape two > out2", "[two]\n"},
      {"/C tape.exe three > out3", "[three]\n"},  // Linux programs rarely carry the DOS extension
      {"/C DLZ.COM four > out4", "[four]\n"},
      {"/C dlz five > out5", "[five]\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(exec("C:\\COMMAND.COM", c.tail), 0) << c.tail;
    // The output file is the tail's last word; in the first case it is glued to its '>', so
    // ">out1" becomes "out1".
    std::string file = std::string(c.tail).substr(std::string(c.tail).rfind(' ') + 1);
    if (file[0] == '>') file.erase(0, 1);
    EXPECT_EQ(get(file), c.output) << c.tail;
  }
}

TEST_F(Exec, OutputFileFollowsTheDosNameRules) {
  install(dir_ / "bin" / "tape");
  fs::create_directory("Work");
  std::ofstream("Work/tapetemp") << "stale";
  // "WORK\TAPETEMP." resolves case-blind to the existing Work/tapetemp and truncates "stale"; ">>"
  // below appends to the same file.
  ASSERT_EQ(exec("command.com", "/C tape x > WORK\\TAPETEMP."), 0);
  EXPECT_EQ(get("Work/tapetemp"), "[x]\n");
  ASSERT_EQ(exec("command.com", "/C tape y >> work\\TapeTemp"), 0);
  EXPECT_EQ(get("Work/tapetemp"), "[x]\n[y]\n");
}

TEST_F(Exec, UnknownProgramIsABadCommand) {
  // exec returns 0 because the interpreter itself ran. The missing program shows up only as exit
  // code 1 and the message in the redirected file; a program path that does not exist fails exec
  // itself with FILE_NOT_FOUND.
  ASSERT_EQ(exec("C:\\COMMAND.COM", "/C NoSuchTape RESTORE > TAPETEMP."), 0);
  EXPECT_EQ(exit_code(), 1);
  EXPECT_EQ(get("TAPETEMP"), "Bad command or file name\r\n");
  EXPECT_EQ(exec("/no/such/program", ""), FILE_NOT_FOUND);
}

// Only an empty tail (the sysop's shell hot key) starts the shell; a tail
// that forgot "/C" is refused instead of leaving the caller a shell.
TEST_F(Exec, OnlyAnEmptyTailStartsTheShell) {
  install(dir_ / "bin" / "tape");
  std::ofstream("fake_shell") << "#!/bin/sh\necho ran >> " << (dir_ / "SHELL_RAN").string() << "\n";
  fs::permissions("fake_shell", fs::perms::owner_all);
  pc::testing::set_env("SHELL", (dir_ / "fake_shell").string());
  struct Case {
    const char* tail;
    bool shell;
  } cases[] = {
      {"", true},
      {"  \t ", true},
      {"Tape RESTORE x > TAPETEMP.", false},
      {"/K tape x", false},
      {"C:\\TAPE.EXE", false},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "SHELL_RAN");
    // Records how much console output already exists, so that substr(shown) below sees only this
    // run's message.
    std::size_t shown = pc::testing::console_output().size();
    ASSERT_EQ(exec("C:\\COMMAND.COM", c.tail), 0) << c.tail;
    EXPECT_EQ(fs::exists(dir_ / "SHELL_RAN"), c.shell) << "[" << c.tail << "]";
    // Not even the case with a redirect runs anything, so no TAPETEMP is ever created.
    EXPECT_FALSE(fs::exists("TAPETEMP")) << c.tail;
    if (c.shell) continue;
    EXPECT_EQ(exit_code(), 1) << c.tail;
    EXPECT_EQ(pc::testing::console_output().substr(shown), "Bad command or file name\r\n") << c.tail;
  }
}

TEST_F(Exec, ExitCodeAndConsoleOutputOfAProgram) {
  std::ofstream("fail") << "#!/bin/sh\necho line one\necho two\nexit 3\n";
  fs::permissions("fail", fs::perms::owner_all);
  ASSERT_EQ(exec("C:\\COMMAND.COM", "/C fail"), 0);
  // The script's exit status 3 becomes exit_code(), and each LF it printed reaches the console as
  // CRLF.
  EXPECT_EQ(exit_code(), 3);
  EXPECT_NE(pc::testing::console_output().find("line one\r\ntwo\r\n"), std::string::npos);
  // The output also goes through the screen: the second line lands on row 2.
  EXPECT_EQ(pc::testing::screen_row(2).substr(0, 3), "two");
}

TEST_F(Exec, AllOfAProgramsConsoleOutputIsShown) {
  // 3000 lines is far more than a screen holds, and every one of them must reach the console
  // output, not just the last screenful.
  std::ofstream("chatty") << "#!/bin/sh\nseq 1 3000\n";
  fs::permissions("chatty", fs::perms::owner_all);
  ASSERT_EQ(exec("C:\\COMMAND.COM", "/C chatty"), 0);
  std::string out = pc::testing::console_output();
  EXPECT_EQ(out.substr(0, 9), "1\r\n2\r\n3\r\n");
  EXPECT_NE(out.find("\r\n2999\r\n3000\r\n"), std::string::npos);
}

TEST_F(Exec, AProgramOtherThanTheInterpreterRunsDirectly) {
  install(dir_ / "bin" / "show");
  // Run directly, the tail is split on whitespace only: ';' and '>' stay inside their words, and
  // the double space separates like a single one.
  ASSERT_EQ(exec((dir_ / "bin" / "show").string(), "a;b  c>d"), 0);
  EXPECT_NE(pc::testing::console_output().find("[a;b]\r\n[c>d]\r\n"), std::string::npos);
}

TEST_F(Exec, TheMachineKeepsRunningWhileAProgramRuns) {
  std::ofstream("slow") << "#!/bin/sh\nsleep 0.3\n";
  fs::permissions("slow", fs::perms::owner_all);
  int points = 0;
  // Counts machine points during the 0.3 s sleep to show that the machine keeps running meanwhile.
  pc::testing::add_machine_point_hook([&] { ++points; });
  ASSERT_EQ(exec("C:\\COMMAND.COM", "/C slow"), 0);
  EXPECT_GE(points, 3);  // the serial lines are serviced throughout
}

}  // namespace

namespace {
// Set by the hook and read by watch(); kept at namespace scope so that a plain function can be
// handed to set_run_watch.
bool stop_now = false;
bool watch() { return stop_now; }
}  // namespace

// A run the visit no longer waits for is stopped as a whole: the program
// and what it started get SIGTERM, and SIGKILL two seconds later when they
// shrug that off. A run the watch lets be is not cut.
TEST_F(Exec, TheWatchStopsARunAndEverythingItStarted) {
  // The time limits follow the cases: left alone, the run lasts about the child's 1 s sleep;
  // stopped, it ends long before 30 s; with TERM ignored, it lasts at least the 2 s until SIGKILL.
  struct Case {
    const char* what;
    const char* script;
    bool stop;
    double at_least, at_most;  // seconds the run takes
  } cases[] = {
      {"left alone", "sleep 1 & echo $! > child.pid\nwait\n", false, 0.9, 5},
      {"stopped", "sleep 30 & echo $! > child.pid\nwait\n", true, 0, 1.5},
      {"SIGTERM ignored", "trap '' TERM HUP\nsleep 30 & echo $! > child.pid\nwhile :; do wait; done\n", true, 1.9, 4},
  };
  // The watch is cleared again at the end so that later runs are not watched.
  pc::set_run_watch(watch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("child.pid");
    std::ofstream("job") << "#!/bin/sh\n" << c.script;
    fs::permissions("job", fs::perms::owner_all);
    stop_now = false;
    // The watch asks to stop once the program has started its child.
    int hook = pc::testing::add_machine_point_hook([&] {
      // Waits until child.pid is non-empty, because stopping before the script wrote it would
      // leave no child to check below.
      if (c.stop && fs::exists("child.pid") && fs::file_size("child.pid") > 0) stop_now = true;
    });
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(exec("C:\\COMMAND.COM", "/C job > out"), 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Removed for each case because the hook captures c by reference, which belongs to this
    // iteration only.
    pc::testing::remove_machine_point_hook(hook);
    EXPECT_EQ(run_interrupted(), c.stop);
    EXPECT_GE(took, c.at_least);
    EXPECT_LE(took, c.at_most);
    pid_t child = 0;
    // In every case the child must be gone afterwards, including the one that was left alone,
    // whose sleep simply ended.
    std::ifstream("child.pid") >> child;
    ASSERT_GT(child, 0);
    EXPECT_FALSE(test_support::alive(child)) << "the program's child was left running";
  }
  pc::set_run_watch(nullptr);
  // A run that begins afresh is not marked as cut short.
  std::ofstream("job") << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(exec("C:\\COMMAND.COM", "/C job > out"), 0);
  // run_interrupted() reflects the latest run only.
  EXPECT_FALSE(run_interrupted());
}
