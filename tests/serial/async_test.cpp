// The built-in UART driver on the virtual machine's 8250s and 8259.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "pc/uart8250.h"
#include "serial/async.h"

namespace {

using namespace async;
namespace reg = pc::uart;

// Bit values of C_STATUS[port] as these tests read them: a ring that is empty, full or has
// overflowed, in each direction, and sending held back by CTS or by XOFF.
constexpr uint16_t COM1 = 0x3F8;
constexpr uint8_t IN_EMPTY = 0x01, IN_FULL = 0x02, OUT_EMPTY = 0x04, OUT_FULL = 0x08;
constexpr uint8_t IN_OVERFLOW = 0x10, OUT_OVERFLOW = 0x20, HELD_BY_CTS = 0x40, HELD_BY_XOFF = 0x80;

// Port 0x21 is the 8259's interrupt mask register; bit 0x10 set means IRQ 4, the COM1 and COM3
// line, is masked.
uint8_t imr() { return pc::inb(0x21); }
uint8_t ier(uint16_t base) { return pc::inb(uint16_t(base + reg::IER)); }

// Reads the UART's divisor latch by setting DLAB, so that base and base+1 return its low and high
// bytes, then writes the old LCR back so later reads of base return received data again. For 2400
// baud the latch holds 0x30 and 0x00, which gives 48.
uint16_t divisor_of(uint16_t base) {
  uint8_t lcr = pc::inb(uint16_t(base + reg::LCR));
  pc::outb(uint16_t(base + reg::LCR), uint8_t(lcr | reg::LCR_DLAB));
  uint16_t d = uint16_t(pc::inb(base) | (pc::inb(uint16_t(base + 1)) << 8));
  pc::outb(uint16_t(base + reg::LCR), lcr);
  return d;
}

// An empty handler put on vectors 0x0C and 0x0B before each test, so the tests can check that
// closing the last port puts exactly this function back.
void previous_handler() {}

// Lets the machine run until the caller's typed bytes are all in the ring.
void deliver_typed(host::TwinLine& line) {
  // The loop stops after 1000 slices even if bytes are still waiting, so a stuck driver fails the
  // checks that follow instead of hanging the test; one more slice is given once the line reports
  // nothing waiting.
  for (int i = 0; i < 1000 && line.typed_waiting(); ++i) pc::release_time_slice();
  pc::release_time_slice();
}

// Each COMREADCH takes the oldest byte, so the result keeps arrival order; it stops as soon as
// IN_EMPTY is set.
std::string read_all(uint8_t port) {
  std::string got;
  while (!(C_STATUS[port] & IN_EMPTY)) got += COMREADCH(port);
  return got;
}

// SetUp boots a fresh virtual machine and puts the known handler on vectors 0x0C and 0x0B before
// the twin line is attached to UART 1; TearDown closes every port, so one test's vectors, masks
// and rings cannot leak into the next.
class AsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    async::startup();
    pc::set_vector(0x0C, previous_handler);
    pc::set_vector(0x0B, previous_handler);
    line = pc::testing::attach_twin_to_uart(1);
  }
  void TearDown() override { CLOSEALLCOMS(); }

  // COM1 opens with a 2048-byte input ring and a 256-byte output ring at 8N1. A failed ASSERT here
  // only returns from this helper, and the calling test then carries on.
  void open_com1(int32_t rate = 115200) {
    ASSERT_TRUE(OPENCOM(1, 2048, 256));
    COMPARAMS(1, rate, 8, 'N', 1);
  }

  std::shared_ptr<host::TwinLine> line;
};

