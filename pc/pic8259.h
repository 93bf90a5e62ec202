// The 8259 interrupt controller at ports 20h/21h: IRQ 0..7 on vectors
// 08h..0Fh, edge-triggered as on the PC, with the mask register at 21h and
// the non-specific end of interrupt at 20h, as the BIOS set it up. Interrupts are delivered at machine points by
// calling the handler in the vector table with the interrupt flag cleared.
#pragma once
#include <cstdint>

#include "pc/bus.h"

namespace pc {

struct Pic8259 : PortDevice {
  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

  // An input changes level; several devices may share one IRQ line (each
  // is a `source`), which is up while any of them holds it up.
  void set_input(int irq, int source, bool level);
  // Hands the highest-priority deliverable request to its handler; true
  // when one was taken.
  bool deliver();

  uint8_t imr = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and disk open
  uint8_t irr = 0;     // requests latched on a rising edge
  uint8_t isr = 0;     // in service until the end of interrupt
  uint32_t inputs[8] = {};
  bool read_isr = false;  // OCW3: port 20h reads ISR instead of IRR
};

// The machine's controller, fresh and mapped at 20h/21h.
void boot_pic();
Pic8259& pic();
void set_irq_source(int irq, int source, bool level);
bool deliver_interrupt();
bool interrupt_requested();  // a request not masked waits to be delivered
bool interrupt_in_service();  // a hardware interrupt handler is running

}  // namespace pc
