/*
 * A ring-buffered, interrupt-driven serial driver that works on the UARTs and the interrupt
 * controller through pc::inb and pc::outb, with per-port state in global arrays indexed
 * 1..C_MAXCOM. OPENCOM takes the two rings, enables the receive, line and modem interrupts and
 * hooks the IRQ vector. COMPARAMS then sets the format and divisor, raises DTR, RTS and OUT2, and
 * empties both rings. INT_HANDLER fills the input ring and drains the output ring, while COMREADCH
 * and COMWRITECH take and put bytes with interrupts off. C_STATUS records the ring states and the
 * RTS, CTS and XON/XOFF holds that C_CTRL selects.
 */
#include "serial/async.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "util/text.h"

namespace async {

namespace {

// C_STATUS bits.
constexpr uint8_t IN_EMPTY = 0x01, IN_FULL = 0x02, OUT_EMPTY = 0x04, OUT_FULL = 0x08;
// The two HELD_BY bits stop transmission: switch_transmitter keeps the transmitter-empty interrupt
// off while either one is set.
constexpr uint8_t IN_OVERFLOW = 0x10, OUT_OVERFLOW = 0x20, HELD_BY_CTS = 0x40, HELD_BY_XOFF = 0x80;
constexpr uint8_t BOTH_EMPTY = IN_EMPTY | OUT_EMPTY;
// These are the bits CLEARCOM resets, so clearing one direction leaves the other direction's bits
// and the flow-control holds as they were.
constexpr uint8_t INPUT_STATE = IN_EMPTY | IN_FULL | IN_OVERFLOW;
constexpr uint8_t OUTPUT_STATE = OUT_EMPTY | OUT_FULL | OUT_OVERFLOW;

// C_CTRL bits.
constexpr uint8_t RTS_FLOW = 0x01, CTS_FLOW = 0x02, XON_FLOW = 0x04;

// UART bits the driver uses.
constexpr uint8_t IER_THRI = 0x02, IER_RECEIVE_LINE_MODEM = 0x0D;
// DTR, RTS and OUT2 together; OUT2 is what connects the UART's interrupt output to the IRQ line.
constexpr uint8_t MCR_DTR_RTS_OUT2 = 0x0B, MCR_RTS = 0x02;
constexpr uint8_t MSR_CTS = 0x10, MSR_DCD = 0x80;
constexpr uint8_t LCR_DLAB = 0x80;

// The interrupt controller.
constexpr uint16_t PIC_COMMAND = 0x20, PIC_MASK = 0x21;
constexpr uint8_t END_OF_INTERRUPT = 0x20;
// IRQ n uses vector 8+n, so IRQ 4 is vector 0Ch and IRQ 3 is vector 0Bh.
constexpr uint8_t FIRST_IRQ_VECTOR = 0x08;


// Gates every call that reads or writes a ring, so a closed port never touches a null buffer
// pointer.
bool open_port(uint8_t port) { return port >= 1 && port <= C_MAXCOM && C_PORTOPEN[port]; }

// For example, port 2 at offset 0 gives 0x2F8.
uint16_t reg(uint8_t port, uint16_t offset) { return uint16_t(C_PORTADDR[port] + offset); }

void discard(uint8_t port, std::initializer_list<uint16_t> offsets) {
  for (uint16_t offset : offsets) (void)pc::inb(reg(port, offset));
}

// Reading these clears whatever a UART still had pending.
void read_pending_causes(uint8_t port) { discard(port, {C_MSR, C_LSR, 0, C_IIR}); }

bool irq_used_by_open_port(uint8_t irq) {
  // C_PORTINT is indexed by port, and COM1/COM3 and COM2/COM4 share an IRQ, so the vector and the
  // mask bit belong to whichever ports on that IRQ are open.
  for (uint8_t p = 1; p <= C_MAXCOM; ++p)
    if (C_PORTOPEN[p] && C_PORTINT[p] == irq) return true;
  return false;
}

// Each ring index names the last slot touched. A writer advances head and then stores; a reader
// advances tail and then loads.
uint16_t advance(uint16_t index, uint16_t size) { return uint16_t(index + 1 == size ? 0 : index + 1); }

uint16_t fill_level(uint16_t head, uint16_t tail, uint16_t size) {
  // head==tail reads as 0, whether the ring is empty or full; the IN_/OUT_ FULL and EMPTY bits
  // tell the two apart. Example: size 100, head 5, tail 90 gives 100-85 = 15 bytes waiting.
  return head >= tail ? uint16_t(head - tail) : uint16_t(size - (tail - head));
}

void set_rts(uint8_t port, bool on) {
  // Read-modify-write, so DTR and OUT2 keep the values they had.
  uint8_t mcr = pc::inb(reg(port, C_MCR));
  pc::outb(reg(port, C_MCR), on ? uint8_t(mcr | MCR_RTS) : uint8_t(mcr & ~MCR_RTS));
}

// On an 8250, switching the transmitter-empty interrupt off and on again
// makes the UART raise it once more when the holding register is empty.
void rearm_transmitter(uint8_t port) {
  uint8_t ier = pc::inb(reg(port, C_IER));
  // On the UART model, turning THRI on while the holding register is empty sets the cause pending
  // again, so dropping it first makes that edge happen.
  pc::outb(reg(port, C_IER), uint8_t(ier & ~IER_THRI));
  pc::outb(reg(port, C_IER), ier);
}

// The transmitter-empty interrupt is wanted while there is something to
// send and nothing holds sending back.
void switch_transmitter(uint8_t port) {
  uint8_t ier = pc::inb(reg(port, C_IER));
  // OUT_EMPTY is included so the interrupt stops once the last byte has gone; otherwise it would
  // keep firing with nothing to send.
  bool on = !(C_STATUS[port] & (HELD_BY_XOFF | HELD_BY_CTS | OUT_EMPTY));
  pc::outb(reg(port, C_IER), on ? uint8_t(ier | IER_THRI) : uint8_t(ier & ~IER_THRI));
}

void modem_status_interrupt(uint8_t port) {
  // This read also clears the modem delta bits. transmitter_empty_interrupt reaches this path too,
  // so CTS is rechecked after every byte sent.
  uint8_t msr = pc::inb(reg(port, C_MSR));
  if (C_CTRL[port] & CTS_FLOW) {
    if (msr & MSR_CTS)
      C_STATUS[port] &= uint8_t(~HELD_BY_CTS);
    else
      C_STATUS[port] |= HELD_BY_CTS;
  }
  switch_transmitter(port);
}

void received_data_interrupt(uint8_t port) {
  uint8_t ch = pc::inb(reg(port, 0));
  if (C_CTRL[port] & XON_FLOW) {
    // XOFF and XON bytes are consumed as flow control and never enter the input ring.
    if (ch == C_STOPCHAR[port]) {
      C_STATUS[port] |= HELD_BY_XOFF;
      switch_transmitter(port);
      return;
    }
    if (ch == C_STARTCHAR[port]) {
      C_STATUS[port] &= uint8_t(~HELD_BY_XOFF);
      switch_transmitter(port);
      return;
    }
  }
  // When the ring is already full, the new byte is dropped and the stored ones are kept;
  // IN_OVERFLOW stays set until COMREADCH or CLEARCOM clears it.
  if (C_STATUS[port] & IN_FULL) {
    C_STATUS[port] |= IN_OVERFLOW;  // the byte is lost
  } else {
    C_STATUS[port] &= uint8_t(~IN_EMPTY);
    C_INHEAD[port] = advance(C_INHEAD[port], C_INSIZE[port]);
    C_INBUFPTR[port][C_INHEAD[port]] = ch;
    // The write caught up with tail, so all INSIZE slots hold data.
    if (C_INHEAD[port] == C_INTAIL[port]) {
      C_STATUS[port] |= IN_FULL;
      if (C_CTRL[port] & RTS_FLOW) set_rts(port, false);
    } else if ((C_CTRL[port] & RTS_FLOW) &&
               fill_level(C_INHEAD[port], C_INTAIL[port], C_INSIZE[port]) >= C_RTSOFF[port]) {
      // RTSOFF is size-1. With a 256-byte ring, RTS drops at 255 bytes and comes back when reading
      // brings the level down to 254 (RTSON).
      set_rts(port, false);
    }
  }
  // Re-raises transmitter-empty if the holding register is empty, so output still waiting is not
  // left behind the receive.
  rearm_transmitter(port);
}

void transmitter_empty_interrupt(uint8_t port) {
  if (!(C_STATUS[port] & OUT_EMPTY)) {
    C_OUTTAIL[port] = advance(C_OUTTAIL[port], C_OUTSIZE[port]);
    pc::outb(reg(port, 0), C_OUTBUFPTR[port][C_OUTTAIL[port]]);
    // The byte just sent was the last one queued.
    if (C_OUTTAIL[port] == C_OUTHEAD[port]) C_STATUS[port] |= OUT_EMPTY;
  }
  // Cleared even when nothing was sent, because a transmit interrupt means the ring has room.
  C_STATUS[port] &= uint8_t(~(OUT_FULL | OUT_OVERFLOW));
  // Rereads CTS, then switch_transmitter turns THRI off when the ring is empty or held, which ends
  // the chain of transmit interrupts.
  modem_status_interrupt(port);
}

}  // namespace

const uint16_t C_PORTADDR[C_MAXCOM + 1] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t C_PORTINT[C_MAXCOM + 1] = {0, 4, 3, 4, 3};

bool C_PORTOPEN[C_MAXCOM + 1];
uint8_t* C_INBUFPTR[C_MAXCOM + 1];
uint8_t* C_OUTBUFPTR[C_MAXCOM + 1];
uint16_t C_INSIZE[C_MAXCOM + 1], C_OUTSIZE[C_MAXCOM + 1];
uint16_t C_INHEAD[C_MAXCOM + 1], C_OUTHEAD[C_MAXCOM + 1];
uint16_t C_INTAIL[C_MAXCOM + 1], C_OUTTAIL[C_MAXCOM + 1];
uint16_t C_RTSON[C_MAXCOM + 1], C_RTSOFF[C_MAXCOM + 1];
uint8_t C_STARTCHAR[C_MAXCOM + 1], C_STOPCHAR[C_MAXCOM + 1];
uint8_t C_STATUS[C_MAXCOM + 1];
uint8_t C_CTRL[C_MAXCOM + 1];
pc::InterruptHandler C_OLDINTVEC[C_MAXCOM + 1];
// One value for every port: each OPENCOM overwrites it with the IER of the port being opened, and
// CLOSECOM writes it back.
uint8_t OLDIER;

bool OPENCOM(uint8_t COMPORT, uint16_t INBUFFERSIZE, uint16_t OUTBUFFERSIZE) {
  // A port that is already open is refused, so its rings and saved vector are never overwritten.
  if (COMPORT < 1 || COMPORT > C_MAXPORT || C_PORTOPEN[COMPORT]) return false;
  // A ring of no bytes cannot hold the byte the indices point at.
  if (INBUFFERSIZE == 0 || OUTBUFFERSIZE == 0) return false;
  // The rings come first: an open that cannot have them leaves the UART,
  // the vector and the interrupt controller exactly as they were.
  uint8_t* in = pc::get_mem(INBUFFERSIZE);
  uint8_t* out = in ? pc::get_mem(OUTBUFFERSIZE) : nullptr;
  if (!in || !out) {
    pc::free_mem(in, INBUFFERSIZE);
    return false;
  }
  // Interrupts stay off until the arrays describe the port, because INT_HANDLER may run as soon as
  // the IRQ is unmasked.
  pc::cli();
  OLDIER = pc::inb(reg(COMPORT, C_IER));
  // Receive, line-status and modem-status causes are enabled; THRI waits until COMWRITECH has
  // something queued.
  pc::outb(reg(COMPORT, C_IER), IER_RECEIVE_LINE_MODEM);
  // Causes left over from before the open are cleared, so the first interrupt is a new one.
  read_pending_causes(COMPORT);
  uint8_t irq = C_PORTINT[COMPORT];
  // C_PORTOPEN for this port is still false here, so only the first port opened on an IRQ saves
  // and replaces its vector and unmasks it.
  if (!irq_used_by_open_port(irq)) {
    C_OLDINTVEC[irq] = pc::get_vector(uint8_t(FIRST_IRQ_VECTOR + irq));
    pc::set_vector(uint8_t(FIRST_IRQ_VECTOR + irq), INT_HANDLER);
    pc::outb(PIC_MASK, uint8_t(pc::inb(PIC_MASK) & ~(1 << irq)));
    (void)pc::inb(PIC_MASK);
  }
  C_INSIZE[COMPORT] = INBUFFERSIZE;
  C_OUTSIZE[COMPORT] = OUTBUFFERSIZE;
  C_INBUFPTR[COMPORT] = in;
  C_OUTBUFPTR[COMPORT] = out;
  C_INHEAD[COMPORT] = C_INTAIL[COMPORT] = C_OUTHEAD[COMPORT] = C_OUTTAIL[COMPORT] = 0;
  C_STATUS[COMPORT] = BOTH_EMPTY;
  // The RTS thresholds only take effect when C_CTRL has RTS_FLOW, which OPENCOM leaves as it found
  // it.
  C_RTSON[COMPORT] = uint16_t(INBUFFERSIZE - 2);
  C_RTSOFF[COMPORT] = uint16_t(INBUFFERSIZE - 1);
  C_STARTCHAR[COMPORT] = 0x11;
  C_STOPCHAR[COMPORT] = 0x13;
  C_PORTOPEN[COMPORT] = true;
  pc::sti();
  return true;
}

void COMPARAMS(uint8_t COMPORT, int32_t BAUD, uint8_t WORDSIZE, char PARITY, uint8_t STOPBITS) {
  if (COMPORT < 1 || COMPORT > C_MAXPORT || !C_PORTOPEN[COMPORT]) return;
  pc::cli();
  int32_t rate = BAUD < C_MINBAUD ? C_MINBAUD : BAUD > C_MAXBAUD ? C_MAXBAUD : BAUD;
  // This is 115200/rate. For example, 9600 gives 2304/192 = 12, and 2400 gives 48.
  uint16_t divisor = uint16_t(std::lround(2304.0 / (double(rate) / 50.0)));
  uint8_t parity = C_NOPARITY;
  switch (util::upcase(PARITY)) {
    case 'E': parity = C_EVENPARITY; break;
    case 'O': parity = C_ODDPARITY; break;
    case 'M': parity = C_MARKPARITY; break;
    case 'S': parity = C_SPACEPARITY; break;
    default: break;
  }
  uint8_t stop = STOPBITS == 2 ? C_STOPBIT2 : C_STOPBIT1;
  // Word sizes outside 5..8 fall back to 8 bits; LCR bits 0-1 hold size minus 5.
  uint8_t word = WORDSIZE >= 5 && WORDSIZE <= 8 ? uint8_t(WORDSIZE - 5) : 3;
  discard(COMPORT, {C_LSR, 0});
  pc::outb(reg(COMPORT, C_LCR), uint8_t(word + stop + parity));
  // DLAB makes offsets 0 and 1 the divisor latch, so the divisor bytes must come after this write
  // and before DLAB is cleared.
  pc::outb(reg(COMPORT, C_LCR), uint8_t(pc::inb(reg(COMPORT, C_LCR)) | LCR_DLAB));
  pc::outb(reg(COMPORT, 0), uint8_t(divisor & 0xFF));
  pc::outb(reg(COMPORT, 1), uint8_t(divisor >> 8));
  // Clearing DLAB keeps the format and returns offsets 0 and 1 to data and IER.
  pc::outb(reg(COMPORT, C_LCR), uint8_t(pc::inb(reg(COMPORT, C_LCR)) & 0x7F));
  read_pending_causes(COMPORT);
  pc::outb(reg(COMPORT, C_MCR), MCR_DTR_RTS_OUT2);
  // The rings are emptied with the new format, so bytes queued at the old speed are discarded.
  CLEARCOM(COMPORT, 'B');
  pc::sti();
}

void CLOSECOM(uint8_t COMPORT) {
  if (COMPORT < 1 || COMPORT > C_MAXPORT || !C_PORTOPEN[COMPORT]) return;
  pc::cli();
  pc::outb(reg(COMPORT, C_IER), OLDIER);
  // Marked closed before the IRQ check, so this port does not count as still using its IRQ.
  C_PORTOPEN[COMPORT] = false;
  uint8_t irq = C_PORTINT[COMPORT];
  // Only the last open port on the IRQ masks it and restores the vector saved when the first port
  // was opened.
  if (!irq_used_by_open_port(irq)) {
    pc::outb(PIC_MASK, uint8_t(pc::inb(PIC_MASK) | (1 << irq)));
    (void)pc::inb(PIC_MASK);
    pc::set_vector(uint8_t(FIRST_IRQ_VECTOR + irq), C_OLDINTVEC[irq]);
  }
  read_pending_causes(COMPORT);
  // The modem control register is left alone: DTR stays up, the call stays on.
  pc::free_mem(C_INBUFPTR[COMPORT], C_INSIZE[COMPORT]);
  pc::free_mem(C_OUTBUFPTR[COMPORT], C_OUTSIZE[COMPORT]);
  C_INBUFPTR[COMPORT] = C_OUTBUFPTR[COMPORT] = nullptr;
  pc::sti();
}

void CLOSEALLCOMS() {
  for (uint8_t p = 1; p <= C_MAXCOM; ++p) CLOSECOM(p);
}

char COMREADCH(uint8_t COMPORT) {
  if (!open_port(COMPORT)) return 0;
  pc::cli();
  // Returns 0 both when the ring is empty and when the port is closed, which a caller cannot tell
  // apart from a received NUL.
  if (C_STATUS[COMPORT] & IN_EMPTY) {
    pc::sti();
    return 0;
  }
  C_INTAIL[COMPORT] = advance(C_INTAIL[COMPORT], C_INSIZE[COMPORT]);
  uint8_t ch = C_INBUFPTR[COMPORT][C_INTAIL[COMPORT]];
  // Taking a byte leaves room, so FULL and OVERFLOW are both cleared.
  C_STATUS[COMPORT] &= uint8_t(~(IN_FULL | IN_OVERFLOW));
  if (C_INTAIL[COMPORT] == C_INHEAD[COMPORT]) C_STATUS[COMPORT] |= IN_EMPTY;
  // RTS comes back at RTSON, one below the RTSOFF level that dropped it, so it does not toggle on
  // every byte.
  if ((C_CTRL[COMPORT] & RTS_FLOW) &&
      fill_level(C_INHEAD[COMPORT], C_INTAIL[COMPORT], C_INSIZE[COMPORT]) <= C_RTSON[COMPORT])
    set_rts(COMPORT, true);
  pc::sti();
  return char(ch);
}

char COMREADCHW(uint8_t COMPORT) {
  if (!open_port(COMPORT)) return 0;
  while (C_STATUS[COMPORT] & IN_EMPTY) pc::release_time_slice();
  return COMREADCH(COMPORT);
}

void COMWRITECH(uint8_t COMPORT, char CH) {
  if (!open_port(COMPORT)) return;
  pc::cli();
  // When the ring is full the byte is lost; COMWRITECHW waits instead.
  if (C_STATUS[COMPORT] & OUT_FULL) {
    C_STATUS[COMPORT] |= OUT_OVERFLOW;  // the byte is dropped
  } else {
    C_OUTHEAD[COMPORT] = advance(C_OUTHEAD[COMPORT], C_OUTSIZE[COMPORT]);
    C_OUTBUFPTR[COMPORT][C_OUTHEAD[COMPORT]] = uint8_t(CH);
    if (C_OUTHEAD[COMPORT] == C_OUTTAIL[COMPORT]) C_STATUS[COMPORT] |= OUT_FULL;
    C_STATUS[COMPORT] &= uint8_t(~OUT_EMPTY);
    // Under CTS or XOFF hold, THRI stays off; modem_status_interrupt or the XON byte turns it back
    // on.
    if (!(C_STATUS[COMPORT] & (HELD_BY_CTS | HELD_BY_XOFF)))
      pc::outb(reg(COMPORT, C_IER), uint8_t(pc::inb(reg(COMPORT, C_IER)) | IER_THRI));
  }
  pc::sti();
}

void COMWRITECHW(uint8_t COMPORT, char CH) {
  if (!open_port(COMPORT)) return;
  while (C_STATUS[COMPORT] & (OUT_FULL | OUT_OVERFLOW)) pc::release_time_slice();
  COMWRITECH(COMPORT, CH);
}

uint16_t COMBUFFERLEFT(uint8_t COMPORT, char IO) {
  if (!open_port(COMPORT)) return 0;
  switch (util::upcase(IO)) {
    case 'I':
      if (C_STATUS[COMPORT] & IN_FULL) return 0;
      // Free space. Example: size 100, head 30, tail 10 gives 100-20 = 80.
      return uint16_t(C_INSIZE[COMPORT] - fill_level(C_INHEAD[COMPORT], C_INTAIL[COMPORT], C_INSIZE[COMPORT]));
    case 'O':
      if (C_STATUS[COMPORT] & OUT_FULL) return 0;
      return uint16_t(C_OUTSIZE[COMPORT] - fill_level(C_OUTHEAD[COMPORT], C_OUTTAIL[COMPORT], C_OUTSIZE[COMPORT]));
    default: return 0;
  }
}

void COMWAITFORCLEAR(uint8_t COMPORT) {
  if (!open_port(COMPORT)) return;
  while (!(C_STATUS[COMPORT] & OUT_EMPTY) || (pc::inb(reg(COMPORT, C_IER)) & IER_THRI)) pc::release_time_slice();
}

void CLEARCOM(uint8_t COMPORT, char IO) {
  if (!open_port(COMPORT)) return;
  char what = util::upcase(IO);
  pc::cli();
  if (what == 'I' || what == 'B') {
    C_INHEAD[COMPORT] = C_INTAIL[COMPORT] = 0;
    // Indices reset to 0; EMPTY is set and FULL and OVERFLOW are cleared, and the hold bits are
    // kept.
    C_STATUS[COMPORT] = uint8_t((C_STATUS[COMPORT] & ~INPUT_STATE) | IN_EMPTY);
    read_pending_causes(COMPORT);
  }
  if (what == 'O' || what == 'B') {
    C_OUTHEAD[COMPORT] = C_OUTTAIL[COMPORT] = 0;
    C_STATUS[COMPORT] = uint8_t((C_STATUS[COMPORT] & ~OUTPUT_STATE) | OUT_EMPTY);
    discard(COMPORT, {C_IIR, C_MSR, C_LSR});
  }
  pc::sti();
}

bool DCDSTAT(uint8_t COMPORT) {
  if (COMPORT < 1 || COMPORT > C_MAXCOM) return false;
  // Reads the MSR directly without an open check, and that read clears the modem deltas the
  // interrupt handler would otherwise have seen.
  return pc::inb(reg(COMPORT, C_MSR)) & MSR_DCD;
}

void INT_HANDLER() {
  for (;;) {
    uint8_t port = 0, id = 0;
    // Scans in port order and stops at the first open port whose IIR bit 0 is clear, meaning a
    // cause is pending.
    for (uint8_t p = 1; p <= C_MAXCOM && !port; ++p) {
      if (!C_PORTOPEN[p]) continue;
      id = pc::inb(reg(p, C_IIR));
      if (!(id & 0x01)) port = p;
    }
    // End of interrupt is sent only after a full scan finds no open port pending, so every cause
    // on the shared line is served first.
    if (!port) {
      pc::outb(PIC_COMMAND, END_OF_INTERRUPT);
      return;
    }
    // Only bits 1 and 2 name the cause. A 16550 whose FIFOs were switched
    // on sets bits 6 and 7 as well, and bit 3 for a character time-out,
    // which is received data all the same.
    switch (id & 0x06) {
      case 0x06:
        (void)pc::inb(reg(port, C_LSR));  // line errors are not acted on
        // Reading the LSR clears the error bits, and the transmitter is rearmed as after a
        // receive.
        rearm_transmitter(port);
        break;
      case 0x04: received_data_interrupt(port); break;
      case 0x02: transmitter_empty_interrupt(port); break;
      // IIR cause 0 is modem status.
      default: modem_status_interrupt(port); break;
    }
  }
}

void startup() {
  // Starts from index 0 and frees any rings first, so calling it again does not leak buffers left
  // by ports still open.
  for (uint8_t p = 0; p <= C_MAXCOM; ++p) {
    pc::free_mem(C_INBUFPTR[p], C_INSIZE[p]);
    pc::free_mem(C_OUTBUFPTR[p], C_OUTSIZE[p]);
    C_PORTOPEN[p] = false;
    C_INBUFPTR[p] = C_OUTBUFPTR[p] = nullptr;
    C_INSIZE[p] = C_OUTSIZE[p] = 0;
    C_INHEAD[p] = C_OUTHEAD[p] = C_INTAIL[p] = C_OUTTAIL[p] = 0;
    C_RTSON[p] = C_RTSOFF[p] = 0;
    C_STARTCHAR[p] = 0x11;
    C_STOPCHAR[p] = 0x13;
    C_STATUS[p] = BOTH_EMPTY;
    C_CTRL[p] = 0;
    C_OLDINTVEC[p] = nullptr;
  }
  OLDIER = 0;
}

}  // namespace async
