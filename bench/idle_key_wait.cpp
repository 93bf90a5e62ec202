// How much processor time the door takes while it waits for a key: the key
// wait runs over a real line (a socket behind the FOSSIL driver) with the
// status line on, and the caller's key comes after a set number of seconds.
// Prints the processor time used and its share of the time waited.
//
//   bench_idle_key_wait [seconds]      (default 5)
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/input.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "serial/comio.h"
#include "tests/support/door_setup.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  int line[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
    std::perror("socketpair");
    return 2;
  }
  setenv("REELGATE_FOSSIL", ("fd:" + std::to_string(line[1])).c_str(), 1);
  setenv("REELGATE_CONSOLE", "none", 1);
  char* no_args[] = {argv[0], nullptr};
  pc::boot(1, no_args);
  test_support::set_up_door("BENCH", "CALLER", 60);

  // The caller: one key after the wait, from outside the machine.
  std::thread caller([fd = line[0], seconds] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    (void)!write(fd, "k", 1);
  });

  auto wall_start = std::chrono::steady_clock::now();
  double cpu_start = cpu_seconds();
  char ch = 0;
  hingewrk::SREAD_CHAR(ch);
  double cpu = cpu_seconds() - cpu_start;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  caller.join();

  std::printf("key wait over a socket line, status line on\n");
  std::printf("key received: %d\n", int(uint8_t(ch)));
  std::printf("waited:   %.3f s\n", wall);
  std::printf("cpu used: %.4f s\n", cpu);
  std::printf("cpu share while waiting: %.3f %%\n", 100.0 * cpu / wall);
  comio::ASYNCCLOSEUP();
  pc::Halt(0);
}
