// The device side of the machine: how emulated devices attach to the port
// bus, the interrupt controller's inputs, the resident serial service, and
// the work done at every machine point. The door's units never include this.
#pragma once
#include <cstdint>

#include "pc/cpu.h"

namespace pc {

// A device on the port I/O bus, answering for a range of ports.
struct PortDevice {
  virtual ~PortDevice() = default;
  virtual uint8_t read_port(uint16_t port) = 0;
  virtual void write_port(uint16_t port, uint8_t value) = 0;
};
void map_ports(uint16_t first, uint16_t count, PortDevice* device);
void unmap_ports(uint16_t first, uint16_t count);

// An interrupt request line into the 8259 (IRQ 0..7 -> vectors 08h..0Fh).
void set_irq_line(int irq, bool level);

// The resident INT 14h service: the FOSSIL driver or the BIOS's plain
// serial service, whichever the serial boot installed. nullptr leaves
// INT 14h without one (registers come back unchanged).
using SerialService = void (*)(Registers&);
void set_serial_service(SerialService service);

// Host file descriptors the idle wait blocks on, besides the keyboard.
void add_wait_fd(int fd);
void remove_wait_fd(int fd);

}  // namespace pc