// Expected divisors are 115200 divided by the rate, rounded to the nearest whole number (110 gives
// 1047.3, so 1047; 76800 gives 1.5, so 2). Rates below 50, including a negative one, are held at
// 50, that is 2304, and rates above 115200 are held at divisor 1. LCR reading 0x03 afterwards
// shows DLAB was cleared again.
TEST_F(AsyncTest, DivisorFollowsTheRateWithinItsBounds) {
  struct Case {
    int32_t rate;
    uint16_t divisor;
  };
  const Case cases[] = {{30, 2304},    {50, 2304},    {110, 1047},  {300, 384},   {1200, 96},
                        {2400, 48},    {7200, 16},    {9600, 12},   {19200, 6},   {38400, 3},
                        {57600, 2},    {115200, 1},   {200000, 1},  {-5, 2304},   {76800, 2}};
  ASSERT_TRUE(OPENCOM(1, 2048, 256));
  for (const Case& c : cases) {
    COMPARAMS(1, c.rate, 8, 'N', 1);
    EXPECT_EQ(divisor_of(COM1), c.divisor) << "rate " << c.rate;
    EXPECT_EQ(pc::inb(COM1 + reg::LCR), 0x03) << "8 data bits, no parity, 1 stop bit";
  }
}

// Expected LCR values follow the 8250 layout: word length minus 5 in bits 0-1, 0x04 for two stop
// bits, 0x08 parity on, 0x10 even, 0x20 stick. For example, 7 bits, 'e', 2 stop gives 2|0x04|0x18
// = 0x1E. Parity letters are read in either case, a word size of 4 or 9 gives 8 bits, a stop count
// of 0 or 3 gives one, and an unknown letter such as 'x' gives no parity.
TEST_F(AsyncTest, LineControlFromWordSizeParityAndStopBits) {
  struct Case {
    uint8_t word;
    char parity;
    uint8_t stop;
    uint8_t lcr;
  };
  const Case cases[] = {
      {7, 'e', 2, 0x1E}, {8, 'N', 1, 0x03}, {5, 'O', 1, 0x08}, {6, 'm', 1, 0x29},
      {8, 's', 2, 0x3F}, {9, 'x', 3, 0x03}, {4, 'E', 0, 0x1B}, {8, 'n', 1, 0x03},
  };
  ASSERT_TRUE(OPENCOM(1, 2048, 256));
  for (const Case& c : cases) {
    COMPARAMS(1, 2400, c.word, c.parity, c.stop);
    EXPECT_EQ(pc::inb(COM1 + reg::LCR), c.lcr) << int(c.word) << c.parity << int(c.stop);
    EXPECT_EQ(divisor_of(COM1), 48);
    EXPECT_EQ(pc::inb(COM1 + reg::MCR), 0x0B) << "DTR, RTS and OUT2";
  }
  // The twin line works out its rate from the divisor the driver wrote last.
  EXPECT_EQ(line->format().baud, 2400u);
}

// i*7%256 runs through all 256 byte values in each block of 256, because 7 and 256 share no
// factor, so a byte read out of place shows up. Exactly 2048 bytes fill the ring without overflow;
// reading one byte clears both the full and the overflow flags.
TEST_F(AsyncTest, ReceiveRingHoldsItsSizeAndTheNextByteIsLost) {
  open_com1();
  std::string sent;
  for (int i = 0; i < 2048; ++i) sent += char(i * 7 % 256);
  line->type(sent);
  deliver_typed(*line);
  EXPECT_TRUE(C_STATUS[1] & IN_FULL);
  EXPECT_FALSE(C_STATUS[1] & IN_OVERFLOW);
  EXPECT_EQ(COMBUFFERLEFT(1, 'I'), 0);

  line->type("!");
  deliver_typed(*line);
  EXPECT_TRUE(C_STATUS[1] & IN_OVERFLOW) << "the 2049th byte had nowhere to go";

  EXPECT_EQ(COMREADCH(1), sent[0]) << "the oldest comes first";
  EXPECT_FALSE(C_STATUS[1] & (IN_FULL | IN_OVERFLOW));
  EXPECT_EQ(COMBUFFERLEFT(1, 'I'), 1);
  EXPECT_EQ(read_all(1), sent.substr(1)) << "the lost byte is not among them";
}

