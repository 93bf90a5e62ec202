// What the machine needs from the world it runs in: time, waiting, a sink
// for the console and the speaker, program runs and the end of the program.
// Two hosts implement it: the real one over Linux (pc::boot) and a virtual
// one for tests (pc::testing::boot_virtual, in the test library). The
// devices never ask which one they run on.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/poll.h"
#include "pc/clock.h"

namespace host {
class Terminal;
}

namespace pc {

class Host {
 public:
  virtual ~Host() = default;

  // Time: milliseconds since boot and the time of day.
  virtual uint64_t milliseconds() = 0;
  // The same clock to the microsecond, for pauses that must not end early.
  virtual uint64_t microseconds() { return milliseconds() * 1000; }
  virtual TimeOfDay time_of_day() = 0;

  // The host's part of a machine point: signals, keys in, screen out.
  // `force` looks now; otherwise a busy machine is looked after every so
  // often.
  virtual void service(bool force) = 0;

  // Blocks until the machine clock reaches `deadline_ms`, one of `sources`
  // (besides the lines' own descriptors) is readable or hung up, or a
  // signal arrives. Each source's `ready` and `hangup` are set.
  virtual void wait(uint64_t deadline_ms, std::vector<host::Waited>& sources) = 0;
  // The same with the deadline in microseconds, for pauses that must end
  // neither early nor a millisecond late.
  virtual void wait_us(uint64_t deadline_us, std::vector<host::Waited>& sources) {
    wait((deadline_us + 999) / 1000, sources);
  }
  // The same while a program runs: time passes on the host, for at most
  // `timeout_ms`. `console`: the program leaves the sysop's terminal to the
  // machine (else it has the terminal itself, or there is none).
  virtual void wait_for_program(std::vector<host::Waited>& sources, int timeout_ms, bool console) = 0;
  // A key wait that began at `since_ms` goes on.
  virtual void key_wait(uint64_t since_ms) {}

  // The console: text as written to it (the screen memory holds the
  // result), whether a sysop's keyboard is there, and the terminal itself
  // (nullptr when there is none).
  virtual void console_written(std::string_view text) {}
  virtual bool has_keyboard() = 0;
  virtual host::Terminal* terminal() { return nullptr; }
  // The speaker: a tone starts (ending the one before), or ends.
  virtual void tone(unsigned hz) {}
  virtual void tone_off() {}

  // Runs a program with a command tail; returns a DOS error number and
  // leaves the exit code in the machine.
  virtual int run_program(std::string_view program, std::string_view tail) = 0;

  // The end: the exit procedures have run and the lines are released.
  [[noreturn]] virtual void halt(int code) = 0;
  // A runtime error's report, kept for the sysop.
  virtual void report_error(std::string_view text) {}
};

}  // namespace pc
