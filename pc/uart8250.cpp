#include "pc/uart8250.h"

#include "pc/trace.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/pic8259.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/trace.h"

namespace pc {

using namespace uart;

namespace {
// Characters that may arrive back to back after a quiet spell, as a
// receiver's worth of time earned while nobody looked; beyond it the host
// line keeps them until the line's speed lets them through.
constexpr uint64_t RECEIVE_BURST = 256;
constexpr uint32_t UART_CLOCK = 115200;  // 1.8432 MHz / 16
}  // namespace

Uart8250::Uart8250(uint16_t base_port, int irq_line, int source) : base(base_port), irq(irq_line), source_(source) {
  credit_at_ = milliseconds();
}

uint8_t Uart8250::read_port(uint16_t port) {
  int offset = (port - base) & 7;
  bool dlab = lcr & LCR_DLAB;  // as it was for this access
  uint8_t value = read_register(offset);
  if (trace::on()) trace::port(name(), false, port, register_name(offset, false, dlab), value);
  return value;
}

void Uart8250::write_port(uint16_t port, uint8_t value) {
  int offset = (port - base) & 7;
  if (trace::on()) trace::port(name(), true, port, register_name(offset, true, lcr & LCR_DLAB), value);
  write_register(offset, value);
}

std::string_view Uart8250::register_name(int offset, bool write, bool dlab) {
  static constexpr std::string_view READ[8] = {"RBR", "IER", "IIR", "LCR", "MCR", "LSR", "MSR", "SCR"};
  static constexpr std::string_view WRITE[8] = {"THR", "IER", "FCR", "LCR", "MCR", "LSR", "MSR", "SCR"};
  if (dlab && offset <= 1) return offset == 0 ? "DLL" : "DLM";
  return (write ? WRITE : READ)[offset & 7];
}

std::string_view Uart8250::name() const {
  static constexpr std::string_view NAMES[4] = {"COM1", "COM2", "COM3", "COM4"};
  return NAMES[source_ & 3];
}

void Uart8250::trace_counts() { trace::counts(name(), tally_); }

void Uart8250::attach(std::shared_ptr<host::Line> line) {
  if (wire_) wire_->release();
  wire_ = std::move(line);
  serial_lines_changed();
  format_applied_ = false;
  apply_format();
  if (control_written_) apply_control();
  look_at_modem();
}

void Uart8250::release() {
  if (wire_) wire_->release();
}

uint8_t Uart8250::read_register(int offset) {
  switch (offset) {
    case RBR: {
      if (lcr & LCR_DLAB) return uint8_t(divisor & 0xFF);
      uint8_t value = rbr;
      lsr &= uint8_t(~(LSR_DR | LSR_BI));
      if (work_pending()) detail::device_work();  // the receiver is free for the line's next byte
      update_irq();
      return value;
    }
    case IER:
      if (lcr & LCR_DLAB) return uint8_t(divisor >> 8);
      return ier;
    case IIR: {
      uint8_t value = iir;
      // Reading the identification acknowledges a transmitter-empty cause.
      if ((value & 0x0F) == IIR_THRI) {
        thr_ipending = false;
        update_irq();
      }
      return value;
    }
    case LCR: return lcr;
    case MCR: return mcr;
    case LSR: {
      uint8_t value = lsr;
      lsr &= uint8_t(~LSR_ERRORS);
      update_irq();
      return value;
    }
    case MSR: {
      // A program that reads the modem status outside the interrupt handler
      // is looking at the line (a carrier test in a key loop): the host line
      // takes a look, unless it took one a moment ago.
      if (!interrupt_in_service()) {
        if (wire_) wire_->glance();
        look_at_modem();
      }
      uint8_t value = msr;
      msr &= uint8_t(~MSR_DELTAS);
      update_irq();
      return value;
    }
    default: return scr;
  }
}

void Uart8250::write_register(int offset, uint8_t value) {
  switch (offset) {
    case THR:
      if (lcr & LCR_DLAB) {
        divisor = uint16_t((divisor & 0xFF00) | value);
        return;
      }
      transmit(value);
      return;
    case IER: {
      if (lcr & LCR_DLAB) {
        divisor = uint16_t((divisor & 0x00FF) | (value << 8));
        return;
      }
      uint8_t changed = (ier ^ value) & 0x0F;
      ier = value & 0x0F;
      // Switching the transmitter-empty interrupt on while the holding
      // register is empty raises it again: drivers rely on this to start
      // sending.
      if (changed & IER_THRI) thr_ipending = (ier & IER_THRI) && (lsr & LSR_THRE);
      if (changed) update_irq();
      return;
    }
    case IIR: return;  // no FIFO control on an 8250/16450
    case LCR:
      lcr = value;
      format_written_ = true;
      if (!(lcr & LCR_DLAB)) apply_format();
      return;
    case MCR:
      mcr = value & 0x1F;
      control_written_ = true;
      apply_control();
      look_at_modem();
      update_irq();
      return;
    case LSR:
    case MSR: return;  // factory test registers: writes are ignored
    default: scr = value; return;
  }
}

// The interrupt identification, by priority: line status, received data,
// transmitter empty, modem status. OUT2 connects the UART to the IRQ line.
void Uart8250::update_irq() {
  uint8_t id = IIR_NO_INT;
  if ((ier & IER_RLSI) && (lsr & LSR_ERRORS))
    id = IIR_RLSI;
  else if ((ier & IER_RDI) && (lsr & LSR_DR))
    id = IIR_RDI;
  else if ((ier & IER_THRI) && thr_ipending)
    id = IIR_THRI;
  else if ((ier & IER_MSI) && (msr & MSR_DELTAS))
    id = IIR_MSI;
  iir = id;
  bool level = id != IIR_NO_INT && (mcr & MCR_OUT2);
  if (level == irq_level_) return;  // the controller sees only changes
  irq_level_ = level;
  set_irq_source(irq, source_, level);
}

void Uart8250::transmit(uint8_t byte) {
  thr = byte;
  thr_ipending = false;
  lsr &= uint8_t(~(LSR_THRE | LSR_TEMT));
  if (mcr & MCR_LOOP) {
    // Loop-back: the byte comes straight back to the receiver.
    if (lsr & LSR_DR) lsr |= LSR_OE;
    rbr = byte;
    lsr |= LSR_DR;
    transmitted();
  } else if (!wire_ || wire_->write(&thr, 1) == 1) {  // with no wire the bits go nowhere
    ++tally_.out;
    transmitted();
  } else {
    thr_held = true;
    detail::device_work();
  }
  update_irq();
}

void Uart8250::transmitted() {
  thr_held = false;
  lsr |= LSR_THRE | LSR_TEMT;
  thr_ipending = true;
}

bool Uart8250::service_line() {
  if (!wire_) return false;
  std::size_t before = wire_->input_pending();
  wire_->service(false);
  look_at_modem();
  return wire_->input_pending() > before;
}

bool Uart8250::pump() {
  if (!wire_ || (mcr & MCR_LOOP)) return false;
  bool moved = false;
  if (thr_held && wire_->write(&thr, 1) == 1) {
    ++tally_.out;
    transmitted();
    update_irq();
    moved = true;
  }
  if (!(lsr & LSR_DR) && wire_->input_pending()) {
    uint64_t now = milliseconds();
    uint64_t cost = uint64_t(bits_per_character()) * 1000;
    credit_ = std::min(credit_ + (now - credit_at_) * baud(), RECEIVE_BURST * cost);
    credit_at_ = now;
    if (credit_ >= cost) {
      credit_ -= cost;
      wire_->read(&rbr, 1);
      ++tally_.in;
      lsr |= LSR_DR;
      update_irq();
      moved = true;
    } else {
      wake_by(now + (cost - credit_ + baud() - 1) / baud());  // the next byte is due then
    }
  }
  return moved;
}

bool Uart8250::work_pending() const {
  if (!wire_ || (mcr & MCR_LOOP)) return false;
  return thr_held || (!(lsr & LSR_DR) && wire_->input_pending());
}

void Uart8250::set_modem_lines(uint8_t lines) {
  uint8_t old = msr & 0xF0;
  uint8_t changed = old ^ lines;
  uint8_t delta = 0;
  if (changed & MSR_CTS) delta |= MSR_DCTS;
  if (changed & MSR_DSR) delta |= MSR_DDSR;
  if ((old & MSR_RI) && !(lines & MSR_RI)) delta |= MSR_TERI;  // trailing edge of a ring
  if (changed & MSR_DCD) delta |= MSR_DDCD;
  msr = uint8_t(lines | (msr & MSR_DELTAS) | delta);
  if (trace::on()) trace::carrier(name(), tally_, lines & MSR_DCD);
  if (delta) update_irq();
}

void Uart8250::look_at_modem() {
  if (mcr & MCR_LOOP) {
    // Loop-back ties the modem control outputs to the status inputs.
    set_modem_lines(uint8_t(((mcr & MCR_RTS) ? MSR_CTS : 0) | ((mcr & MCR_DTR) ? MSR_DSR : 0) |
                            ((mcr & MCR_OUT1) ? MSR_RI : 0) | ((mcr & MCR_OUT2) ? MSR_DCD : 0)));
    return;
  }
  host::ModemStatus s = wire_ ? wire_->modem_status() : host::ModemStatus{};
  set_modem_lines(uint8_t((s.cts ? MSR_CTS : 0) | (s.dsr ? MSR_DSR : 0) | (s.ri ? MSR_RI : 0) |
                          (s.dcd ? MSR_DCD : 0)));
}

uint32_t Uart8250::baud() const { return UART_CLOCK / (divisor ? divisor : 0x10000u); }

int Uart8250::bits_per_character() const {
  return 1 + 5 + (lcr & 0x03) + ((lcr & 0x08) ? 1 : 0) + ((lcr & 0x04) ? 2 : 1);
}

// A device keeps the speed the sysop gave it until the program sets one.
void Uart8250::apply_format() {
  if (!wire_ || !format_written_) return;
  static const char parities[] = {'O', 'E', 'M', 'S'};  // LCR bits 5 and 4, parity on
  host::LineFormat f;
  f.baud = std::max<uint32_t>(baud(), 1);
  f.data_bits = 5 + (lcr & 0x03);
  f.parity = (lcr & 0x08) ? parities[(lcr >> 4) & 0x03] : 'N';
  f.stop_bits = (lcr & 0x04) ? 2 : 1;
  if (format_applied_ && f == applied_) return;
  applied_ = f;
  format_applied_ = true;
  wire_->set_format(f);
}

void Uart8250::apply_control() {
  // Loop-back cuts the outputs off the connector; the modem keeps what it had.
  if (!wire_ || (mcr & MCR_LOOP)) return;
  wire_->set_control(mcr & MCR_DTR, mcr & MCR_RTS);
}

}  // namespace pc
