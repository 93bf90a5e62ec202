// The machine's own state, shared by its parts (cpu, console, keyboard,
// clock, DOS). Not for the door's units: they use the public headers.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/video.h"

namespace pc::detail {

constexpr int COLUMNS = 80;
constexpr int MAX_ROWS = 50;
constexpr uint64_t TICK_MS = 55;  // one timer tick of the PC clock
constexpr std::size_t HEAP_SIZE = 256 * 1024;  // what the run time's heap holds at start

struct Key {
  uint8_t ascii, scan;
};

struct Machine {
  Host* host = nullptr;  // set by the boot, real or virtual

  // Video and console (positions 0-based and absolute).
  Adapter adapter = Adapter::VGA_COLOR;
  uint16_t mode = 3;
  int rows = 25;
  std::array<uint8_t, COLUMNS * MAX_ROWS * 2> screen{};
  int cursor_x = 0, cursor_y = 0;
  int win_left = 0, win_top = 0, win_right = COLUMNS - 1, win_bottom = 24;
  uint8_t attr = 0x07;
  CursorShape cursor{6, 7, false};
  unsigned bells = 0;  // rung since the host last drew

  // Keyboard.
  std::deque<Key> keys;
  int pending_scan = -1;

  // DOS.
  std::string program_name = "REELGATE.EXE";
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<ExitProc> exit_procs;
  bool halting = false;
  int child_exit_code = 0;
  std::size_t heap_free = HEAP_SIZE;  // the run time's heap still to be had

  // Processor and bus.
  bool interrupts = true;
  std::array<InterruptHandler, 256> vectors{};
  SerialService serial_service = nullptr;  // INT 14h (set_serial_service)
  bool devices_attached = false;  // from the serial boot to its shutdown
  // Who stands where (caller_line.h): set by the real host's boot only; a
  // virtual machine's lines are attached by its test.
  bool lines_from_settings = false;
  bool console_on_stdio = false;  // standard input/output is the sysop's console
  bool caller_on_stdio = false;   // ... or the caller's line, by default or a handle of -1
  bool in_devices = false;        // the devices' part of a machine point runs
  bool progress = false;          // the devices moved something since the last idle call
  bool device_work = true;        // a device has work it could do at the next machine point
  unsigned quiet_points = 0;      // machine points passed over since the devices last ran
  std::vector<int> wait_fds;
  uint64_t wake_at = ~uint64_t(0);  // the next wait ends by then (wake_by)
};

// Inline: every port access and every byte to the caller passes here.
// The machine is made on first use (construct_machine); after that this is
// one load and a test, with no guard to take.
Machine& construct_machine();
inline constinit Machine* the_machine = nullptr;
inline Machine& machine() {
  if (!the_machine) [[unlikely]]
    the_machine = &construct_machine();
  return *the_machine;
}
inline Host& host() { return *machine().host; }
PortDevice*& port_slot(uint16_t port);

// A machine point: the devices move on, then the host is serviced. The
// devices run at once when one has work it could do (an interrupt request
// raised, a byte held back, a receiver emptied); the devices and the host
// both at every QUIET_POINTS-th point. A busy program's port accesses and
// characters cost a test and a count, while a line's input is still looked
// for often.
constexpr unsigned QUIET_POINTS = 32;
void devices_point(bool lines_too);
void full_machine_point();  // the devices and the host, now
inline void machine_point() {
  Machine& m = machine();
  if (m.device_work && !m.in_devices) [[unlikely]]  // inside, the round running sees to it
    devices_point(false);
  if (++m.quiet_points >= QUIET_POINTS) [[unlikely]]
    full_machine_point();
}
// A device has work for the next machine point.
inline void device_work() { machine().device_work = true; }
// The devices' part alone; `lines_too`: every line looks at its host side
// as well (at waits and every QUIET_POINTS-th point, not for each device's
// own work).
void run_devices(bool lines_too);
// The machine's one wait (idle calls, pauses, program runs): every line
// flushed, then blocked until the deadline (machine microseconds), input on
// a line, the keyboard or a descriptor of add_wait_fd, a signal, or a
// wake_by time; then the lines look for input.
void machine_wait(uint64_t deadline_us);
// The same, also woken by `sources` (a program run's pipe and end), whose
// `ready` and `hangup` are set.
void machine_wait(uint64_t deadline_us, std::vector<host::Waited>& sources);
// Drop every state and start clean (both boots use it).
void reset_machine();

// Console internals used by the video BIOS and the host bridge.
uint16_t screen_segment();
void set_rows(int rows);
void key_arrived(uint8_t ascii, uint8_t scan);

// Video BIOS, equipment list and DOS services of Intr.
void video_bios(Registers& r);
void equipment_list(Registers& r);
void dos_services(Registers& r);

// The real host (real_host.cpp): set up from the environment, then told
// when the devices are attached.
Host& real_host();
void real_host_boot();
void real_host_booted();

void reset_sysop_log();  // sysop_log.cpp
// The DOS name of the file whose operation failed last, for the
// runtime-error report (textfile.cpp).
std::string last_failed_file();

// Programs (exec.cpp): the machine's own way of running them, on either host.
int run_program(std::string_view program, std::string_view tail);
void stop_running_child();  // a program still running when the machine halts
void forget_interruption();  // a new run begins
// Every end of the program runs the exit procedures, a plain exit() or a
// return from main included; this runs those still installed.
void run_exit_procs();
extern bool ending_at_exit;  // inside the atexit handler: Halt may not exit() again

}  // namespace pc::detail
