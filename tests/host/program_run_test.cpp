#include "host/program_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/support.h"

namespace {

using Clock = std::chrono::steady_clock;

host::Spawn shell_job(const std::string& script) {
  host::Spawn job;
  job.path = "/bin/sh";
  job.argv = {"sh", "-c", script};
  return job;
}

// The program's first line of output: the pid of the child it started.
int first_number(host::ProgramRun& run) {
  std::string text;
  char c;
  auto give_up = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < give_up) {
    long n = ::read(run.output_fd(), &c, 1);
    if (n == 1 && c == '\n') break;
    if (n == 1) text += c;
    if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return text.empty() ? -1 : std::stoi(text);
}

bool gone = false;
bool caller_gone() { return gone; }

// Stopped at the halt: SIGTERM to the group, and SIGKILL after the grace
// time to a program that ignores it. Nothing it started is left.
TEST(ProgramRun, StopEndsTheWholeGroup) {
  struct Case {
    const char* what;
    const char* script;
    double at_least, at_most;
  } cases[] = {
      {"ends on SIGTERM", "sleep 30 & echo $!; wait", 0, 1.5},
      {"ignores SIGTERM", "trap '' TERM HUP; sleep 30 & echo $!; while :; do wait; done", 1.9, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::ProgramRun run;
    ASSERT_EQ(run.start(shell_job(c.script), true, false), 0);
    int child = first_number(run);
    ASSERT_GT(child, 0);
    auto start = Clock::now();
    run.stop();
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(run.running());
    EXPECT_GE(took, c.at_least);
    EXPECT_LE(took, c.at_most);
    EXPECT_FALSE(test_support::alive(child)) << "the program's child was left running";
  }
}

// The watch is asked every round; once it says the caller is gone, the run
// ends, is marked as cut short, and nothing it started outlives it. A new
// run forgets that.
TEST(ProgramRun, WatchStopsTheRun) {
  host::ProgramRun run;
  gone = false;
  run.set_watch(caller_gone);
  ASSERT_EQ(run.start(shell_job("sleep 30 & echo $!; wait"), true, false), 0);
  int child = first_number(run);
  ASSERT_GT(child, 0);
  int status = 0;
  run.watch_round();
  EXPECT_FALSE(run.finished(status));
  gone = true;
  auto give_up = Clock::now() + std::chrono::seconds(5);
  while (!run.finished(status) && Clock::now() < give_up) {
    run.watch_round();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(run.running());
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_TRUE(run.interrupted());
  EXPECT_FALSE(test_support::alive(child)) << "the program's child was left running";
  run.end();
  run.forget_interruption();
  gone = false;
  ASSERT_EQ(run.start(shell_job("exit 3"), true, false), 0);
  give_up = Clock::now() + std::chrono::seconds(5);
  while (!run.finished(status) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(status, 3);
  EXPECT_FALSE(run.interrupted());
  run.end();
}

}  // namespace
