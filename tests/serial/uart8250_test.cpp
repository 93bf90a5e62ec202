// The UART and the interrupt controller at register level, on the virtual
// machine with a twin line behind COM1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "pc/uart8250.h"

namespace {

using namespace pc::uart;

// Base I/O ports of the first two serial ports. Each register sits at an offset from its base.
constexpr uint16_t COM1 = 0x3F8, COM2 = 0x2F8;

uint8_t in(uint16_t base, int offset) { return pc::inb(uint16_t(base + offset)); }
void out(uint16_t base, int offset, uint8_t value) { pc::outb(uint16_t(base + offset), value); }

// With DLAB set, offsets 0 and 1 reach the divisor latch low and high bytes instead of the data
// and interrupt registers. Writing lcr last ends DLAB and sets the format. For example, divisor
// 384 = 0180h writes DLL 80h and DLM 01h.
void set_divisor(uint16_t base, uint16_t divisor, uint8_t lcr) {
  out(base, LCR, LCR_DLAB);
  out(base, DLL, uint8_t(divisor & 0xFF));
  out(base, DLM, uint8_t(divisor >> 8));
  out(base, LCR, lcr);
}

// Each test boots a fresh virtual machine with a twin line behind COM1.
class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    line = pc::testing::attach_twin_to_uart(1);
  }
  std::shared_ptr<host::TwinLine> line;
};

TEST_F(UartTest, InterruptIdentificationGoesByPriority) {
  // Loop-back gives every cause at once: two bytes without a read overrun
  // the receiver (line status), the second is waiting (received data), the
  // transmitter is empty again, and the modem status lines follow MCR.
  out(COM1, IER, 0x0F);
  // In loop mode, transmitted bytes come back to the receiver, and the MCR outputs drive the modem
  // status inputs.
  out(COM1, MCR, MCR_LOOP | MCR_OUT2);
  out(COM1, THR, 'A');
  out(COM1, THR, 'B');
  // Raising RTS under loop-back changes CTS, which adds a modem status cause.
  out(COM1, MCR, MCR_LOOP | MCR_OUT2 | MCR_RTS);

  // Causes are reported highest priority first: line status, received data, transmitter empty,
  // modem status. Each read below clears one cause and uncovers the next.
  EXPECT_EQ(in(COM1, IIR), IIR_RLSI);
  EXPECT_TRUE(in(COM1, LSR) & LSR_OE);
  EXPECT_EQ(in(COM1, IIR), IIR_RDI);
  EXPECT_EQ(in(COM1, RBR), 'B');
  EXPECT_EQ(in(COM1, IIR), IIR_THRI);  // this read acknowledges it
  EXPECT_EQ(in(COM1, IIR), IIR_MSI);
  uint8_t msr = in(COM1, MSR);
  EXPECT_TRUE(msr & MSR_DCTS);
  EXPECT_TRUE(msr & MSR_CTS);   // RTS looped back
  EXPECT_TRUE(msr & MSR_DCD);   // OUT2 looped back
  EXPECT_EQ(in(COM1, IIR), IIR_NO_INT);
  EXPECT_EQ(line->take_sent(), "") << "loop-back keeps the bytes off the line";
}

TEST_F(UartTest, TransmitterEmptyInterruptIsRaisedAgainWhenEnabled) {
  EXPECT_EQ(in(COM1, IIR), IIR_NO_INT);
  out(COM1, IER, IER_THRI);
  EXPECT_EQ(in(COM1, IIR), IIR_THRI);
  EXPECT_EQ(in(COM1, IIR), IIR_NO_INT) << "reading the identification acknowledged it";
  out(COM1, IER, 0);
  out(COM1, IER, IER_THRI);
  EXPECT_EQ(in(COM1, IIR), IIR_THRI) << "0 -> 1 with the holding register empty raises it again";
  out(COM1, IER, IER_THRI);
  EXPECT_EQ(in(COM1, IIR), IIR_NO_INT) << "writing the same value changes nothing";
}

