// The serial side of the machine: four UARTs on the 8259, INT 14h, and the
// machine point that moves bytes between them and the host lines.
#include "pc/serial_boot.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/line.h"
#include "pc/fossil.h"
#include "pc/pic8259.h"
#include "pc/state.h"
#include "pc/uart8250.h"

namespace pc {

namespace {

constexpr int COM_PORTS = 4;
constexpr uint16_t COM_BASE[COM_PORTS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int COM_IRQ[COM_PORTS] = {4, 3, 4, 3};
constexpr int ROUNDS_PER_POINT = 1024;  // bound on the bytes moved at one machine point

struct SerialDevices {
  std::array<std::unique_ptr<Uart8250>, COM_PORTS> uarts;
  bool lines_changed = true;
  std::array<int, COM_PORTS + 1> waited{-1, -1, -1, -1, -1};  // given to the machine's idle wait
  std::vector<Uart8250*> wired;  // the UARTs with a line, as of the last change
  FossilDriver* fossil = nullptr;
};

// Constant-initialised: a machine point reaches it without a guard check.
constinit SerialDevices the_devices;

SerialDevices& devices() { return the_devices; }

// The machine waits on every line's descriptor, so that caller input, room
// for output or a hang-up ends an idle wait. A line's descriptor is fixed
// from its opening to its release; the list is made again when a line came
// or went.
void update_wait_fds(SerialDevices& d) {
  d.lines_changed = false;
  std::array<int, COM_PORTS + 1> want;
  want.fill(-1);
  for (int n = 0; n < COM_PORTS; ++n)
    if (d.uarts[n] && d.uarts[n]->line()) want[n] = d.uarts[n]->line()->wait_fd();
  if (FossilDriver* f = fossil()) want[COM_PORTS] = f->line().wait_fd();
  for (int fd : d.waited)
    if (fd >= 0) remove_wait_fd(fd);
  for (int fd : want)
    if (fd >= 0) add_wait_fd(fd);
  d.waited = want;
  d.wired.clear();
  for (auto& u : d.uarts)
    if (u && u->line()) d.wired.push_back(u.get());
  d.fossil = fossil();
}

// A line opened only when the program first drove it has a descriptor
// now that it did not have when the list was made.
bool wait_fds_stale(const SerialDevices& d) {
  for (int n = 0; n < COM_PORTS; ++n) {
    host::Line* line = d.uarts[n] ? d.uarts[n]->line() : nullptr;
    if ((line ? line->wait_fd() : -1) != d.waited[n]) return true;
  }
  return false;
}

// Lines of an earlier boot are given back; the machine itself was reset,
// so its wait list is gone already.
void forget_devices() {
  SerialDevices& d = devices();
  for (auto& u : d.uarts)
    if (u) u->release();
  d = SerialDevices{};
  remove_fossil();
}

}  // namespace

void serial_lines_changed() { devices().lines_changed = true; }

// Each line once, the FOSSIL driver's included.
template <typename Action>
void for_each_line(Action action) {
  for (auto& u : devices().uarts)
    if (u && u->line()) action(*u->line());
  if (FossilDriver* f = fossil()) action(f->line());
}

bool flush_serial_lines() {
  SerialDevices& d = devices();
  if (d.lines_changed || wait_fds_stale(d)) update_wait_fds(d);
  bool room_made = false;
  for_each_line([&room_made](host::Line& line) {
    bool had_room = line.output_room() > 0;
    line.flush();
    if (!had_room && line.output_room() > 0) room_made = true;
  });
  return room_made;
}

void serial_lines_waited() {
  for_each_line([](host::Line& line) { line.service(true); });
}

bool carrier_polled() {
  bool polled = false;
  for_each_line([&polled](host::Line& line) { polled |= line.carrier_polled(); });
  return polled;
}

void cut_serial_lines() {
  for_each_line([](host::Line& line) { line.cut(); });
}

void boot_serial_devices(const MachineLines& lines) {
  forget_devices();
  SerialDevices& d = devices();
  boot_pic();
  for (int n = 0; n < COM_PORTS; ++n) {
    d.uarts[n] = std::make_unique<Uart8250>(COM_BASE[n], COM_IRQ[n], n);
    map_ports(COM_BASE[n], 8, d.uarts[n].get());
    if (lines.com[n]) d.uarts[n]->attach(lines.com[n]);
  }
  if (lines.fossil)
    install_fossil(lines.fossil);
  else
    install_bios_serial();
  detail::machine().devices_attached = true;
  update_wait_fds(d);
}

bool serial_machine_point(bool lines_too) {
  SerialDevices& d = devices();
  if (d.lines_changed) update_wait_fds(d);
  bool progress = false;
  // Only UARTs with a line behind them have anything to move.
  if (lines_too)
    for (Uart8250* u : d.wired) progress |= u->service_line();
  // Bytes move one at a time through the registers, and each may need the
  // driver's interrupt handler before the next can come.
  for (int round = 0; round < ROUNDS_PER_POINT; ++round) {
    bool moved = false;
    for (Uart8250* u : d.wired) moved |= u->pump();
    bool taken = deliver_interrupt();
    if (!moved && !taken) break;
    progress = true;
  }
  if (d.fossil && lines_too) progress |= d.fossil->service();
  return progress;
}

bool serial_work_pending() {
  for (Uart8250* u : devices().wired)
    if (u->work_pending()) return true;
  return false;
}

bool caller_line_gone() {
  for (auto& u : devices().uarts)
    if (u && u->line() && u->line()->hung_up()) return true;
  FossilDriver* f = fossil();
  return f && f->line().hung_up();
}

void shutdown_serial_devices() {
  SerialDevices& d = devices();
  detail::machine().devices_attached = false;
  for (int fd : d.waited)
    if (fd >= 0) remove_wait_fd(fd);
  d.waited.fill(-1);
  d.lines_changed = true;
  for (auto& u : d.uarts)
    if (u) u->release();
  remove_fossil();
  host::restore_line_terminals();
}

void trace_line_counts() {
  for (auto& u : devices().uarts)
    if (u) u->trace_counts();
  if (FossilDriver* f = fossil()) f->trace_counts();
}

Uart8250* com_port(int com) {
  return com >= 1 && com <= COM_PORTS ? devices().uarts[com - 1].get() : nullptr;
}

}  // namespace pc
