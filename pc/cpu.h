// The processor's side of the machine: port I/O, the interrupt flag, the
// vector table and software interrupts. Every call here is a machine point:
// host lines are serviced, pending hardware interrupts are delivered and
// pending output is flushed to the host.
#pragma once
#include <cstdint>

namespace pc {

// Registers as DOS programs pass them to a software interrupt.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, ds = 0, es = 0;
  uint16_t flags = 0;

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_ah(uint8_t v) { ax = uint16_t((v << 8) | (ax & 0xFF)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((v << 8) | (bx & 0xFF)); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((v << 8) | (cx & 0xFF)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((v << 8) | (dx & 0xFF)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

void cli();
void sti();
bool interrupts_enabled();

// A hardware interrupt handler, as installed in the vector table.
using InterruptHandler = void (*)();
InterruptHandler get_vector(uint8_t number);
void set_vector(uint8_t number, InterruptHandler handler);

// Software interrupt: 10h video, 11h equipment, 14h serial, 21h DOS.
void Intr(uint8_t number, Registers& regs);

// Give up the time slice: the machine blocks until host input arrives, a
// signal comes, or the next moment the screen may change: the time of day's
// next second while anyone sees the screen (else up to a minute), or a time
// given to wake_by (the virtual clock jumps there).
void release_time_slice();
// The next idle wait ends no later than `at_ms` on the machine clock.
void wake_by(uint64_t at_ms);

}  // namespace pc
