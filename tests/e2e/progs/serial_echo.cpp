// A door reduced to its serial line, for the end-to-end line tests: it
// greets the caller with "READY\r\n", then sends back every byte it reads,
// through the dispatch and the back end named by the first argument
// ("fossil" or "internal"), on the real machine and its host lines.
//
// Options: --baud N (38400), --port N (1), --pause MS (the door is busy for
// that long before it reads anything), --quit-after N (after echoing N bytes
// it flushes, releases the line and ends with exit code 1), --abort-after N
// (after echoing N bytes it crashes with abort()), --oracle FD (the
// caller's descriptor, looked at directly: a carrier report of "present"
// after that descriptor already shows the hang-up is counted as stale).
// When the carrier drops it writes "carrier lost echoed=N stale=N polls=N"
// to standard error and ends with exit code 3.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "serial/async.h"
#include "serial/comio.h"
#include "serial/hwfossil.h"

namespace {

struct Options {
  bool fossil = true;
  uint16_t baud = 38400, port = 1;
  unsigned pause_ms = 0;
  long quit_after = -1, abort_after = -1;
  int oracle = -1;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atol(argv[++i]) : 0L; };
    if (a == "internal") o.fossil = false;
    else if (a == "fossil") o.fossil = true;
    else if (a == "--baud") o.baud = uint16_t(next());
    else if (a == "--port") o.port = uint16_t(next());
    else if (a == "--pause") o.pause_ms = unsigned(next());
    else if (a == "--quit-after") o.quit_after = next();
    else if (a == "--abort-after") o.abort_after = next();
    else if (a == "--oracle") o.oracle = int(next());
  }
  return o;
}

// True when the caller's descriptor itself shows that the other end is gone.
bool caller_gone(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

void release_line() {
  comio::ASYNCFLUSHOUTPUT();
  comio::ASYNCCLOSEUP();
}

void send(const char* text) {
  for (const char* p = text; *p; ++p) comio::ASYNCSENDCHAR(*p);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  pc::boot(argc, argv);
  comio::startup();
  async::startup();
  hwfossil::startup();
  if (o.fossil)
    comio::ASYNCSELECTFOSSIL();
  else
    comio::ASYNCSELECTINTERNAL();
  comio::ASYNCSELECTPORT(o.port);
  comio::ASYNCSETBAUD(o.baud);
  if (!comio::INITOK) {
    std::fprintf(stderr, "line did not initialise\n");
    pc::Halt(2);
  }
  pc::add_exit_proc(release_line);
  send("READY\r\n");
  if (o.pause_ms) pc::delay(o.pause_ms);

  long echoed = 0, stale = 0, polls = 0;
  for (;;) {
    if (comio::ASYNCCHARPRESENT()) {
      char ch;
      comio::ASYNCRECEIVECHAR(ch);
      comio::ASYNCSENDCHAR(ch);
      if (++echoed == o.quit_after) pc::Halt(1);
      if (echoed == o.abort_after) {
        comio::ASYNCFLUSHOUTPUT();
        std::abort();
      }
      continue;
    }
    if (!comio::ASYNCCARRIERPRESENT()) break;
    if (caller_gone(o.oracle)) ++stale;
    pc::release_time_slice();
    ++polls;
  }
  std::fprintf(stderr, "carrier lost echoed=%ld stale=%ld polls=%ld\n", echoed, stale, polls);
  pc::Halt(3);
}
