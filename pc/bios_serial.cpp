// The plain BIOS serial service on INT 14h, for a machine with no FOSSIL
// driver resident: functions 00h..03h on the UARTs, polled through their
// registers. Anything else (the FOSSIL's 04h included) comes back unchanged.
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/fossil.h"
#include "pc/uart8250.h"

namespace pc {

namespace {

constexpr uint16_t PORTS[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t BIOS_DIVISORS[8] = {1047, 768, 384, 192, 96, 48, 24, 12};  // 110 .. 9600
constexpr uint64_t TIMEOUT_MS = 1000;

using namespace uart;

uint16_t line_and_modem_status(uint16_t base) {
  uint8_t lsr = inb(uint16_t(base + LSR));
  uint8_t msr = inb(uint16_t(base + MSR));
  return uint16_t((lsr << 8) | msr);
}

// Polls until the line status has `bit`, or a second passes.
bool wait_for(uint16_t base, uint8_t bit) {
  uint64_t start = milliseconds();
  while (!(inb(uint16_t(base + LSR)) & bit)) {
    if (milliseconds() - start >= TIMEOUT_MS) return false;
    release_time_slice();
  }
  return true;
}

void bios_serial(Registers& r) {
  if (r.dx > 3) return;
  uint16_t base = PORTS[r.dx];
  switch (r.ah()) {
    case 0x00: {
      uint16_t divisor = BIOS_DIVISORS[r.al() >> 5];
      outb(uint16_t(base + LCR), LCR_DLAB);
      outb(uint16_t(base + DLL), uint8_t(divisor & 0xFF));
      outb(uint16_t(base + DLM), uint8_t(divisor >> 8));
      outb(uint16_t(base + LCR), r.al() & 0x1F);
      outb(uint16_t(base + IER), 0);
      r.ax = line_and_modem_status(base);
      break;
    }
    case 0x01: {
      outb(uint16_t(base + MCR), MCR_DTR | MCR_RTS);
      bool ready = wait_for(base, LSR_THRE);
      if (ready) outb(uint16_t(base + THR), r.al());
      r.set_ah(uint8_t(inb(uint16_t(base + LSR)) | (ready ? 0 : 0x80)));
      break;
    }
    case 0x02: {
      outb(uint16_t(base + MCR), MCR_DTR | MCR_RTS);
      if (wait_for(base, LSR_DR)) {
        r.set_al(inb(uint16_t(base + RBR)));
        r.set_ah(inb(uint16_t(base + LSR)) & 0x1E);
      } else {
        r.set_ah(0x80);
      }
      break;
    }
    case 0x03: r.ax = line_and_modem_status(base); break;
    default: break;
  }
}

}  // namespace

void install_bios_serial() {
  remove_fossil();
  set_serial_service(bios_serial);
}

}  // namespace pc
