// The machine's trace, on the virtual machine: the door's UART driver and
// the FOSSIL driver at work, a program run, and what the trace says of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "pc/trace.h"
#include "serial/async.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    async::startup();
    path_ = fs::temp_directory_path() / ("reelgate-trace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                          "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove(path_);
  }
  void TearDown() override {
    async::CLOSEALLCOMS();
    pc::trace::stop();
    fs::remove(path_);
  }
  std::string finish() {
    pc::trace::stop();
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path path_;
};

TEST_F(TraceTest, NamesUartPicInterruptsLineEventsAndRuns) {
  auto line = pc::testing::attach_twin_to_uart(1);
  ASSERT_TRUE(pc::trace::start(path_.string()));
  ASSERT_TRUE(async::OPENCOM(1, 2048, 256));
  async::COMPARAMS(1, 115200, 8, 'N', 1);
  for (char c : std::string("hello")) async::COMWRITECHW(1, c);
  async::COMWAITFORCLEAR(1);
  line->type("ab");
  for (int i = 0; i < 100 && line->typed_waiting(); ++i) pc::release_time_slice();
  pc::release_time_slice();
  EXPECT_EQ(async::COMREADCH(1), 'a');
  line->set_carrier(false);
  pc::release_time_slice();
  pc::testing::set_exec_handler([](std::string_view, std::string_view) { return 3; });
  EXPECT_EQ(pc::exec("C:\\COMMAND.COM", "/C Tape RESTORE X.ZIP"), pc::DOS_OK);
  std::string trace = finish();

  for (const char* expected : {
           "      0.000 trace start\n",
           "COM1   out 3FC MCR  <- 0B\n",   // DTR, RTS and OUT2
           "COM1   out 3F8 DLL  <- 01\n",   // 115200 bit/s
           "PIC    out 021 IMR  <- A8\n",   // IRQ 4 unmasked
           "irq    4 served by vector 0Ch\n",
           "COM1   out 3F8 THR  <- 68\n",   // the 'h' of hello
           "COM1   in  3F8 RBR  -> 61\n",   // the caller's 'a'
           "PIC    out 020 OCW  <- 20\n",   // end of interrupt
           "line   COM1 bytes in 0 out 5 (total in 0 out 5)\n",
           "line   COM1 bytes in 2 out 0 (total in 2 out 5)\n",
           " line   COM1 carrier down\n",  // noticed when the idle machine next wakes
           "run    C:\\COMMAND.COM tail \"/C Tape RESTORE X.ZIP\"\n",
           "run    ended: DOS error 0, exit code 3\n",
       })
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
  EXPECT_LT(trace.find("bytes in 2"), trace.find("carrier down")) << "in the order they happened";
  EXPECT_TRUE(trace.ends_with(" trace end\n"));
}

TEST_F(TraceTest, TheAccessWordNeverStandsInTheTrace) {
  pc::testing::set_env("DLZ_ACCESS_WORD", "Marigold");
  pc::testing::set_exec_handler([](std::string_view, std::string_view) { return 0; });
  ASSERT_TRUE(pc::trace::start(path_.string()));
  EXPECT_EQ(pc::exec("dlz.com", "Marigold RESTORE\\*.ZIP"), pc::DOS_OK);
  std::string trace = finish();
  EXPECT_EQ(trace.find("Marigold"), std::string::npos) << trace;
  EXPECT_NE(trace.find("run    dlz.com tail \"******** RESTORE\\*.ZIP\""), std::string::npos) << trace;
}

TEST_F(TraceTest, FossilCallsShowTheirRegistersAndTheLineItsEvents) {
  auto line = pc::testing::install_fossil_twin();
  ASSERT_TRUE(pc::trace::start(path_.string()));
  pc::Registers r;
  r.ax = 0x0400;
  pc::Intr(0x14, r);
  r.ax = 0x0178;  // send 'x'
  pc::Intr(0x14, r);
  pc::release_time_slice();
  line->hang_up();
  pc::release_time_slice();
  std::string trace = finish();

  for (const char* expected : {
           "int 14h  AX=0400 BX=0000 CX=0000 DX=0000 -> AX=1954 BX=051B CX=0000 DX=0000\n",
           // sent: room left, output not yet empty, carrier
           "int 14h  AX=0178 BX=051B CX=0000 DX=0000 -> AX=2088 BX=051B CX=0000 DX=0000\n",
           "line   FOSSIL bytes in 0 out 1 (total in 0 out 1)\n",
           "line   FOSSIL carrier down\n",
       })
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
  EXPECT_EQ(line->take_sent(), "x");
}

// Every console write is one line of the trace, whatever bytes it holds:
// control bytes, the quote, the backslash and CP437 characters escaped.
TEST_F(TraceTest, EachConsoleWriteIsOneEscapedLine) {
  ASSERT_TRUE(pc::trace::start(path_.string()));
  pc::write("A \"quote\", C:\\DOOR\tand a bell\a\x1A\xB3\0"s);
  pc::write('x');
  pc::writeln("line");
  pc::writeln("");
  std::string trace = finish();

  for (const char* expected : {
           "      0.000 console \"A \\\"quote\\\", C:\\\\DOOR\\tand a bell\\a\\x1A\\xB3\\x00\"\n",
           "      0.000 console \"x\"\n",
           "      0.000 console \"line\\r\\n\"\n",
           "      0.000 console \"\\r\\n\"\n",
       })
    EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;
}

TEST_F(TraceTest, OffByDefaultAndNothingIsWritten) {
  auto line = pc::testing::attach_twin_to_uart(1);
  EXPECT_FALSE(pc::trace::on());
  ASSERT_TRUE(async::OPENCOM(1, 2048, 256));
  async::COMWRITECHW(1, 'x');
  pc::release_time_slice();
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace

namespace {

// A trace on a full disk (/dev/full refuses every byte): said once on
// standard error, then the machine runs untraced; with standard error on
// the caller's line (tell = false) nothing is said at all.
TEST_F(TraceTest, ATraceThatCannotBeWrittenIsSaidOnce) {
  for (bool tell : {true, false}) {
    SCOPED_TRACE(tell);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(pc::trace::start("/dev/full", tell));
    for (int i = 0; i < 2000; ++i) pc::trace::event("an event that fills the buffer %d", i);
    pc::trace::idle();
    pc::trace::event("after the failure");
    pc::trace::stop();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(pc::trace::on());
    std::string expected = "reelgate: cannot write the trace /dev/full: No space left on device\n";
    EXPECT_EQ(said, tell ? expected : "");
  }
}

}  // namespace