// 'I' and 'i' report free space in the input ring and 'O' in the output ring; any other letter
// gives 0. Ten typed bytes leave 2048 - 10 = 2038.
TEST_F(AsyncTest, BufferLeftForEachRing) {
  open_com1();
  EXPECT_EQ(COMBUFFERLEFT(1, 'I'), 2048);
  EXPECT_EQ(COMBUFFERLEFT(1, 'i'), 2048);
  EXPECT_EQ(COMBUFFERLEFT(1, 'O'), 256);
  EXPECT_EQ(COMBUFFERLEFT(1, 'B'), 0);
  EXPECT_EQ(COMBUFFERLEFT(1, 'x'), 0);
  line->type("0123456789");
  deliver_typed(*line);
  EXPECT_EQ(COMBUFFERLEFT(1, 'I'), 2038);
  EXPECT_EQ(COMBUFFERLEFT(2, 'I'), 0) << "a port that is not open";
}

// C_INTAIL is the read position of the input ring; it must not move when there is nothing to take.
TEST_F(AsyncTest, ReadFromAnEmptyRingGivesZeroAndChangesNothing) {
  open_com1();
  uint8_t status = C_STATUS[1];
  uint16_t tail = C_INTAIL[1];
  EXPECT_EQ(COMREADCH(1), 0);
  EXPECT_EQ(C_STATUS[1], status);
  EXPECT_EQ(C_INTAIL[1], tail);
}

// Had the second open saved the vector again, it would capture INT_HANDLER itself, and a later
// close would put the driver's own handler back instead of the one from before.
TEST_F(AsyncTest, SecondOpenIsRefusedAndChangesNothing) {
  open_com1();
  uint8_t* in = C_INBUFPTR[1];
  uint8_t old_ier = OLDIER;
  uint8_t uart_ier = ier(COM1);
  pc::InterruptHandler saved = C_OLDINTVEC[4];
  EXPECT_FALSE(OPENCOM(1, 100, 100));
  EXPECT_EQ(C_INBUFPTR[1], in);
  EXPECT_EQ(C_INSIZE[1], 2048);
  EXPECT_EQ(OLDIER, old_ier);
  EXPECT_EQ(ier(COM1), uart_ier);
  EXPECT_EQ(C_OLDINTVEC[4], saved) << "the saved vector is still the one from before the handler";
  EXPECT_EQ(pc::get_vector(0x0C), INT_HANDLER);
}

// After closing, the ring pointer is null and IRQ 4 is masked, yet the modem control lines stay as
// they were. Reopening gives a status of only IN_EMPTY and OUT_EMPTY, so the bytes typed before
// the close are gone.
TEST_F(AsyncTest, CloseAndReopenStartsClean) {
  open_com1();
  line->type("left over");
  deliver_typed(*line);
  CLOSECOM(1);
  EXPECT_FALSE(C_PORTOPEN[1]);
  EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
  EXPECT_TRUE(imr() & 0x10) << "IRQ 4 masked again";
  EXPECT_EQ(C_INBUFPTR[1], nullptr);
  EXPECT_EQ(pc::inb(COM1 + reg::MCR), 0x0B) << "DTR and RTS stay up";

  ASSERT_TRUE(OPENCOM(1, 2048, 256));
  EXPECT_EQ(pc::get_vector(0x0C), INT_HANDLER);
  EXPECT_FALSE(imr() & 0x10);
  EXPECT_EQ(C_STATUS[1], IN_EMPTY | OUT_EMPTY);
  EXPECT_EQ(COMBUFFERLEFT(1, 'I'), 2048);

  // No new line set-up: the UART kept its divisor and modem control.
  line->type("again");
  deliver_typed(*line);
  EXPECT_EQ(read_all(1), "again");
  for (char c : std::string("back")) COMWRITECHW(1, c);
  COMWAITFORCLEAR(1);
  EXPECT_EQ(line->take_sent(), "back");
}

