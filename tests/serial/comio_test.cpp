// The serial dispatch and the FOSSIL back end's requests, against a
// recording INT 14h service, the machine's BIOS service, a FOSSIL driver
// over a twin line, and the built-in UART driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bus.h"
#include "pc/cpu.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "pc/uart8250.h"
#include "serial/async.h"
#include "serial/comio.h"
#include "serial/hwfossil.h"

namespace {

using namespace comio;

// The registers one INT 14h call carried. The defaulted == lets whole request lists be compared at
// once.
struct Request {
  uint8_t ah, al;
  uint16_t bx, cx, dx;
  bool operator==(const Request&) const = default;
};

// CX is compared but not printed; std::hex stays set on the stream after this returns.
std::ostream& operator<<(std::ostream& os, const Request& r) {
  return os << "{AH=" << std::hex << int(r.ah) << " AL=" << int(r.al) << " BX=" << r.bx << " DX=" << r.dx << "}";
}

// A FOSSIL driver that only records what it is asked and answers as told.
struct Recorder {
  std::vector<Request> requests;
  // 0x1954 is the only value the dispatch accepts as a successful initialise.
  uint16_t init_answer = 0x1954;
  // AH 0x60 has bit 0 clear, so no input is waiting, and AL 0x88 has bit 7 set, so carrier is up.
  uint8_t status_ah = 0x60, status_al = 0x88;
  uint8_t received = 0;
};
// Global so the service lambda can reach it without capturing anything.
Recorder recorder;

// Function 2 returns the byte in AX with AH zero, function 3 the status pair, and function 4 the
// initialise answer; every other function leaves the registers as they came.
void install_recorder() {
  recorder = Recorder{};
  pc::set_serial_service([](pc::Registers& r) {
    recorder.requests.push_back({r.ah(), r.al(), r.bx, r.cx, r.dx});
    switch (r.ah()) {
      case 0x02: r.ax = recorder.received; break;
      case 0x03:
        r.set_ah(recorder.status_ah);
        r.set_al(recorder.status_al);
        break;
      case 0x04: r.ax = recorder.init_answer; break;
      default: break;
    }
  });
}

// The dispatch and both back ends are started on a freshly booted machine before any test selects
// a port.
void start_units() {
  pc::testing::boot_virtual();
  comio::startup();
  async::startup();
  hwfossil::startup();
}

// The recorder is installed after start_units so it replaces the service the boot put in place.
class FossilRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    start_units();
    install_recorder();
    ASYNCSELECTFOSSIL();
  }
};

// DX carries the port counted from 0, so COMPORT 2 is DX 1. The first selection has nothing held,
// so it deinitialises port 0 before initialising.
TEST_F(FossilRequests, FirstSelectionOfPort2DeinitialisesPort0ThenInitialisesPort1) {
  ASYNCSELECTPORT(2);
  EXPECT_EQ(recorder.requests, (std::vector<Request>{{0x05, 0, 0, 0, 0}, {0x04, 0, 0, 0, 1}}));
  EXPECT_TRUE(INITOK);
  EXPECT_EQ(COMPORT, 2);
  EXPECT_EQ(hwfossil::PORT_NUM, 1);

  recorder.requests.clear();
  ASYNCSELECTPORT(1);
  EXPECT_EQ(recorder.requests, (std::vector<Request>{{0x05, 0, 0, 0, 1}, {0x04, 0, 0, 0, 0}}))
      << "the port held before is the one let go";
}

// Near values, the byte-swapped one and the value with the 0x04 function number in AH all count as
// failure.
TEST_F(FossilRequests, InitialisedOnlyOnTheSignature) {
  for (uint16_t answer : {0x1954, 0x0000, 0x1955, 0x5419, 0x0400}) {
    recorder.init_answer = answer;
    ASYNCSELECTPORT(1);
    EXPECT_EQ(INITOK, answer == 0x1954) << std::hex << answer;
  }
}

