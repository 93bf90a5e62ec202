// The machine's INT 14h services: the FOSSIL driver over a twin line, and
// the plain BIOS serial service when no driver is resident.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/fossil.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "pc/uart8250.h"

namespace {

// Loads AH, AL, BX and DX, raises interrupt 14h on the machine and returns the registers as the
// service left them, so each test reads its result from the returned copy. DX carries the port
// number and defaults to 0.
pc::Registers call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, uint16_t bx = 0) {
  pc::Registers r;
  r.set_ah(ah);
  r.set_al(al);
  r.bx = bx;
  r.dx = dx;
  pc::Intr(0x14, r);
  return r;
}

// Each test starts from a freshly booted virtual machine with a FOSSIL driver over a twin line
// built with 8. This is why the tests that fill the output queue send exactly eight bytes.
class FossilDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    line = pc::testing::install_fossil_twin(8);
  }
  std::shared_ptr<host::TwinLine> line;
};

TEST_F(FossilDriver, InitialiseAnswersWithTheSignatureAndRaisesDtr) {
  // Function 04h initialises the driver. AX must come back as the 1954h signature, and BL gives
  // the highest function the driver serves.
  pc::Registers r = call(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_GE(r.bl(), 0x0C) << "highest function served";
  EXPECT_TRUE(line->dtr());
  call(0x05);
  EXPECT_TRUE(line->dtr()) << "deinitialising leaves DTR alone";
  // Function 06h sets DTR from AL: 0 lowers it and 1 raises it.
  call(0x06, 0);
  EXPECT_FALSE(line->dtr());
  call(0x06, 1);
  EXPECT_TRUE(line->dtr());
}

TEST_F(FossilDriver, StatusBits) {
  pc::Registers r = call(0x03);
  EXPECT_EQ(r.ah(), 0x60) << "no input, room and empty output";
  EXPECT_EQ(r.al(), 0x88) << "bit 3 always, carrier";

  // One typed byte is enough to set bit 0 of AH, which means data is ready.
  line->type("z");
  EXPECT_EQ(call(0x03).ah() & 0x01, 0x01);

  line->hold_output(true);
  // With output held back, eight bytes sent through 0Bh fill the eight-byte queue, so both the
  // room bit and the empty bit must drop.
  for (char c : std::string("12345678")) call(0x0B, uint8_t(c));
  r = call(0x03);
  EXPECT_EQ(r.ah() & 0x60, 0) << "output queue full";
  line->set_carrier(false);
  EXPECT_EQ(call(0x03).al(), 0x08);
}

// Each code follows the BIOS layout: speed in bits 7–5, parity in bits 4–3, two stop bits in bit
// 2, word length in bits 1–0. For example, 1Eh = 000 11 1 10 gives speed field 0, even parity, two
// stop bits and seven bits. 88h = 100 01 0 00 gives 1200, odd parity, one stop bit and five bits.
// Speed fields 000 and 001 must come out as 19200 and 38400.
TEST_F(FossilDriver, LineCodesSetTheFormat) {
  struct Case {
    uint8_t code;
    uint32_t baud;
    int bits;
    char parity;
    int stop;
  };
  const Case cases[] = {{0x43, 300, 8, 'N', 1},   {0xA3, 2400, 8, 'N', 1}, {0xE3, 9600, 8, 'N', 1},
                        {0x03, 19200, 8, 'N', 1}, {0x23, 38400, 8, 'N', 1}, {0x1E, 19200, 7, 'E', 2},
                        {0x88, 1200, 5, 'O', 1}};
  for (const Case& c : cases) {
    call(0x00, c.code);
    EXPECT_EQ(line->format(), (host::LineFormat{c.baud, c.bits, c.parity, c.stop})) << std::hex << int(c.code);
  }
}

TEST_F(FossilDriver, SendWaitsForRoomAndLosesNothing) {
  // Sending the 44 bytes of text through the eight-byte queue forces 01h to block until the slow
  // line makes room. Time passing shows that it waited, and the full text arriving shows that
  // nothing was dropped.
  line->take_one_every(3);  // a slow caller; the queue holds 8
  std::string text = "The quick brown fox jumps over the lazy dog.";
  uint64_t before = pc::milliseconds();
  for (char c : text) call(0x01, uint8_t(c));
  // Function 08h waits until the output has drained. After it, AH bit 6 (output empty) must be
  // set.
  call(0x08);
  EXPECT_GT(pc::milliseconds(), before) << "the driver had to wait";
  EXPECT_EQ(line->take_sent(), text);
  EXPECT_EQ(call(0x03).ah() & 0x40, 0x40);
}

// A host line that hands its queue over only when flushed, as a real one
// holds small writes back until the machine waits.
class FlushedLine : public host::TwinLine {
 public:
  using TwinLine::TwinLine;
  // Service and glance do nothing here, so queued bytes leave only when the driver calls flush.
  void service(bool) override {}
  void glance() override {}
  // Flush runs the base service, which moves the whole queue out in one step.
  void flush() override { TwinLine::service(true); }
};

TEST_F(FossilDriver, SendGoesOnAsSoonAsTheFlushBeforeAWaitMakesRoom) {
  auto flushed = std::make_shared<FlushedLine>(8);
  // This replaces the twin installed by SetUp for the rest of the test.
  pc::install_fossil(flushed);
  std::string text = "The quick brown fox jumps over the lazy dog.";
  uint64_t before = pc::milliseconds();
  for (char c : text) call(0x01, uint8_t(c));
  call(0x08);
  EXPECT_EQ(flushed->take_sent(), text);
  EXPECT_LT(pc::milliseconds() - before, 55u) << "no sleep while the flush had made room";
}

TEST_F(FossilDriver, WaitsEndWhenTheCallerIsGone) {
  // The eight held bytes fill the queue. After the hang-up, the ninth send must return at once
  // rather than wait for room that never comes.
  line->hold_output(true);
  for (int i = 0; i < 8; ++i) call(0x01, 'x');
  line->hang_up();
  uint64_t before = pc::milliseconds();
  pc::Registers r = call(0x01, 'y');
  EXPECT_EQ(r.al() & 0x80, 0) << "no carrier";
  call(0x08);
  EXPECT_EQ(pc::milliseconds(), before) << "the bytes went nowhere at once";
  // Function 02h must not block without carrier: AH 80h reports the failure.
  r = call(0x02);
  EXPECT_EQ(r.ah(), 0x80);
}

TEST_F(FossilDriver, ReceiveWaitsForAByte) {
  line->type("q");
  pc::Registers r = call(0x02);
  // On success AH is 0 and AL holds the byte, so AX equals the byte itself.
  EXPECT_EQ(r.ax, 'q');
  line->set_carrier(false);
  EXPECT_EQ(call(0x02).ah(), 0x80) << "no carrier: nothing will come";
}

TEST_F(FossilDriver, PeekPurgeAndSendWithoutWaiting) {
  // Function 0Ch peeks: it returns FFFFh when input is empty, otherwise the next byte, without
  // removing it. Function 0Ah purges the input.
  EXPECT_EQ(call(0x0C).ax, 0xFFFF);
  line->type("ab");
  EXPECT_EQ(call(0x0C).ax, 'a');
  EXPECT_EQ(call(0x0C).ax, 'a') << "peeking takes nothing";
  call(0x0A);
  EXPECT_EQ(call(0x0C).ax, 0xFFFF);

  line->hold_output(true);
  // Function 0Bh never waits. It answers 1 when the byte was queued and 0 when there is no room.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(call(0x0B, 'o').ax, 1);
  EXPECT_EQ(call(0x0B, 'o').ax, 0) << "no room";
  // Function 09h purges the output, so the eight held 'o' bytes never reach the line and only the
  // 'k' sent afterwards does.
  call(0x09);
  EXPECT_EQ(call(0x0B, 'k').ax, 1);
  line->hold_output(false);
  call(0x08);
  EXPECT_EQ(line->take_sent(), "k");
}

TEST_F(FossilDriver, PortFFIsNoPort) {
  // Even with port FFh, function 04h still answers with the signature, yet a byte sent to that
  // port is never delivered.
  EXPECT_EQ(call(0x04, 0, 0x00FF).ax, 0x1954);
  call(0x01, 'x', 0x00FF);
  call(0x08);
  EXPECT_EQ(line->take_sent(), "");
  call(0x01, 'y', 3);
  call(0x08);
  EXPECT_EQ(line->take_sent(), "y") << "every other port number reaches the line";
}

// No FOSSIL driver is installed; a twin line sits behind the COM2 UART. The port number in DX
// counts from 0, so DX 1 reaches COM2 at 2F8h.
class BiosSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    line = pc::testing::attach_twin_to_uart(2);
  }
  std::shared_ptr<host::TwinLine> line;
};