// COM1 and COM3 both come in through vector 0x0C, so one handler call has to serve both UARTs. The
// vector goes back and IRQ 4 is masked only when the last of the two closes.
TEST_F(AsyncTest, Ports1And3ShareIrq4) {
  auto line3 = pc::testing::attach_twin_to_uart(3);
  ASSERT_TRUE(OPENCOM(1, 2048, 256));
  ASSERT_TRUE(OPENCOM(3, 2048, 256));
  COMPARAMS(1, 115200, 8, 'N', 1);
  COMPARAMS(3, 115200, 8, 'N', 1);
  line->type("one");
  line3->type("three");
  deliver_typed(*line);
  deliver_typed(*line3);
  EXPECT_EQ(read_all(1), "one");
  EXPECT_EQ(read_all(3), "three");

  CLOSECOM(1);
  EXPECT_EQ(pc::get_vector(0x0C), INT_HANDLER) << "port 3 still uses the line";
  EXPECT_FALSE(imr() & 0x10);
  line3->type("still");
  deliver_typed(*line3);
  EXPECT_EQ(read_all(3), "still");

  CLOSECOM(3);
  EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
  EXPECT_TRUE(imr() & 0x10);
}

// The virtual clock moves only when a time slice is given up, so an unchanged reading shows there
// was no wait; the transmit interrupt also stays off when nothing is queued.
TEST_F(AsyncTest, WaitForClearReturnsAtOnceWithNothingQueued) {
  open_com1();
  uint64_t before = pc::milliseconds();
  COMWAITFORCLEAR(1);
  EXPECT_EQ(pc::milliseconds(), before) << "no time slice was given up";
  EXPECT_FALSE(ier(COM1) & reg::IER_THRI);
}

// 600 bytes are more than the 256-byte output ring holds, so COMWRITECHW has to wait for room.
// When COMWAITFORCLEAR returns, the ring is empty (tail equals head), but the last bytes may still
// be in the UART, so up to 100 more slices collect the rest from the line.
TEST_F(AsyncTest, WaitForClearWaitsUntilTheLastByteIsInTheUart) {
  line = pc::testing::attach_twin_to_uart(1, 1);
  line->take_one_every(20);  // a slow caller
  open_com1();
  std::string text;
  for (int i = 0; i < 600; ++i) text += char('a' + i % 26);
  for (char c : text) COMWRITECHW(1, c);  // waits for room; never drops
  EXPECT_FALSE(C_STATUS[1] & OUT_OVERFLOW);
  uint64_t before = pc::milliseconds();
  COMWAITFORCLEAR(1);
  EXPECT_GT(pc::milliseconds(), before) << "it had to wait";
  EXPECT_TRUE(C_STATUS[1] & OUT_EMPTY);
  EXPECT_EQ(C_OUTTAIL[1], C_OUTHEAD[1]);
  EXPECT_FALSE(ier(COM1) & reg::IER_THRI);
  std::string got = line->take_sent();
  for (int i = 0; i < 100 && got.size() < text.size(); ++i) {
    pc::release_time_slice();
    got += line->take_sent();
  }
  EXPECT_EQ(got, text);
}

// With output held nothing drains, so 300 writes into a ring of 256 leave it full and mark the
// overflow. The dropped bytes are lost, not queued. CLEARCOM with 'o' empties the output ring and
// clears both flags.
TEST_F(AsyncTest, WriteWithoutWaitingDropsOnAFullRing) {
  line = pc::testing::attach_twin_to_uart(1, 1);
  line->hold_output(true);
  open_com1();
  for (int i = 0; i < 300; ++i) COMWRITECH(1, 'x');
  EXPECT_TRUE(C_STATUS[1] & OUT_FULL);
  EXPECT_TRUE(C_STATUS[1] & OUT_OVERFLOW);
  EXPECT_EQ(COMBUFFERLEFT(1, 'O'), 0);
  CLEARCOM(1, 'o');
  EXPECT_EQ(C_STATUS[1] & (OUT_FULL | OUT_OVERFLOW | OUT_EMPTY), OUT_EMPTY);
  EXPECT_EQ(COMBUFFERLEFT(1, 'O'), 256);
}

// With C_CTRL left at 0 there is no flow control, so the XOFF (0x13) and XON (0x11) bytes arrive
// as plain data.
TEST_F(AsyncTest, WithoutFlowControlEveryByteIsData) {
  open_com1();
  ASSERT_TRUE(line->rts());
  std::string odd = "\x13\x11\x13 x\x11";
  line->type(odd);
  deliver_typed(*line);
  EXPECT_EQ(read_all(1), odd);
  EXPECT_TRUE(line->rts()) << "RTS is never touched";
  EXPECT_FALSE(C_STATUS[1] & (HELD_BY_CTS | HELD_BY_XOFF));
}

