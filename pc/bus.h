// The device side of the machine: how emulated devices attach to the port
// bus, the interrupt controller's inputs, software interrupt services, and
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

// A software interrupt service (replaces the machine's built-in one for
// that number; nullptr puts the built-in one back).
using InterruptService = void (*)(Registers&);
void set_interrupt_service(uint8_t number, InterruptService service);

// Host file descriptors the idle wait blocks on, besides the keyboard.
void add_wait_fd(int fd);
void remove_wait_fd(int fd);

}  // namespace pc
