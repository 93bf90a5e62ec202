#include "pc/pic8259.h"

#include <memory>

#include "pc/cpu.h"
#include "pc/state.h"
#include "pc/trace.h"

namespace pc {

namespace {
constexpr uint16_t COMMAND_PORT = 0x20, DATA_PORT = 0x21;
constexpr uint8_t FIRST_VECTOR = 0x08;
constexpr uint8_t NON_SPECIFIC_EOI = 0x20;
constexpr int EXTERNAL_SOURCE = 31;  // set_irq_line callers without a source of their own

constinit std::unique_ptr<Pic8259> the_pic;  // no guard at every machine point

std::unique_ptr<Pic8259>& slot() {
  if (!the_pic) [[unlikely]]
    the_pic = std::make_unique<Pic8259>();
  return the_pic;
}

int lowest_bit(uint8_t bits) {
  for (int n = 0; n < 8; ++n)
    if (bits & (1 << n)) return n;
  return -1;
}

// True while `level` may not be delivered because it, or a level of higher
// priority, is in service (fully nested mode).
bool blocked(uint8_t isr, int level) { return isr & ((2 << level) - 1); }

bool handler_running = false;
}  // namespace

uint8_t Pic8259::read_port(uint16_t port) {
  uint8_t value = port == DATA_PORT ? imr : read_isr ? isr : irr;
  if (trace::on()) trace::port("PIC", false, port, port == DATA_PORT ? "IMR" : read_isr ? "ISR" : "IRR", value);
  return value;
}

void Pic8259::write_port(uint16_t port, uint8_t value) {
  if (trace::on()) trace::port("PIC", true, port, port == DATA_PORT ? "IMR" : "OCW", value);
  detail::device_work();  // an unmasked or ended level may let a request through
  if (port == DATA_PORT) {
    imr = value;
    return;
  }
  // The BIOS has initialised the controller (vectors 08h..0Fh, fully
  // nested); the driver only ends interrupts. Reading the in-service
  // register (OCW3) is there for looking at the controller.
  if (value & 0x08) {  // OCW3
    if (value & 0x02) read_isr = value & 0x01;
    return;
  }
  if (value == NON_SPECIFIC_EOI) {  // OCW2: the highest level in service ends
    int n = lowest_bit(isr);
    if (n >= 0) isr &= uint8_t(~(1 << n));
  }
}

void Pic8259::set_input(int irq, int source, bool level) {
  if (irq < 0 || irq > 7) return;
  bool was_up = inputs[irq] != 0;
  if (level)
    inputs[irq] |= 1u << source;
  else
    inputs[irq] &= ~(1u << source);
  bool up = inputs[irq] != 0;
  uint8_t bit = uint8_t(1 << irq);
  if (up && !was_up) {
    irr |= bit;
    detail::device_work();
    if (trace::on()) trace::event("irq    %d raised%s", irq, (imr & bit) ? " (masked)" : "");
  }
  // A request withdrawn before it was acknowledged is gone.
  if (!up) irr &= uint8_t(~bit);
}

bool Pic8259::deliver() {
  if (!(irr & ~imr)) return false;  // the common case, at every machine point
  int n = lowest_bit(irr & ~imr);
  if (n < 0 || !interrupts_enabled() || blocked(isr, n)) return false;
  uint8_t bit = uint8_t(1 << n);
  irr &= uint8_t(~bit);
  InterruptHandler handler = get_vector(uint8_t(FIRST_VECTOR + n));
  if (trace::on()) trace::event("irq    %d %s vector %02Xh", n, handler ? "served by" : "dropped: nothing at", FIRST_VECTOR + n);
  if (!handler) return true;  // no handler: the request is dropped
  isr |= bit;
  // As the processor does on an interrupt: the flag is cleared for the
  // handler, and its return puts the flag back as it was.
  cli();
  bool nested = handler_running;
  handler_running = true;
  try {
    handler();
  } catch (...) {
    handler_running = nested;
    sti();
    throw;
  }
  handler_running = nested;
  sti();
  return true;
}

void boot_pic() {
  slot() = std::make_unique<Pic8259>();
  handler_running = false;
  map_ports(COMMAND_PORT, 2, slot().get());
}

Pic8259& pic() { return *slot(); }

void set_irq_source(int irq, int source, bool level) { pic().set_input(irq, source, level); }

void set_irq_line(int irq, bool level) { set_irq_source(irq, EXTERNAL_SOURCE, level); }

bool deliver_interrupt() { return pic().deliver(); }

bool interrupt_requested() {
  const Pic8259& p = pic();
  return p.irr & ~p.imr;
}

bool interrupt_in_service() { return handler_running; }

}  // namespace pc