TEST_F(UartTest, HoldingRegisterStaysFullWhileTheHostIsBehind) {
  // Reattaches COM1 to a twin whose host queue holds sixteen bytes.
  line = pc::testing::attach_twin_to_uart(1, 16);
  // Held output keeps every byte in the host queue, so the queue fills.
  line->hold_output(true);
  std::string sent;
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(in(COM1, LSR) & LSR_THRE);
    out(COM1, THR, uint8_t('a' + i));
  }
  EXPECT_TRUE(in(COM1, LSR) & LSR_THRE) << "sixteen bytes fit in the host's queue";
  out(COM1, THR, 'Z');
  EXPECT_FALSE(in(COM1, LSR) & (LSR_THRE | LSR_TEMT)) << "the 17th waits in THR";
  out(COM1, IER, IER_THRI);
  EXPECT_EQ(in(COM1, IIR), IIR_NO_INT) << "no transmitter-empty interrupt while THR is full";

  line->hold_output(false);
  // Once output is released, a time slice lets the line take the waiting byte from THR. Because
  // IER_THRI is enabled, that raises the transmitter-empty interrupt.
  pc::release_time_slice();
  EXPECT_TRUE(in(COM1, LSR) & LSR_THRE);
  EXPECT_EQ(in(COM1, IIR), IIR_THRI) << "THR emptied into the line";
  EXPECT_EQ(line->take_sent(), "abcdefghijklmnopZ");
}

TEST_F(UartTest, Out2ConnectsTheUartToTheIrqLine) {
  out(COM1, IER, IER_THRI);  // a cause is pending from here on
  // Port 20h reads the interrupt request register here, and bit 4 (10h) is IRQ 4. This read comes
  // before MCR is written at all.
  uint8_t irr_without_out2 = pc::inb(0x20);
  out(COM1, MCR, MCR_DTR | MCR_RTS);
  EXPECT_FALSE(pc::inb(0x20) & 0x10);
  out(COM1, MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  EXPECT_TRUE(pc::inb(0x20) & 0x10) << "IRQ 4 requested";
  EXPECT_FALSE(irr_without_out2 & 0x10);
  EXPECT_TRUE(line->dtr());
  EXPECT_TRUE(line->rts());
}

TEST_F(UartTest, ModemStatusFollowsTheLineWithDeltaBits) {
  uint8_t msr = in(COM1, MSR);
  // The upper nibble of MSR is DCD, RI, DSR and CTS. A default twin has all but RI up.
  EXPECT_EQ(msr & 0xF0, MSR_DCD | MSR_DSR | MSR_CTS);
  line->set_carrier(false);
  pc::release_time_slice();
  msr = in(COM1, MSR);
  EXPECT_FALSE(msr & MSR_DCD);
  // DDCD records that DCD changed since MSR was last read.
  EXPECT_TRUE(msr & MSR_DDCD);
  EXPECT_FALSE(in(COM1, MSR) & MSR_DDCD) << "reading cleared the delta";

  // With modem status interrupts enabled, a CTS change after a time slice must raise the modem
  // status interrupt.
  out(COM1, IER, IER_MSI);
  line->set_cts(false);
  pc::release_time_slice();
  EXPECT_EQ(in(COM1, IIR), IIR_MSI);
  EXPECT_TRUE(in(COM1, MSR) & MSR_DCTS);
  EXPECT_EQ(in(COM1, IIR), IIR_NO_INT);
}

TEST_F(UartTest, HungUpLineReadsAsNoCarrier) {
  line->hang_up();
  EXPECT_FALSE(in(COM1, MSR) & MSR_DCD);
}

TEST_F(UartTest, DivisorAndLineControlSetTheLinesFormat) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    uint32_t baud;
    int bits;
    char parity;
    int stop;
  };
  // The speed is 115200 divided by the divisor: 48 gives 2400, 2304 gives 50. In LCR, 38h sets
  // five bits with parity enabled, even-select and stick, which gives space parity. 2Bh sets eight
  // bits with parity enabled, odd and stick, which gives mark parity.
  const Case cases[] = {
      {48, 0x1E, 2400, 7, 'E', 2},   {3, 0x03, 38400, 8, 'N', 1},  {384, 0x0A, 300, 7, 'O', 1},
      {1, 0x2B, 115200, 8, 'M', 1}, {12, 0x38, 9600, 5, 'S', 1}, {2304, 0x07, 50, 8, 'N', 2},
  };
  for (const Case& c : cases) {
    set_divisor(COM1, c.divisor, c.lcr);
    host::LineFormat f = line->format();
    EXPECT_EQ(f.baud, c.baud) << "divisor " << c.divisor;
    EXPECT_EQ(f.data_bits, c.bits) << "LCR " << int(c.lcr);
    EXPECT_EQ(f.parity, c.parity) << "LCR " << int(c.lcr);
    EXPECT_EQ(f.stop_bits, c.stop) << "LCR " << int(c.lcr);
    // Setting DLAB again and reading the latch back shows that it kept the divisor that was
    // written.
    out(COM1, LCR, c.lcr | LCR_DLAB);
    EXPECT_EQ(in(COM1, DLL) | (in(COM1, DLM) << 8), c.divisor);
    out(COM1, LCR, c.lcr);
  }
}

