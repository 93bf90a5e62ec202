// The test API of the machine: a virtual machine on a virtual host (a clock
// that only moves when the program waits, a scripted keyboard, the console
// and speaker recorded, program runs handed to the test). Only tests link
// it; the shipped program has none of it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {
namespace testing {

// A fresh virtual machine; every earlier state is dropped.
struct VirtualOptions {
  std::vector<std::string> args;  // program arguments (without the name)
  Adapter adapter = Adapter::VGA_COLOR;
  uint16_t hour = 12, minute = 0, second = 0;  // time of day at start
  uint64_t stall_ms = 48ULL * 3600 * 1000;      // idle waits give up after two virtual days
  bool local_keyboard = true;                   // false: a node without a sysop's console
};
void boot_virtual(const VirtualOptions& options = {});

// Halt on a virtual machine throws this instead of ending the process.
struct Halted {
  int code;
};

// A virtual machine gives up by throwing this where a test would otherwise
// wait for ever: any idle wait (readkey with no key typed among them) once
// the virtual clock is past VirtualOptions::stall_ms.
struct Stalled {};

void type(std::string_view keys);   // ASCII keys into the keyboard buffer
void type_scan(uint8_t scan_code);  // an extended key (0, then scan code)
// Keys that arrive when the virtual clock reaches at_ms.
void type_at(uint64_t at_ms, std::string_view keys);
// Something that happens when the virtual clock reaches at_ms (a caller's
// byte reaching a line): a wait ends then, as it does when a descriptor
// becomes readable.
void at(uint64_t at_ms, std::function<void()> action);
void advance(uint64_t ms);          // move the virtual clock on
std::string console_output();       // everything "written" locally, raw bytes
std::string screen_row(int row);    // characters of a screen row, 1-based
uint8_t attr_at(int column, int row);

// The speaker as a recording: each tone with its on and off times.
struct Tone {
  unsigned hz;
  uint64_t on_ms, off_ms;
};
const std::vector<Tone>& tones();

// Sysop-log lines since boot, without the date and time.
const std::vector<std::string>& sysop_log_lines();

// Environment of the machine (a copy of the host's at boot).
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);
// Takes over pc::exec: tests of the door see the program and tail instead
// of running anything. The handler returns the program's exit code. An
// empty handler puts the real one back.
using ExecHandler = std::function<int(std::string_view program, std::string_view tail)>;
void set_exec_handler(ExecHandler handler);
// The run time's heap still to be had (a fresh machine has it all).
void set_heap_free(std::size_t bytes);
// Bells written to the console since boot.
unsigned bells();

// Runs `hook` at every machine point after the devices (not inside a
// device's own port accesses, nor inside itself), and on every round of
// the wait while a program runs. Returns an id for removal.
int add_machine_point_hook(std::function<void()> hook);
void remove_machine_point_hook(int id);
// An INT 14h service that may hold state of the test's, in place of the
// resident one (an empty one leaves INT 14h without a service).
void set_serial_service(std::function<void(Registers&)> service);

}  // namespace testing
}  // namespace pc
