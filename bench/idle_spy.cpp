// What a spy costs the door while the caller is idle: the door's key wait
// over a socket line with the status line on, first with the spy socket
// off, then listening with nobody attached, then with one reelgate-spy
// reading everything, then with one that never reads. For each: the door
// thread's processor time as a share of the time waited, and its wake-ups
// (voluntary context switches) per second.
//
//   bench_idle_spy [seconds]      (default 5 per case)
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "door/input.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/machine.h"
#include "serial/comio.h"
#include "tests/support/door_setup.h"

namespace {

struct Usage {
  double cpu;
  long wakes;
};

Usage door_thread_usage() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
          u.ru_nvcsw};
}


int connect_spy(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect to the spy socket");
    std::exit(2);
  }
  return fd;
}

enum class Spy { off, nobody, reading, stalled };

void run_case(Spy spy, double seconds, const std::string& path) {
  int line[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
    std::perror("socketpair");
    std::exit(2);
  }
  setenv("REELGATE_FOSSIL", ("fd:" + std::to_string(line[1])).c_str(), 1);
  setenv("REELGATE_CONSOLE", "none", 1);
  setenv("REELGATE_SPY", spy == Spy::off ? "none" : path.c_str(), 1);
  char name[] = "bench_idle_spy";
  char* no_args[] = {name, nullptr};
  pc::boot(1, no_args);
  test_support::set_up_door("BENCH", "CALLER", 60);
  pc::clrscr();
  pc::write("The caller is idle at this screen.");

  std::atomic<long> received{0};
  std::atomic<bool> done{false};
  std::thread watcher;
  if (spy == Spy::reading || spy == Spy::stalled) {
    int fd = connect_spy(path);
    watcher = std::thread([fd, spy, &received, &done] {
      char buffer[65536];
      while (!done) {
        pollfd p{fd, POLLIN, 0};
        if (spy == Spy::stalled || poll(&p, 1, 100) <= 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received += n;
      }
      close(fd);
    });
    // The spy is let in and shown the screen before the measure starts.
    while (received == 0 && spy == Spy::reading) pc::delay(10);
    pc::delay(200);
  }
  std::thread caller([fd = line[0], seconds] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    (void)!write(fd, "k", 1);
  });

  auto wall_start = std::chrono::steady_clock::now();
  Usage before = door_thread_usage();
  long received_before = received;
  char ch = 0;
  hingewrk::SREAD_CHAR(ch);
  Usage after = door_thread_usage();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  caller.join();
  done = true;
  if (watcher.joinable()) watcher.join();
  comio::ASYNCCLOSEUP();
  close(line[0]);
  close(line[1]);

  static const char* names[] = {"spy socket off", "listening, no spy", "one spy reading", "one spy not reading"};
  std::printf("%-22s %8.3f s %10.4f s %8.3f %% %10.1f /s %10ld B\n", names[int(spy)], wall, after.cpu - before.cpu,
              100.0 * (after.cpu - before.cpu) / wall, double(after.wakes - before.wakes) / wall,
              long(received) - received_before);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::string path = "/tmp/bench_idle_spy." + std::to_string(getpid());
  std::printf("door's key wait, caller idle, status line on, %.0f s per case\n", seconds);
  std::printf("%-22s %10s %12s %10s %13s %12s\n", "case", "waited", "cpu used", "cpu share", "wake-ups",
              "sent to spy");
  for (Spy spy : {Spy::off, Spy::nobody, Spy::reading, Spy::stalled}) run_case(spy, seconds, path);
  unlink(path.c_str());
  return 0;
}