TEST_F(UartTest, ReceiveBufferTakesOneByteAndTheLineHoldsTheRest) {
  line->type("abc");
  pc::release_time_slice();
  // A single slice moves one byte into RBR and leaves two with the twin.
  EXPECT_TRUE(in(COM1, LSR) & LSR_DR);
  EXPECT_EQ(line->typed_waiting(), 2u);
  pc::release_time_slice();
  EXPECT_EQ(line->typed_waiting(), 2u) << "nothing is overwritten while RBR is unread";
  EXPECT_FALSE(in(COM1, LSR) & LSR_OE);
  std::string got;
  for (int i = 0; i < 3; ++i) {
    pc::release_time_slice();
    ASSERT_TRUE(in(COM1, LSR) & LSR_DR);
    got += char(in(COM1, RBR));
  }
  EXPECT_EQ(got, "abc");
  EXPECT_FALSE(in(COM1, LSR) & LSR_DR);
}

TEST_F(UartTest, BytesArriveAtTheLinesSpeed) {
  // Divisor 384 with LCR 03h gives 8N1 at 300 bit/s.
  set_divisor(COM1, 384, 0x03);  // 300 bit/s, 10 bits a character: 30 a second
  line->type(std::string(200, 'x'));
  int got = 0;
  uint64_t start = pc::milliseconds();
  // Steps the machine clock 10 ms at a time through one second and reads each byte that arrives.
  // The range 28 to 31 allows for where the character boundaries fall.
  while (pc::milliseconds() - start < 1000) {
    pc::testing::advance(10);
    if (in(COM1, LSR) & LSR_DR) {
      in(COM1, RBR);
      ++got;
    }
  }
  EXPECT_GE(got, 28);
  EXPECT_LE(got, 31);
}

TEST(UartDeadLine, NothingBehindTheUartMeansNoCarrierAndOutputGoesNowhere) {
  pc::testing::boot_virtual();
  // COM2 has nothing behind it, so all four modem status inputs read low.
  EXPECT_EQ(in(COM2, MSR) & 0xF0, 0);
  // Ten thousand writes never leave THR full, because the bytes are thrown away.
  for (int i = 0; i < 10000; ++i) out(COM2, THR, 'x');
  EXPECT_TRUE(in(COM2, LSR) & LSR_THRE);
}

// The interrupt controller, with handlers that record how they were called.
std::vector<std::string> calls;
// Starts true, so the expectation that the handler ran with interrupts disabled fails if the
// handler never ran at all.
bool flag_in_handler = true;