// Only 300, 1200, 2400, 4800 and 9600 get their own upper bits in AL; every other rate, faster or
// slower, sends 0x03, the same low bits with the upper three clear.
TEST_F(FossilRequests, RateCodes) {
  struct Case {
    uint16_t rate;
    uint8_t code;
  };
  const Case cases[] = {{300, 0x43},  {1200, 0x83}, {2400, 0xA3},  {4800, 0xC3},  {9600, 0xE3},
                        {19200, 0x03}, {38400, 0x03}, {57600, 0x03}, {600, 0x03},  {110, 0x03}};
  ASYNCSELECTPORT(1);
  for (const Case& c : cases) {
    recorder.requests.clear();
    ASYNCSETBAUD(c.rate);
    EXPECT_EQ(recorder.requests, (std::vector<Request>{{0x00, c.code, 0, 0, 0}})) << c.rate;
  }
}

// Function 2 is asked for only when status bit 0 says input is waiting; otherwise the byte comes
// back as 0. 0xE9 shows the high bit survives the trip.
TEST_F(FossilRequests, ReceiveWithNothingWaitingAsksOnlyForTheStatus) {
  ASYNCSELECTPORT(1);
  recorder.requests.clear();
  recorder.status_ah = 0x60;
  char ch = 'x';
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(recorder.requests, (std::vector<Request>{{0x03, 0, 0, 0, 0}}));
  EXPECT_FALSE(hwfossil::ASYNC_RECEIVE(ch));

  recorder.requests.clear();
  recorder.status_ah = 0x01;
  recorder.received = 0xE9;
  EXPECT_TRUE(hwfossil::ASYNC_RECEIVE(ch));
  EXPECT_EQ(uint8_t(ch), 0xE9);
  EXPECT_EQ(recorder.requests, (std::vector<Request>{{0x03, 0, 0, 0, 0}, {0x02, 0, 0, 0, 0}}));
}

// Only bit 0 of AH and bit 7 of AL decide the answers; all other bits are ignored.
TEST_F(FossilRequests, StatusBitsRead) {
  ASYNCSELECTPORT(1);
  recorder.status_ah = 0xFE;  // everything but input available
  recorder.status_al = 0x7F;  // everything but carrier
  EXPECT_FALSE(ASYNCCHARPRESENT());
  EXPECT_FALSE(ASYNCCARRIERPRESENT());
  recorder.status_ah = 0x01;
  recorder.status_al = 0x80;
  EXPECT_TRUE(ASYNCCHARPRESENT());
  EXPECT_TRUE(ASYNCCARRIERPRESENT());
}

// The expected order is select (05, 04), rate (00), send (01), receive (03 then 02, because
// status_ah is 1), two status checks (03, 03), flush (08), purge (09) and close (05); the send is
// the fourth request, with the character in AL.
TEST_F(FossilRequests, EveryRequestOnTheFirstPortCarriesDx0) {
  ASYNCSELECTPORT(1);
  ASYNCSETBAUD(2400);
  ASYNCSENDCHAR('a');
  char ch;
  recorder.status_ah = 0x01;
  ASYNCRECEIVECHAR(ch);
  ASYNCCHARPRESENT();
  ASYNCCARRIERPRESENT();
  ASYNCFLUSHOUTPUT();
  ASYNCPURGEOUTPUT();
  ASYNCCLOSEUP();
  std::vector<uint8_t> functions;
  for (const Request& r : recorder.requests) {
    EXPECT_EQ(r.dx, 0) << r;
    functions.push_back(r.ah);
  }
  EXPECT_EQ(functions, (std::vector<uint8_t>{0x05, 0x04, 0x00, 0x01, 0x03, 0x02, 0x03, 0x03, 0x08, 0x09, 0x05}));
  EXPECT_EQ(recorder.requests[3].al, 'a');
}

// With only the machine's BIOS service behind INT 14h the initialise answer is not the signature,
// yet sending, status and receive still reach the UART.
TEST(FossilAbsent, InitOkIsFalseWithNoDriverResident) {
  start_units();
  auto line = pc::testing::attach_twin_to_uart(1);
  ASYNCSELECTFOSSIL();
  ASYNCSELECTPORT(1);
  EXPECT_FALSE(INITOK);
  EXPECT_FALSE(hwfossil::ASYNC_INIT_FOSSIL());
  // The BIOS service still answers the other requests, on the UART itself.
  ASYNCSETBAUD(9600);
  ASYNCSENDCHAR('b');
  EXPECT_EQ(line->take_sent(), "b");
  EXPECT_TRUE(ASYNCCARRIERPRESENT());
  char ch = 'x';
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 0);
}