// The test includes byte 0, which also serves as the "nothing read" answer, so it shows that a
// zero byte is still delivered and counted.
TEST_F(AsyncTest, AllByteValuesPassBothWays) {
  open_com1();
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  line->type(all);
  deliver_typed(*line);
  EXPECT_EQ(read_all(1), all);
  for (char c : all) COMWRITECHW(1, c);
  COMWAITFORCLEAR(1);
  EXPECT_EQ(line->take_sent(), all);
}

// C_CTRL 0x04 turns on XON/XOFF: the XOFF byte is consumed, not stored, and queued output waits
// until XON arrives.
TEST_F(AsyncTest, XonXoffHoldsAndResumesSending) {
  open_com1();
  C_CTRL[1] = 0x04;
  line->type("\x13");
  deliver_typed(*line);
  EXPECT_TRUE(C_STATUS[1] & HELD_BY_XOFF);
  EXPECT_EQ(COMBUFFERLEFT(1, 'I'), 2048) << "XOFF is not stored";
  for (char c : std::string("held")) COMWRITECH(1, c);
  pc::release_time_slice();
  EXPECT_EQ(line->take_sent(), "");
  line->type("\x11");
  deliver_typed(*line);
  EXPECT_FALSE(C_STATUS[1] & HELD_BY_XOFF);
  EXPECT_EQ(line->take_sent(), "held");
}

// For a ring of 8 bytes, RTS is dropped when the 7th byte is stored and raised again as soon as a
// read leaves 6, without any time slice in between.
TEST_F(AsyncTest, RtsDropsNearlyFullAndRisesWhenRead) {
  ASSERT_TRUE(OPENCOM(1, 8, 8));
  COMPARAMS(1, 115200, 8, 'N', 1);
  C_CTRL[1] = 0x01;
  EXPECT_EQ(C_RTSOFF[1], 7);
  EXPECT_EQ(C_RTSON[1], 6);
  line->type("123456");
  deliver_typed(*line);
  EXPECT_TRUE(line->rts());
  line->type("7");
  deliver_typed(*line);
  EXPECT_FALSE(line->rts()) << "dropped at 7 of 8";
  COMREADCH(1);
  EXPECT_TRUE(line->rts()) << "raised again at 6";
}

// C_CTRL 0x02 makes CTS gate sending; a time slice lets the modem status change reach the driver
// before the flag is checked.
TEST_F(AsyncTest, CtsHoldsSending) {
  open_com1();
  C_CTRL[1] = 0x02;
  line->set_cts(false);
  pc::release_time_slice();
  EXPECT_TRUE(C_STATUS[1] & HELD_BY_CTS);
  COMWRITECH(1, 'c');
  pc::release_time_slice();
  EXPECT_EQ(line->take_sent(), "");
  line->set_cts(true);
  pc::release_time_slice();
  EXPECT_FALSE(C_STATUS[1] & HELD_BY_CTS);
  EXPECT_EQ(line->take_sent(), "c");
}

// DCDSTAT reads the carrier bit straight from the UART, so COM1 answers before any OPENCOM; ports
// 0 and 5 lie outside the table.
TEST_F(AsyncTest, CarrierIsReadFromTheUartOpenOrNot) {
  EXPECT_TRUE(DCDSTAT(1));
  line->set_carrier(false);
  EXPECT_FALSE(DCDSTAT(1));
  EXPECT_FALSE(DCDSTAT(0));
  EXPECT_FALSE(DCDSTAT(5));
  EXPECT_FALSE(DCDSTAT(2)) << "nothing behind COM2";
}

