// How long the machine's pause of 20 ms really lasts on the real clock: the
// pause the key reader makes after every key. Measures pc::delay(20) on a
// booted machine (no console, no lines) N times and prints each length in
// milliseconds, one per line, as "pause_ms VALUE". It leaves out everything
// around the pause (the key wait, the echo): those are bench_visit's.
//
//   bench_pause [count]      (default 100)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  setenv("REELGATE_CONSOLE", "none", 1);
  setenv("REELGATE_FOSSIL", "none", 1);
  for (const char* com : {"REELGATE_COM1", "REELGATE_COM2", "REELGATE_COM3", "REELGATE_COM4"}) setenv(com, "none", 1);
  char* no_args[] = {argv[0], nullptr};
  pc::boot(1, no_args);
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < count; ++i) {
    Clock::time_point start = Clock::now();
    pc::delay(20);
    std::printf("pause_ms %.3f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::fflush(stdout);
  pc::Halt(0);
}