TEST_F(BiosSerial, NoFossilSignature) {
  pc::Registers r = call(0x04, 0, 1);
  EXPECT_NE(r.ax, 0x1954);
  // A caller can tell that no FOSSIL is resident because function 04h is not served and AX comes
  // back as it went in.
  EXPECT_EQ(r.ax, 0x0400) << "an unknown function comes back unchanged";
}

TEST_F(BiosSerial, InitialiseProgramsTheUart) {
  pc::Registers r = call(0x00, 0xE3, 1);  // 9600, 8N1
  // Writing 83h to LCR (8N1 plus DLAB in bit 7) makes 2F8h read the divisor latch low byte: 115200
  // / 12 = 9600. Writing 03h then clears DLAB, and reading LCR back shows that the call left 8N1.
  pc::outb(0x2FB, 0x83);
  EXPECT_EQ(pc::inb(0x2F8), 12);
  pc::outb(0x2FB, 0x03);
  EXPECT_EQ(pc::inb(0x2FB), 0x03);
  // Function 00h returns the line status in AH and the modem status in AL.
  EXPECT_TRUE(r.ah() & pc::uart::LSR_THRE);
  EXPECT_TRUE(r.al() & pc::uart::MSR_DCD);
  EXPECT_EQ(line->format().baud, 9600u);
}

TEST_F(BiosSerial, SendAndReceiveThroughTheUartRegisters) {
  call(0x00, 0xE3, 1);
  call(0x01, 'h', 1);
  call(0x01, 'i', 1);
  // The written bytes reach the twin only once the machine gives up a time slice.
  pc::release_time_slice();
  EXPECT_EQ(line->take_sent(), "hi");
  line->type("r");
  pc::Registers r = call(0x02, 0, 1);
  EXPECT_EQ(r.al(), 'r');
  EXPECT_EQ(r.ah() & 0x80, 0);
  // Nothing has been typed, so the second receive must time out with AH bit 7 set instead of
  // waiting forever.
  r = call(0x02, 0, 1);
  EXPECT_EQ(r.ah() & 0x80, 0x80) << "nothing came within the time-out";
  EXPECT_EQ(call(0x03, 0, 7).ax, 0x0300) << "no fifth port: unchanged";
}

}  // namespace
