// A pause lasts at least as long as asked: on the virtual clock from any
// point of a timer tick, and on the real one while something keeps waking
// the machine early (a signal every fraction of a millisecond).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/machine.h"
#include "pc/testing/machine.h"

namespace {

const unsigned PAUSES_MS[] = {1, 2, 19, 20, 21, 54, 55, 56, 111};

TEST(Pause, NeverShorterOnTheVirtualClock) {
  for (uint64_t offset : {0, 1, 17, 54}) {
    pc::testing::boot_virtual();
    pc::testing::advance(offset);
    for (unsigned ms : PAUSES_MS) {
      uint64_t before = pc::milliseconds();
      pc::delay(ms);
      EXPECT_EQ(pc::milliseconds() - before, ms) << "offset " << offset;
    }
  }
}

TEST(Pause, NeverShorterOnTheRealClock) {
  setenv("REELGATE_CONSOLE", "none", 1);
  setenv("REELGATE_FOSSIL", "none", 1);
  for (const char* com : {"REELGATE_COM1", "REELGATE_COM2", "REELGATE_COM3", "REELGATE_COM4"}) setenv(com, "none", 1);
  char name[] = "pause_test";
  char* argv[] = {name, nullptr};
  pc::boot(1, argv);

  // Every wake-up in the middle of a pause is a chance to end it early.
  std::atomic<bool> done{false};
  std::thread waker([&] {
    while (!done) {
      kill(getpid(), SIGWINCH);
      std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
  });
  using Clock = std::chrono::steady_clock;
  for (int round = 0; round < 5; ++round) {
    for (unsigned ms : PAUSES_MS) {
      Clock::time_point start = Clock::now();
      pc::delay(ms);
      auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
      EXPECT_GE(took.count(), int64_t(ms) * 1000) << "a pause of " << ms << " ms";
    }
  }
  done = true;
  waker.join();
}

}  // namespace
