// How much processor time the machine uses while a program waits for a
// key: five seconds of the usual wait loop (look for a key, give up the
// time slice) on the real host with a terminal as the console. Prints the
// CPU time as a share of the wall time; the aim is below 1%.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>

#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // A pty of our own stands for the sysop's terminal; a thread reads what
  // is drawn on it so drawing never blocks.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pty");
    return 1;
  }
  setenv("REELGATE_CONSOLE", ptsname(master), 1);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[4096];
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) break;
    }
  });

  pc::boot(argc, argv);
  pc::writeln("Waiting five seconds for a key...");
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  auto start = std::chrono::steady_clock::now();
  double cpu_start = cpu_seconds();
  long rounds = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
    if (pc::keypressed()) pc::readkey();
    pc::release_time_slice();
    ++rounds;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = cpu_seconds() - cpu_start;
  done = true;
  reader.join();
  std::printf("idle key wait: %.2f s wall, %.4f s CPU, %.3f%% of the wall time, %ld idle rounds\n", wall, cpu,
              100.0 * cpu / wall, rounds);
  pc::Halt(0);
}