// A FOSSIL driver over a twin line answers the dispatch's INT 14h requests.
class FossilDriverLine : public ::testing::Test {
 protected:
  void SetUp() override {
    start_units();
    line = pc::testing::install_fossil_twin();
    ASYNCSELECTFOSSIL();
    ASYNCSELECTPORT(1);
    ASYNCSETBAUD(38400);
  }
  std::shared_ptr<host::TwinLine> line;
};

// Flush returns only after the driver has sent everything; the receive loop stops when status
// reports nothing waiting, after which a receive gives 0.
TEST_F(FossilDriverLine, BytesBothWaysThroughTheDriver) {
  ASSERT_TRUE(INITOK);
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  for (char c : all) ASYNCSENDCHAR(c);
  ASYNCFLUSHOUTPUT();
  EXPECT_EQ(line->take_sent(), all);

  line->type(all);
  std::string got;
  while (ASYNCCHARPRESENT()) {
    char ch;
    ASYNCRECEIVECHAR(ch);
    got += ch;
  }
  EXPECT_EQ(got, all);
  char ch = 'x';
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 0);
}

// Closing up deinitialises without dropping DTR, and selecting again re-initialises the driver;
// carrier follows the line's hang-up.
TEST_F(FossilDriverLine, CarrierAndRelease) {
  EXPECT_TRUE(ASYNCCARRIERPRESENT());
  EXPECT_TRUE(line->dtr());
  ASYNCCLOSEUP();
  EXPECT_TRUE(line->dtr()) << "deinitialising leaves DTR up";
  ASYNCSELECTPORT(1);
  EXPECT_TRUE(INITOK);
  line->hang_up();
  EXPECT_FALSE(ASYNCCARRIERPRESENT());
}

// Purge drops the bytes held back by the line, so only what is sent after it arrives.
TEST_F(FossilDriverLine, PurgeThrowsAwayWhatIsNotSent) {
  line->hold_output(true);
  for (char c : std::string("never")) ASYNCSENDCHAR(c);
  ASYNCPURGEOUTPUT();
  line->hold_output(false);
  ASYNCSENDCHAR('!');
  ASYNCFLUSHOUTPUT();
  EXPECT_EQ(line->take_sent(), "!");
}

// The built-in UART driver sits behind the dispatch; deliver works the same way as deliver_typed
// in the UART tests.
class InternalLine : public ::testing::Test {
 protected:
  void SetUp() override {
    start_units();
    line = pc::testing::attach_twin_to_uart(1);
    ASYNCSELECTINTERNAL();
  }
  void deliver() {
    for (int i = 0; i < 1000 && line->typed_waiting(); ++i) pc::release_time_slice();
    pc::release_time_slice();
  }
  std::shared_ptr<host::TwinLine> line;
};

// Writing 0x83 to LCR (base+3) sets DLAB, so 0x3F8 and 0x3F9 read the divisor, 115200/38400 = 3;
// writing 0x03 clears DLAB again.
TEST_F(InternalLine, SetBaud38400GivesDivisor3) {
  ASYNCSELECTPORT(1);
  ASSERT_TRUE(INITOK);
  ASYNCSETBAUD(38400);
  pc::outb(0x3FB, 0x83);
  EXPECT_EQ(pc::inb(0x3F8), 3);
  EXPECT_EQ(pc::inb(0x3F9), 0);
  pc::outb(0x3FB, 0x03);
  EXPECT_EQ(line->format().baud, 38400u);
}

// Although the UART driver refuses a second OPENCOM on an open port, INITOK stays true on the
// second selection.
TEST_F(InternalLine, SelectingTheSamePortTwiceSucceedsBothTimes) {
  ASYNCSELECTPORT(1);
  EXPECT_TRUE(INITOK);
  ASYNCSELECTPORT(1);
  EXPECT_TRUE(INITOK);
}

