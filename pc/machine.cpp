// Starting the machine, on the real host or as the virtual test machine.
#include "pc/machine.h"

#include <algorithm>
#include <cstdlib>

#include "pc/crt.h"
#include "pc/serial_boot.h"
#include "pc/state.h"

extern char** environ;

namespace pc {
namespace detail {

void reset_machine() {
  Machine& m = machine();
  for (uint32_t p = 0; p < 0x10000; ++p) port_slot(uint16_t(p)) = nullptr;
  m = Machine{};
  reset_sysop_log();
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos) m.env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
}

}  // namespace detail

using namespace detail;

void boot(int argc, char** argv) {
  reset_machine();
  Machine& m = machine();
  m.real = true;
  if (argc > 0 && argv[0]) m.program_name = argv[0];
  for (int i = 1; i < argc; ++i) m.args.push_back(argv[i]);
  set_adapter(Adapter::VGA_COLOR);
  host_boot();
  boot_serial_devices();
  host_booted();
}

namespace testing {

void boot_virtual(const VirtualOptions& options) {
  reset_machine();
  Machine& m = machine();
  m.args = options.args;
  m.start_time = {options.hour, options.minute, options.second, 0};
  m.stall_ms = options.stall_ms;
  m.virtual_keyboard = options.local_keyboard;
  set_adapter(options.adapter);
  boot_serial_virtual();
}

void type(std::string_view keys) {
  for (char c : keys) key_arrived(uint8_t(c), 0);
}

void type_scan(uint8_t scan_code) { key_arrived(0, scan_code); }

void type_at(uint64_t at_ms, std::string_view keys) {
  if (at_ms <= machine().virtual_ms) {
    type(keys);
    return;
  }
  machine().scheduled.push_back({at_ms, std::string(keys)});
}

void advance(uint64_t ms) {
  Machine& m = machine();
  m.virtual_ms += ms;
  if (m.scheduled.empty()) return;
  auto due = [&](const ScheduledKeys& s) { return s.at_ms <= m.virtual_ms; };
  std::stable_sort(m.scheduled.begin(), m.scheduled.end(),
                   [](const ScheduledKeys& a, const ScheduledKeys& b) { return a.at_ms < b.at_ms; });
  for (const ScheduledKeys& s : m.scheduled)
    if (due(s)) type(s.keys);
  m.scheduled.erase(std::remove_if(m.scheduled.begin(), m.scheduled.end(), due), m.scheduled.end());
}

std::string console_output() { return machine().console_log; }

std::string screen_row(int row) {
  std::string text;
  if (row < 1 || row > machine().rows) return text;
  for (int x = 0; x < COLUMNS; ++x) text += char(machine().screen[std::size_t(((row - 1) * COLUMNS + x) * 2)]);
  return text;
}

uint8_t attr_at(int column, int row) {
  if (column < 1 || column > COLUMNS || row < 1 || row > machine().rows) return 0;
  return machine().screen[std::size_t(((row - 1) * COLUMNS + column - 1) * 2 + 1)];
}

const std::vector<Tone>& tones() { return machine().tones; }

void set_env(std::string_view name, std::string_view value) { machine().env[std::string(name)] = value; }
void unset_env(std::string_view name) { machine().env.erase(std::string(name)); }
void set_exec_handler(ExecHandler handler) { machine().exec_handler = std::move(handler); }
unsigned bells() {
  unsigned n = 0;
  for (char c : machine().console_log) n += c == '\a';
  return n;
}

}  // namespace testing
}  // namespace pc
