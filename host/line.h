// Byte lines to the caller: what the emulated UARTs and the FOSSIL driver
// move bytes over. A line is standard input/output, an inherited socket or
// pipe (fd:N), a pty, or a serial device driven through termios; a line that
// cannot be opened is a dead one (no carrier, output goes nowhere).
//
// Nothing here ever waits: reads hand over what has already arrived, writes
// queue what fits, and service() moves bytes between the queues and the
// host when the machine passes a machine point. Output is gathered into
// batches, so a busy door makes one system call per batch, not per byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host {

// Speed and character format, as a UART's divisor and line control give it.
struct LineFormat {
  uint32_t baud = 0;  // 0: leave the device's speed as it is
  int data_bits = 8;
  char parity = 'N';  // N, O, E, M or S
  int stop_bits = 1;
  bool operator==(const LineFormat&) const = default;
};

// The modem's status lines as the UART sees them.
struct ModemStatus {
  bool dcd = false, cts = false, dsr = false, ri = false;
  bool operator==(const ModemStatus&) const = default;
};

class Line {
 public:
  virtual ~Line() = default;

  // Bytes from the caller that have reached this side.
  virtual std::size_t input_pending() = 0;
  virtual std::size_t read(uint8_t* into, std::size_t max) = 0;
  virtual int peek() = 0;  // the next byte, or -1

  // Queues bytes for the caller; returns how many fitted.
  virtual std::size_t write(const uint8_t* bytes, std::size_t n) = 0;
  virtual std::size_t output_pending() = 0;  // queued, not yet taken by the host
  virtual std::size_t output_room() = 0;

  virtual void purge_input() = 0;
  virtual void purge_output() = 0;

  // Moves bytes between the host and the queues. `now` asks for a look at
  // the host at once; otherwise the line decides how often it is worth a
  // system call. Queued output is not forced out by it: output leaves when
  // a write-sized batch has gathered, when it has waited a little, or at
  // flush().
  virtual void service(bool now = false) = 0;
  // The program looks at the line's status (a key check between two bytes
  // of a display): the host is asked unless it was asked a moment ago.
  virtual void glance() { service(true); }
  // Hands the host every queued byte it takes now: the machine is about to
  // wait, pause or run a program. What it cannot take yet makes wait_fd()
  // wake the machine when there is room.
  virtual void flush() = 0;
  virtual ModemStatus modem_status() = 0;
  virtual bool hung_up() = 0;  // the other end is gone for good
  // The carrier is known only by asking (a modem's status lines), not by a
  // descriptor becoming ready: the machine must look now and then.
  virtual bool carrier_polled() const { return false; }
  // The caller is gone by the word of a signal (SIGHUP, or a BBS's SIGTERM
  // or SIGQUIT after a hang-up): from now on the line is hung up. The
  // host's one owner of signals says so; lines never look at signals.
  virtual void cut() = 0;
  virtual void set_control(bool dtr, bool rts) = 0;
  virtual void set_format(const LineFormat& format) = 0;

  // A descriptor that becomes readable when service() has work to do (input
  // arrived, the host can take output, a hang-up); -1 when there is none.
  virtual int wait_fd() const = 0;

  // Hands the line back: pending output pushed out as far as the host takes
  // it within a short time, settings restored, DTR left as it is.
  virtual void release() = 0;
};

// "stdio", "fd:N", or a device path. "" and "none" give a dead line, as
// does anything that cannot be opened.
std::shared_ptr<Line> open_line(std::string_view setting);
// The same, but a line that cannot be opened is null, and `problem` says why.
std::shared_ptr<Line> open_line(std::string_view setting, std::string& problem);
// What is wrong with a line setting, said before anything is opened: ""
// when it may name a line ("none", "stdio" or "fd:N" on an inherited socket,
// terminal, pipe or FIFO, "tcp:...", a device path: those two are tried
// when opened), else why not ("descriptor 3 is not open").
std::string line_setting_problem(std::string_view setting);
// Whether the descriptor is one a caller can be on: an inherited socket,
// terminal, pipe or FIFO.
bool can_be_line(int fd);
std::shared_ptr<Line> dead_line();
// A connected socket of our own as the caller's line, closed on release.
std::shared_ptr<Line> adopt_socket(int fd);

// REELGATE_TELNET: every socket opened as a line from now on is a raw
// telnet socket, spoken to as telnet (host/telnet.h).
void set_telnet(bool on);

// Terminal settings of every open line put back (every way out of the
// program). The emergency form is async-signal-safe, for crash handlers.
void restore_line_terminals();
void emergency_restore_line_terminals();

}  // namespace host
