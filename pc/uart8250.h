// The 8250/16450 UART: eight registers at a base port, an interrupt line
// into the 8259, and a host byte line as its wire.
//
// Transmitting is as fast as the host takes the bytes: a byte written to the
// holding register goes to the line's queue at once, and the register stays
// full while the host is behind. Receiving follows the speed the divisor
// sets, and a byte enters the receive buffer only when the program has read
// the previous one: what has not been taken stays in the host line, so the
// UART itself never overruns.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/line.h"
#include "pc/bus.h"
#include "pc/trace.h"

namespace pc {

namespace uart {
// Register offsets from the base port.
constexpr int RBR = 0, THR = 0, DLL = 0, IER = 1, DLM = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7;

constexpr uint8_t IER_RDI = 0x01, IER_THRI = 0x02, IER_RLSI = 0x04, IER_MSI = 0x08;
constexpr uint8_t IIR_NO_INT = 0x01, IIR_MSI = 0x00, IIR_THRI = 0x02, IIR_RDI = 0x04, IIR_RLSI = 0x06;
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08, MCR_LOOP = 0x10;
constexpr uint8_t LSR_DR = 0x01, LSR_OE = 0x02, LSR_PE = 0x04, LSR_FE = 0x08, LSR_BI = 0x10;
constexpr uint8_t LSR_THRE = 0x20, LSR_TEMT = 0x40;
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;
constexpr uint8_t MSR_DCTS = 0x01, MSR_DDSR = 0x02, MSR_TERI = 0x04, MSR_DDCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_RI = 0x40, MSR_DCD = 0x80;
constexpr uint8_t MSR_DELTAS = 0x0F;
}  // namespace uart

struct Uart8250 : PortDevice {
  // The wire is attached when the machine is put together; a UART with
  // none has nothing on its connector (no carrier, bits sent go nowhere).
  Uart8250(uint16_t base, int irq, int source);

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

  // Machine point: the host line looks at its descriptors; true when new
  // input reached the line.
  bool service_line();
  // Moves at most one byte each way between the registers and the line;
  // true when something moved.
  bool pump();
  // A byte held for the line, or one on the line for an empty receiver.
  bool work_pending() const;
  void attach(std::shared_ptr<host::Line> wire);
  void release();  // the line given back; DTR stays as the program left it
  host::Line* line() const { return wire_.get(); }
  std::string_view name() const;  // COM1..COM4
  void trace_counts();             // bytes moved since the last count

  // Registers, as the program sees them.
  uint16_t base;
  int irq;
  uint8_t rbr = 0, thr = 0, ier = 0, iir = uart::IIR_NO_INT, lcr = 0, mcr = 0;
  uint8_t lsr = uart::LSR_THRE | uart::LSR_TEMT, msr = 0, scr = 0;
  uint16_t divisor = 12;      // 9600 bit/s until the program sets its own
  bool thr_ipending = false;  // the transmitter-empty interrupt is due
  bool thr_held = false;      // THR holds a byte the host line had no room for

 private:
  uint8_t read_register(int offset);
  void write_register(int offset, uint8_t value);
  void update_irq();
  void transmit(uint8_t byte);
  void transmitted();
  void set_modem_lines(uint8_t lines);
  void look_at_modem();
  void apply_format();
  void apply_control();
  uint32_t baud() const;
  int bits_per_character() const;
  static std::string_view register_name(int offset, bool write, bool dlab);

  int source_;  // this UART's input among those sharing the IRQ line
  std::shared_ptr<host::Line> wire_;
  bool control_written_ = false, format_written_ = false;
  host::LineFormat applied_{};
  bool format_applied_ = false;
  uint64_t credit_ = 0;     // receive time earned, in bit-milliseconds
  uint64_t credit_at_ = 0;  // machine time it was counted up to
  bool irq_level_ = false;  // what the IRQ line was last set to
  trace::LineTally tally_;
};

}  // namespace pc