// Every call on a closed port or one outside 1..4 returns at once; COMREADCHW would otherwise wait
// forever for a byte that cannot come.
TEST_F(AsyncTest, PortsOutsideTheTableOrClosedDoNothing) {
  EXPECT_FALSE(OPENCOM(0, 2048, 256));
  EXPECT_FALSE(OPENCOM(5, 2048, 256));
  COMPARAMS(5, 2400, 8, 'N', 1);
  CLOSECOM(5);
  EXPECT_EQ(COMREADCH(1), 0);
  EXPECT_EQ(COMREADCHW(1), 0) << "no wait on a port that is not open";
  COMWRITECHW(1, 'x');
  COMWRITECH(9, 'x');
  COMWAITFORCLEAR(1);
  CLEARCOM(1, 'B');
  pc::release_time_slice();
  EXPECT_EQ(line->take_sent(), "");
  EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
}

// With no heap the rings cannot be allocated, and the open must back out before touching the
// vector, the mask or the UART's IER. Succeeding once the heap is restored shows nothing was left
// half-open.
TEST_F(AsyncTest, OpenWithoutRingsLeavesEverythingAsItWas) {
  pc::testing::set_heap_free(0);
  uint8_t mask = imr();
  uint8_t uart_ier = ier(COM1);
  EXPECT_FALSE(OPENCOM(1, 2048, 256));
  EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
  EXPECT_EQ(imr(), mask);
  EXPECT_EQ(ier(COM1), uart_ier);
  EXPECT_FALSE(C_PORTOPEN[1]);
  pc::testing::set_heap_free(64 * 1024);
  EXPECT_TRUE(OPENCOM(1, 2048, 256));
}

TEST_F(AsyncTest, RingsOfNoBytesAreRefused) {
  EXPECT_FALSE(OPENCOM(1, 0, 256));
  EXPECT_FALSE(OPENCOM(1, 2048, 0));
  EXPECT_EQ(pc::get_vector(0x0C), previous_handler);
}

// A 16550 whose FIFOs another program switched on: identification values
// carry bits 6 and 7, and a character time-out has bit 3 as well.
struct FifoUart : pc::PortDevice {
  // Bytes the fake UART still has to give out from its data register.
  std::string pending;
  // Bits 6 and 7, which a 16550 with its FIFOs on adds to every identification value.
  uint8_t fifo_bits = 0xC0;
  bool timeout = false;
  uint8_t ier = 0;
  // Counts reads of the identification register, so a handler that never sees an end shows up as a
  // high count instead of a hang.
  int iir_reads = 0;
  uint8_t read_port(uint16_t port) override {
    switch (port - COM1) {
      case 0: {
        // An empty data register reads as 0.
        uint8_t c = uint8_t(pending.empty() ? 0 : pending[0]);
        if (!pending.empty()) pending.erase(0, 1);
        return c;
      }
      case 1: return ier;
      case 2:
        ++iir_reads;
        // Bit 0 set means no interrupt is pending, which is what ends the handler's loop once the
        // bytes are drained; while bytes remain it reports received data (0x04) or a character
        // time-out (0x0C).
        if (pending.empty()) return uint8_t(fifo_bits | 0x01);
        return uint8_t(fifo_bits | (timeout ? 0x0C : 0x04));
      default: return 0;
    }
  }
  void write_port(uint16_t port, uint8_t value) override {
    // Only IER writes are kept; writes to every other register are ignored.
    if (port - COM1 == 1) ier = value;
  }
};

// The fake is mapped over COM1's eight ports and the handler is called directly with interrupts
// off, as the hardware would run it. The handler has to look past bits 6, 7 and 3 to see received
// data; if it did not, it would keep reading the identification register or leave the bytes
// unread.
TEST_F(AsyncTest, FifoIdentificationValuesAreServedWithoutLooping) {
  open_com1();
  for (bool timeout : {false, true}) {
    FifoUart fifo;
    fifo.timeout = timeout;
    // Moved in whole: g++ 12 at -O3 warns that an in-place assign reads
    // the new string uninitialized (a false positive of its string library).
    fifo.pending = std::string(timeout ? "CC" : "C4");
    pc::map_ports(COM1, 8, &fifo);
    pc::cli();
    INT_HANDLER();
    pc::sti();
    pc::unmap_ports(COM1, 8);
    EXPECT_LT(fifo.iir_reads, 10) << "the handler came back";
    EXPECT_EQ(read_all(1), timeout ? "CC" : "C4");
  }
}

}  // namespace