// IIR bit 0 clear means a cause is pending, so the handler reads RBR until no cause remains. It
// then writes 20h to port 20h, a non-specific end of interrupt that frees the PIC for the next IRQ
// 4.
void com1_handler() {
  flag_in_handler = pc::interrupts_enabled();
  while (!(in(COM1, IIR) & 0x01)) calls.push_back(std::string(1, char(in(COM1, RBR))));
  pc::outb(0x20, 0x20);
}

// This handler sends no end of interrupt, so IRQ 4 stays in service and the PIC holds back the
// next one.
void handler_without_eoi() {
  calls.push_back(std::string(1, char(in(COM1, RBR))));
}

void com2_handler() {
  calls.push_back("irq3");
  // Reading IIR acknowledges the transmitter-empty cause, so it does not fire again.
  in(COM2, IIR);
  pc::outb(0x20, 0x20);
}

class PicTest : public UartTest {
 protected:
  // Enables the received-data interrupt and gates it to the PIC through OUT2. IRQ 4 stays masked
  // until a test unmasks it.
  void SetUp() override {
    UartTest::SetUp();
    calls.clear();
    out(COM1, IER, IER_RDI);
    out(COM1, MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  }
  // Clears the IRQ's bit in the mask register at 21h and keeps the other bits as read.
  void unmask(int irq) { pc::outb(0x21, uint8_t(pc::inb(0x21) & ~(1 << irq))); }
};

TEST_F(PicTest, InterruptReachesTheHandlerWithTheFlagCleared) {
  pc::set_vector(0x0C, com1_handler);
  unmask(4);
  line->type("k");
  pc::release_time_slice();
  ASSERT_EQ(calls, std::vector<std::string>{"k"});
  EXPECT_FALSE(flag_in_handler);
  EXPECT_TRUE(pc::interrupts_enabled()) << "the flag is back after the handler";
  // After the handler's end of interrupt and the RBR read, the request register at 20h must be
  // empty.
  EXPECT_EQ(pc::inb(0x20), 0) << "nothing left requested";
}

TEST_F(PicTest, MaskedLineAndClearedFlagHoldTheInterruptBack) {
  pc::set_vector(0x0C, com1_handler);
  line->type("m");
  pc::release_time_slice();
  EXPECT_TRUE(calls.empty()) << "IRQ 4 is masked as the BIOS left it";
  EXPECT_TRUE(pc::inb(0x20) & 0x10);

  pc::cli();
  unmask(4);
  EXPECT_TRUE(calls.empty()) << "interrupts are disabled";
  pc::sti();
  EXPECT_EQ(calls, std::vector<std::string>{"m"}) << "taken as soon as the flag is set";
}

TEST_F(PicTest, NoFurtherInterruptUntilEndOfInterrupt) {
  pc::set_vector(0x0C, handler_without_eoi);
  unmask(4);
  line->type("12");
  pc::release_time_slice();
  pc::release_time_slice();
  EXPECT_EQ(calls, std::vector<std::string>{"1"});
  // Bit 4 (10h) in the in-service register shows IRQ 4 still being served.
  pc::outb(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(pc::inb(0x20), 0x10);
  // Writing 0Ah selects the request register for reads at 20h again.
  pc::outb(0x20, 0x0A);
  pc::outb(0x20, 0x20);  // end of interrupt
  pc::release_time_slice();
  EXPECT_EQ(calls, (std::vector<std::string>{"1", "2"}));
}

TEST_F(PicTest, Com2InterruptsOnVector0Bh) {
  auto line2 = pc::testing::attach_twin_to_uart(2);
  pc::set_vector(0x0B, com2_handler);
  unmask(3);
  out(COM2, MCR, MCR_OUT2);
  // COM2 raises IRQ 3, which the PIC delivers on vector 0Bh. With THR empty, enabling IER_THRI
  // makes the cause pending at once.
  out(COM2, IER, IER_THRI);
  pc::release_time_slice();
  EXPECT_EQ(calls, std::vector<std::string>{"irq3"});
}

}  // namespace
