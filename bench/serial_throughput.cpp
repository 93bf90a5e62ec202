// Output throughput of the serial line: the same text sent to a reader on a
// socket pair by raw write() calls, through the FOSSIL driver and through
// the built-in UART driver, each byte by ASYNCSENDCHAR as the door sends
// it. A run counts until the reader has every byte. Printed: bytes per
// second, the multiple of the fastest UART rate (115200 bit/s, 10 bits a
// character on the wire), and how many times slower than raw write() each
// back end is.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "serial/async.h"
#include "serial/comio.h"
#include "serial/hwfossil.h"

namespace {

constexpr std::size_t TEXT_BYTES = 8u << 20;
constexpr double FASTEST_UART_BYTES = 115200.0 / 10.0;

using Clock = std::chrono::steady_clock;

// The caller's end: reads until it has `expect` bytes.
struct Reader {
  Reader(int f, std::size_t e) : fd(f), expect(e) {}
  int fd;
  std::size_t expect;
  std::atomic<std::size_t> got{0};
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      static char buffer[1 << 16];
      while (got < expect) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got += std::size_t(n);
      }
    });
  }
  void join() { thread.join(); }
};

struct Pair {
  int caller = -1, door = -1;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    caller = fds[0];
    door = fds[1];
  }
};

std::string make_text() {
  std::string text;
  const std::string words = "Restored from volume 3: REPORTS.TXT, 12,345 bytes, checked and logged. ";
  std::size_t i = 0;
  while (text.size() < TEXT_BYTES) {
    std::string line;
    while (line.size() < 78) line += words[i++ % words.size()];
    text += line + "\r\n";
  }
  text.resize(TEXT_BYTES);
  return text;
}

// `send` hands over every byte; the machine then idles, as a door does
// waiting for the caller's next key, until the reader has them all.
template <typename Send>
double timed(int caller, std::size_t size, Send send, bool machine = true) {
  Reader reader(caller, size);
  reader.start();
  auto start = Clock::now();
  send();
  for (int idle = 0; machine && reader.got < size && idle < 1000; ++idle) pc::release_time_slice();
  if (machine && reader.got < size) shutdown(caller, SHUT_RDWR);  // never wait for ever on a shortfall
  reader.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (reader.got != size) std::fprintf(stderr, "reader got %zu of %zu bytes\n", reader.got.load(), size);
  return double(size) / seconds;
}

void write_all(int fd, const char* data, std::size_t size, std::size_t chunk) {
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, std::min(chunk, size - done));
    if (n <= 0) std::abort();
    done += std::size_t(n);
  }
}

void report(const char* name, double rate, double raw_lines, double raw_chunks) {
  std::printf("%-34s %12.0f bytes/s %10.1f x 115200 bit/s   raw/this: lines %5.2f, chunks %6.2f\n", name, rate,
              rate / FASTEST_UART_BYTES, raw_lines / rate, raw_chunks / rate);
}

double through_the_door(int caller, const std::string& text, bool fossil) {
  if (fossil)
    comio::ASYNCSELECTFOSSIL();
  else
    comio::ASYNCSELECTINTERNAL();
  comio::ASYNCSELECTPORT(1);
  comio::ASYNCSETBAUD(38400);
  if (!comio::INITOK) {
    std::fprintf(stderr, "%s back end did not initialise\n", fossil ? "FOSSIL" : "UART");
    return 0;
  }
  double rate = timed(caller, text.size(), [&] {
    for (char c : text) comio::ASYNCSENDCHAR(c);
    comio::ASYNCFLUSHOUTPUT();
  });
  comio::ASYNCCLOSEUP();
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  std::string text = make_text();
  Pair raw, fossil_pair, uart_pair;
  setenv("REELGATE_CONSOLE", "none", 1);
  setenv("REELGATE_FOSSIL", ("fd:" + std::to_string(fossil_pair.door)).c_str(), 1);
  setenv("REELGATE_COM1", ("fd:" + std::to_string(uart_pair.door)).c_str(), 1);
  pc::boot(argc, argv);
  comio::startup();
  async::startup();
  hwfossil::startup();

  double raw_lines =
      timed(raw.caller, text.size(), [&] { write_all(raw.door, text.data(), text.size(), 80); }, false);
  double raw_chunks =
      timed(raw.caller, text.size(), [&] { write_all(raw.door, text.data(), text.size(), 65536); }, false);
  double fossil = through_the_door(fossil_pair.caller, text, true);
  double uart = through_the_door(uart_pair.caller, text, false);

  std::printf("%zu bytes of text into a socket pair, each run until the reader has them all\n", text.size());
  report("raw write(), one call a line", raw_lines, raw_lines, raw_chunks);
  report("raw write(), 64 KiB calls", raw_chunks, raw_lines, raw_chunks);
  report("FOSSIL driver, ASYNCSENDCHAR", fossil, raw_lines, raw_chunks);
  report("UART driver, ASYNCSENDCHAR", uart, raw_lines, raw_chunks);
  pc::Halt(0);
}