// Close-up closes the driver's port but keeps DTR; after reselecting, the UART still has the 19200
// divisor, so no new rate is needed.
TEST_F(InternalLine, AfterCloseUpAndReselectTheLineWorksWithoutANewRate) {
  ASYNCSELECTPORT(1);
  ASYNCSETBAUD(19200);
  ASYNCCLOSEUP();
  EXPECT_TRUE(line->dtr()) << "DTR stays up over the shell";
  EXPECT_FALSE(async::C_PORTOPEN[1]);
  ASYNCSELECTPORT(1);
  ASSERT_TRUE(INITOK);
  for (char c : std::string("hello")) ASYNCSENDCHAR(c);
  ASYNCFLUSHOUTPUT();
  EXPECT_EQ(line->take_sent(), "hello");
  line->type("k");
  deliver();
  ASSERT_TRUE(ASYNCCHARPRESENT());
  char ch;
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 'k');
}

// Even with the 2048-byte ring full, presence is reported and the oldest byte, 'A', comes out
// first.
TEST_F(InternalLine, FullReceiveRingStillReadsOldestFirst) {
  ASYNCSELECTPORT(1);
  ASYNCSETBAUD(57600);
  std::string sent;
  for (int i = 0; i < 2048; ++i) sent += char('A' + i % 26);
  line->type(sent);
  deliver();
  ASSERT_EQ(async::COMBUFFERLEFT(1, 'I'), 0);
  EXPECT_TRUE(ASYNCCHARPRESENT());
  char ch;
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 'A');
}

TEST_F(InternalLine, NothingWaitingGivesZero) {
  ASYNCSELECTPORT(1);
  ASYNCSETBAUD(2400);
  EXPECT_FALSE(ASYNCCHARPRESENT());
  char ch = 'x';
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 0);
}

// 257 would become port 1 if cut to a byte, which is why COM1 must stay closed; 65535 would become
// 255.
TEST_F(InternalLine, PortsOutsideOneToFourFail) {
  for (uint16_t port : {0, 5, 257, 65535}) {
    ASYNCSELECTPORT(port);
    EXPECT_FALSE(INITOK) << port;
    EXPECT_FALSE(async::C_PORTOPEN[1]) << port << " must not open COM1";
    EXPECT_FALSE(ASYNCCARRIERPRESENT()) << port;
    EXPECT_FALSE(ASYNCCHARPRESENT()) << port;
    ASYNCSENDCHAR('x');
    ASYNCFLUSHOUTPUT();
    ASYNCPURGEOUTPUT();
  }
  EXPECT_EQ(line->take_sent(), "");
}

// With no heap the open fails, so sends and rate changes do nothing, but carrier is still read
// from the UART.
TEST_F(InternalLine, OperationsOnAPortThatDidNotOpenDoNothing) {
  pc::testing::set_heap_free(0);
  ASYNCSELECTPORT(1);
  pc::testing::set_heap_free(64 * 1024);
  EXPECT_FALSE(INITOK);
  ASYNCSETBAUD(2400);
  ASYNCSENDCHAR('x');
  ASYNCFLUSHOUTPUT();
  EXPECT_EQ(line->take_sent(), "");
  EXPECT_TRUE(ASYNCCARRIERPRESENT()) << "the UART's carrier line is still read";
}

// The BIOS back end records the port number, but every operation does nothing and returns zero or
// false.
TEST(BiosBackEnd, HasNoOperations) {
  start_units();
  auto line = pc::testing::attach_twin_to_uart(1);
  ASYNCIOTYPE = BIOS;
  ASYNCSELECTPORT(3);
  EXPECT_EQ(COMPORT, 3);
  ASYNCSETBAUD(2400);
  ASYNCSENDCHAR('x');
  char ch = 'y';
  ASYNCRECEIVECHAR(ch);
  EXPECT_EQ(ch, 0);
  EXPECT_FALSE(ASYNCCHARPRESENT());
  EXPECT_FALSE(ASYNCCARRIERPRESENT());
  EXPECT_EQ(line->take_sent(), "");
}

}  // namespace
