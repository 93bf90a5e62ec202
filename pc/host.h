// What the machine needs from the world it runs in: time, waiting, a sink
// for the console and the speaker, program runs and the end of the program.
// Two hosts implement it: the real one over Linux (pc::boot) and a virtual
// one for tests (pc::testing::boot_virtual, in the test library). The
// devices never ask which one they run on.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/poll.h"
#include "pc/clock.h"
#include "pc/services.h"

namespace host {
class ProgramRun;
class Terminal;
class Line;
}

namespace pc {

// The lines the serial devices are wired to, made by the host once, when
// the machine is put together: one per UART (nullptr: nothing on that
// connector) and the resident FOSSIL driver's (nullptr: no driver, the
// plain BIOS service answers INT 14h).
struct MachineLines {
  std::array<std::shared_ptr<host::Line>, 4> com;
  std::shared_ptr<host::Line> fossil;
};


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

  // The machine's one wait: blocks until the machine clock reaches
  // `deadline_us`, one of `sources` (besides the lines' own descriptors) is
  // readable or hung up, the sysop's keyboard or a spy has input, or a
  // signal arrives. Each source's `ready` and `hangup` are set. What a
  // program run changes the host knows from its own run: a program that
  // holds the sysop's terminal leaves it neither drawn nor read.
  virtual void wait_us(uint64_t deadline_us, std::vector<host::Waited>& sources) = 0;

  // The console: text as written to it, with `line_end` when a CR LF
  // follows (the screen memory holds the result; with the trace on it is
  // traced), whether a sysop's keyboard is there, and the terminal itself
  // (nullptr when there is none).
  virtual void console_written(std::string_view text, bool line_end) = 0;
  virtual bool has_keyboard() = 0;
  virtual host::Terminal* terminal() { return nullptr; }
  // The speaker: a tone starts (ending the one before), or ends.
  virtual void tone(unsigned hz) {}
  virtual void tone_off() {}

  // The machine's lines, made once at boot.
  virtual MachineLines make_lines() = 0;
  // The caller's line behind a descriptor a BBS named in its drop file:
  // a socket or terminal is opened as a line (TAKEN); anything else is
  // refused and `line` stays empty.
  virtual CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line) = 0;

  // Runs a program with a command tail; returns a DOS error number and
  // leaves the exit code in the machine.
  virtual int run_program(std::string_view program, std::string_view tail) = 0;
  // The machine's one program run: its process, pipes, watch and stopping.
  virtual host::ProgramRun& program_run() = 0;

  // The end: the exit procedures have run and the lines are released.
  [[noreturn]] virtual void halt(int code) = 0;
  // One sysop-log line ("node 3: Carrier lost"): the real host stamps it
  // with the date and time and appends it to the log and standard error,
  // the virtual one keeps it for the test.
  virtual void sysop_log(std::string_view line) = 0;
};

}  // namespace pc
