// Starting the machine on the real host (the virtual one is in the test
// library).
#include "pc/machine.h"

#include <cstdlib>
#include <string_view>

#include "host/handover.h"
#include "pc/crt.h"
#include "pc/serial_boot.h"
#include "pc/state.h"

extern char** environ;

namespace pc {
namespace detail {

Machine& construct_machine() {
  static Machine m;
  return m;
}

void reset_machine() {
  Machine& m = machine();
  // Only slots in use are written: a page of the table never written costs
  // the process no memory.
  for (uint32_t p = 0; p < 0x10000; ++p)
    if (port_slot(uint16_t(p))) port_slot(uint16_t(p)) = nullptr;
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

namespace {

bool is_setting(std::string_view name) {
  return name.starts_with("REELGATE_") || name.starts_with("TAPE_") || name == "DLZ_ACCESS_WORD";
}

// NAME=VALUE for one of the door's settings, for launchers that fill in
// only arguments: it stands in the environment for this run, as if the BBS
// had put it there, and is no argument of the program's.
bool take_setting(Machine& m, std::string_view arg) {
  std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos || !is_setting(arg.substr(0, eq))) return false;
  m.env[std::string(arg.substr(0, eq))] = std::string(arg.substr(eq + 1));
  return true;
}

}  // namespace

void boot(int argc, char** argv) {
  host::note_inherited_descriptors();  // before the door opens anything of its own
  reset_machine();
  Machine& m = machine();
  m.host = &real_host();
  if (argc > 0 && argv[0]) m.program_name = argv[0];
  for (int i = 1; i < argc; ++i)
    if (!take_setting(m, argv[i])) m.args.push_back(argv[i]);
  set_adapter(Adapter::VGA_COLOR);
  real_host_boot();
  boot_serial_devices(host().make_lines());
  real_host_booted();
}

}  // namespace pc
