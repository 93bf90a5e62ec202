// Port bus, interrupt flag, vector table, software interrupts and the
// machine point that lets the devices and the host move on.
#include "pc/cpu.h"

#include <algorithm>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/pic8259.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/trace.h"

namespace pc {
namespace detail {

constexpr uint64_t UNWATCHED_IDLE_MS = 60 * 1000;  // an idle wait nobody watches ends by then

PortDevice*& port_slot(uint16_t port) {
  static std::array<PortDevice*, 0x10000> ports{};
  return ports[port];
}

void run_devices(bool lines_too) {
  Machine& m = machine();
  // The devices' own port accesses (an interrupt handler's among them) are
  // machine points too; running the devices again from inside would
  // recurse without end.
  if (m.in_devices || !m.devices_attached) return;
  m.in_devices = true;
  try {
    if (serial_machine_point(lines_too)) m.progress = true;
  } catch (...) {
    m.in_devices = false;
    throw;
  }
  m.in_devices = false;
}

void machine_wait(uint64_t deadline_us) {
  std::vector<host::Waited> nothing;
  machine_wait(deadline_us, nothing);
}

void machine_wait(uint64_t deadline_us, std::vector<host::Waited>& sources) {
  Machine& m = machine();
  if (m.wake_at != ~uint64_t(0)) deadline_us = std::min(deadline_us, m.wake_at * 1000);
  m.wake_at = ~uint64_t(0);
  // The flush may have made the room a writer waits for: it goes on at once
  // rather than at the deadline, as nothing else would wake it.
  if (flush_serial_lines()) deadline_us = 0;
  host().wait_us(deadline_us, sources);
  serial_lines_waited();
}

void serve(uint8_t number, Registers& regs);  // the service behind Intr

void devices_point(bool lines_too) {
  Machine& m = machine();
  if (m.in_devices) return;  // the devices' own accesses: the round running sees to it
  run_devices(lines_too);
  // What the devices left undone: a request the flag or a handler in
  // service held back, a byte a line could not take or give yet.
  m.device_work = interrupt_requested() || serial_work_pending();
}

void full_machine_point() {
  Machine& m = machine();
  m.quiet_points = 0;
  devices_point(true);
  m.host->service(false);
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
  if (trace::on() && number == 0x14) {
    Registers before = regs;
    serve(number, regs);
    trace::interrupt_call(number, before, regs);
  } else {
    serve(number, regs);
  }
  machine_point();
}

void detail::serve(uint8_t number, Registers& regs) {
  switch (number) {
    case 0x10: video_bios(regs); break;
    case 0x11: equipment_list(regs); break;
    case 0x14:
      if (SerialService service = machine().serial_service) service(regs);
      break;
    case 0x21: dos_services(regs); break;
    default: break;  // no service: registers come back unchanged
  }
}

// How long an idle wait may last. The status line shows whole seconds, so
// while anyone sees the screen (a sysop's console or a spy) the machine
// wakes at the next second; so it does while a modem's carrier can only be
// seen by looking. Otherwise nobody sees the clock change: it sleeps until
// input, a signal, or a time the program asked for (wake_by).
uint64_t idle_until() {
  uint64_t now = milliseconds();
  if (!host().has_keyboard() && !carrier_polled()) return now + UNWATCHED_IDLE_MS;
  uint64_t into_second = uint64_t(time_of_day().hundredths) * 10;
  return now + 1000 - into_second;
}

// The program gives up its time slice because it found nothing to do. If
// the devices moved anything since it last did so (a byte into the UART, an
// interrupt taken, input reaching a line), it has not seen that yet: it gets
// its next round at once instead of sleeping through it.
void release_time_slice() {
  Machine& m = machine();
  full_machine_point();
  if (!m.progress) {
    if (trace::on()) trace::idle();
    machine_wait(idle_until() * 1000);
    full_machine_point();
  }
  m.progress = false;
}

void wake_by(uint64_t at_ms) {
  Machine& m = machine();
  m.wake_at = std::min(m.wake_at, at_ms);
}

void map_ports(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < uint32_t(first) + count && p < 0x10000; ++p) port_slot(uint16_t(p)) = device;
}

void unmap_ports(uint16_t first, uint16_t count) { map_ports(first, count, nullptr); }

void set_serial_service(SerialService service) { machine().serial_service = service; }

void add_wait_fd(int fd) {
  auto& fds = machine().wait_fds;
  if (std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
}

void remove_wait_fd(int fd) {
  auto& fds = machine().wait_fds;
  fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

}  // namespace pc
