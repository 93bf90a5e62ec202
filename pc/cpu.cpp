// Port bus, interrupt flag, vector table, software interrupts and the
// machine point that lets the devices and the host move on.
#include "pc/cpu.h"

#include <algorithm>

#include "pc/bus.h"
#include "pc/state.h"

namespace pc {
namespace detail {

PortDevice*& port_slot(uint16_t port) {
  static std::array<PortDevice*, 0x10000> ports{};
  return ports[port];
}

void run_hooks() {
  Machine& m = machine();
  // A hook's own port accesses are machine points too; running the hooks
  // again from inside one would recurse without end.
  if (!m.in_hooks && !m.hooks.empty()) {
    m.in_hooks = true;
    // Taken once per round: a hook may remove another while they run.
    std::vector<int>& ids = m.hook_ids;
    ids.clear();
    for (auto& [id, hook] : m.hooks) ids.push_back(id);
    try {
      for (int id : ids) {
        auto it = m.hooks.find(id);  // a hook may remove another
        if (it != m.hooks.end()) it->second();
      }
    } catch (...) {
      m.in_hooks = false;
      throw;
    }
    m.in_hooks = false;
  }
}

void machine_point() {
  run_hooks();
  host().service(false);
}

}  // namespace detail

using namespace detail;

uint8_t inb(uint16_t port) {
  machine_point();
  PortDevice* device = port_slot(port);
  return device ? device->read_port(port) : 0xFF;  // nothing answers: bus floats high
}

void outb(uint16_t port, uint8_t value) {
  if (PortDevice* device = port_slot(port)) device->write_port(port, value);
  machine_point();
}

void cli() { machine().interrupts = false; }

void sti() {
  machine().interrupts = true;
  machine_point();  // a pending interrupt is taken as soon as the flag is set
}

bool interrupts_enabled() { return machine().interrupts; }

InterruptHandler get_vector(uint8_t number) { return machine().vectors[number]; }
void set_vector(uint8_t number, InterruptHandler handler) { machine().vectors[number] = handler; }

void Intr(uint8_t number, Registers& regs) {
  Machine& m = machine();
  if (std::shared_ptr<const InterruptService> service = m.services[number]) {
    (*service)(regs);
  } else {
    switch (number) {
      case 0x10: video_bios(regs); break;
      case 0x11: equipment_list(regs); break;
      case 0x16: keyboard_bios(regs); break;
      case 0x21: dos_services(regs); break;
      case 0x2F:
        if (regs.ax == 0x1680) {
          release_time_slice();
          regs.set_al(0);  // supported
        }
        break;
      default: break;  // no service: registers come back unchanged
    }
  }
  machine_point();
}

void release_time_slice() {
  machine_point();
  std::vector<host::Waited> nothing;
  host().wait(milliseconds() + TICK_MS, nothing);
  machine_point();
}

void map_ports(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < uint32_t(first) + count && p < 0x10000; ++p) port_slot(uint16_t(p)) = device;
}

void unmap_ports(uint16_t first, uint16_t count) { map_ports(first, count, nullptr); }

void set_interrupt_service(uint8_t number, InterruptService service) {
  machine().services[number] =
      service ? std::make_shared<const InterruptService>(std::move(service)) : nullptr;
}

int add_machine_point_hook(std::function<void()> hook) {
  Machine& m = machine();
  int id = m.next_hook_id++;
  m.hooks[id] = std::move(hook);
  return id;
}

void remove_machine_point_hook(int id) { machine().hooks.erase(id); }

void add_wait_fd(int fd) {
  auto& fds = machine().wait_fds;
  if (std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
}

void remove_wait_fd(int fd) {
  auto& fds = machine().wait_fds;
  fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

}  // namespace pc
