// The machine's processor side, keyboard, clock, speaker and DOS services
// on the virtual machine.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/pic8259.h"
#include "pc/testing/machine.h"

using namespace pc;

namespace {

// Reboots the virtual machine for each test, so exit procedures, the keyboard, the clock and tones
// start empty.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override { pc::testing::boot_virtual(); }
};

// Shared with the captureless lambdas passed to add_exit_proc, which cannot capture; each test
// clears it first.
std::vector<int> order;

TEST_F(Machine, HaltRunsExitProceduresInReverseOrder) {
  order.clear();
  add_exit_proc([] { order.push_back(1); });
  add_exit_proc([] { order.push_back(2); });
  add_exit_proc([] { order.push_back(3); });
  // Under the virtual machine, Halt throws testing::Halted carrying the code instead of ending the
  // process.
  try {
    Halt(7);
    FAIL() << "Halt returned";
  } catch (const pc::testing::Halted& h) {
    EXPECT_EQ(h.code, 7);
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST_F(Machine, AnExitProcedureThatHaltsGoesOnWithTheRest) {
  order.clear();
  add_exit_proc([] { order.push_back(1); });
  add_exit_proc([] {
    order.push_back(2);
    // This Halt inside an exit procedure replaces the exit code with 9, and the remaining
    // procedure 1 still runs.
    Halt(9);
  });
  add_exit_proc([] { order.push_back(3); });
  int code = -1;
  try {
    Halt(1);
  } catch (const pc::testing::Halted& h) {
    code = h.code;
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(code, 9);
}

TEST_F(Machine, MissingFileWithoutErrorHandlingIsRuntimeError2) {
  TextFile f("no such file.cfg");
  try {
    // check() turns DOS error 2 into a runtime error, which prints "Runtime error 2" and halts
    // with code 2.
    check(f.reset());
    FAIL() << "no runtime error";
  } catch (const pc::testing::Halted& h) {
    EXPECT_EQ(h.code, 2);
  }
  EXPECT_NE(pc::testing::console_output().find("Runtime error 2\r\n"), std::string::npos);
}

TEST_F(Machine, KeysWithExtendedKeysAsZeroThenScanCode) {
  EXPECT_FALSE(keypressed());
  pc::testing::type("a");
  pc::testing::type_scan(0x48);
  pc::testing::type("\r");
  EXPECT_TRUE(keypressed());
  EXPECT_EQ(readkey(), 'a');
  // An extended key takes two readkey calls: 0 first, then the scan code 0x48.
  EXPECT_EQ(readkey(), 0);
  EXPECT_TRUE(keypressed());  // the scan code is still to come
  EXPECT_EQ(readkey(), 0x48);
  EXPECT_EQ(readkey(), '\r');
  EXPECT_FALSE(keypressed());
}

TEST_F(Machine, ReadkeyWaitsOnTheVirtualClock) {
  // readkey advances the virtual clock to the key's arrival at 2000 ms; with nothing else queued,
  // the next call throws Stalled instead of blocking.
  pc::testing::type_at(2000, "x");
  EXPECT_EQ(readkey(), 'x');
  EXPECT_GE(milliseconds(), 2000u);
  EXPECT_LT(milliseconds(), 2000u + 55);
  EXPECT_THROW(readkey(), pc::testing::Stalled);
}

TEST_F(Machine, AnIdleLoopWithoutEndStallsInsteadOfHanging) {
  pc::testing::VirtualOptions o;
  // One virtual hour. The polling loop advances the clock through release_time_slice until the
  // limit throws Stalled, within 100 ms of it.
  o.stall_ms = 3600 * 1000;
  pc::testing::boot_virtual(o);
  EXPECT_THROW(
      for (;;) {
        if (keypressed()) readkey();
        release_time_slice();
      },
      pc::testing::Stalled);
  EXPECT_GE(milliseconds(), 3600u * 1000);
  EXPECT_LT(milliseconds(), 3600u * 1000 + 100);
}

TEST_F(Machine, ReadLineEditsWithBackspace) {
  // The backspace erases the x, so the echoed row reads "abc " with the x's cell blanked; the CR
  // moves the cursor to row 2.
  pc::testing::type("abx\bc\r");
  EXPECT_EQ(read_line(), "abc");
  EXPECT_EQ(pc::testing::screen_row(1).substr(0, 4), "abc ");
  EXPECT_EQ(wherey(), 2);
}

TEST_F(Machine, DelayAndToneOnTheVirtualClock) {
  uint64_t start = milliseconds();
  sound(440);
  delay(2000);
  nosound();
  delay(100);
  sound(880);
  delay(50);
  nosound();
  // 2000 + 100 + 50 = 2150 virtual ms.
  EXPECT_EQ(milliseconds() - start, 2150u);
  ASSERT_EQ(pc::testing::tones().size(), 2u);
  EXPECT_EQ(pc::testing::tones()[0].hz, 440u);
  EXPECT_EQ(pc::testing::tones()[0].off_ms - pc::testing::tones()[0].on_ms, 2000u);
  EXPECT_EQ(pc::testing::tones()[1].on_ms - start, 2100u);
}

TEST_F(Machine, TimeOfDayFollowsTheClockAndWrapsAtMidnight) {
  pc::testing::VirtualOptions o;
  o.hour = 23;
  o.minute = 59;
  o.second = 58;
  pc::testing::boot_virtual(o);
  EXPECT_EQ(time_of_day().second, 58);
  // 23:59:58 plus 1.5 s is 23:59:59.50; another second crosses midnight to 00:00:00.50.
  pc::testing::advance(1500);
  EXPECT_EQ(time_of_day().second, 59);
  EXPECT_EQ(time_of_day().hundredths, 50);
  pc::testing::advance(1000);
  TimeOfDay t = time_of_day();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
}

TEST_F(Machine, AnIdleMachineSleepsToTheNextSecondOrAnEarlierWakeOrKey) {
  // The clock starts at 0, so at 250 ms an idle slice sleeps to 1000. A wake at 2300 comes before
  // 3000; a key at 3400 comes before 4000.
  pc::testing::advance(250);
  release_time_slice();
  EXPECT_EQ(milliseconds(), 1000u) << "nothing shown changes before the next second";
  release_time_slice();
  EXPECT_EQ(milliseconds(), 2000u);
  wake_by(2300);
  release_time_slice();
  EXPECT_EQ(milliseconds(), 2300u) << "a time the program asked for";
  release_time_slice();
  EXPECT_EQ(milliseconds(), 3000u) << "a wake-up time counts once";
  pc::testing::type_at(3400, "k");
  release_time_slice();
  EXPECT_EQ(milliseconds(), 3400u) << "a key arriving ends the wait";
  EXPECT_TRUE(keypressed());
}

// Stores the last byte written and counts reads; each write also writes port 0x80, so that a
// device using the bus during its own access is exercised.
struct Latch : PortDevice {
  uint8_t value = 0;
  int reads = 0;
  uint8_t read_port(uint16_t) override {
    ++reads;
    return value;
  }
  void write_port(uint16_t, uint8_t v) override {
    value = v;
    outb(0x80, v);  // a device that touches the bus itself
  }
};

TEST_F(Machine, PortsAndHooksAtEveryMachinePoint) {
  Latch latch;
  // Maps 0x300 and 0x301 to the latch; 0x302 stays unmapped and reads 0xFF.
  map_ports(0x300, 2, &latch);
  int hooks = 0, depth = 0, deepest = 0;
  // depth tracks nesting: the inb inside the hook must not run the hook again, so deepest must
  // stay 1.
  int id = pc::testing::add_machine_point_hook([&] {
    ++hooks;
    deepest = std::max(deepest, ++depth);
    inb(0x300);  // a hook's own port access must not run the hooks again
    --depth;
  });
  outb(0x301, 0x5A);
  EXPECT_EQ(inb(0x300), 0x5A);
  EXPECT_EQ(inb(0x302), 0xFF);  // nothing there
  int before = hooks;
  cli();
  EXPECT_FALSE(interrupts_enabled());
  sti();
  EXPECT_TRUE(interrupts_enabled());
  keypressed();
  delay(1);
  release_time_slice();
  // The five calls since before must together reach at least four hook runs.
  EXPECT_GE(hooks - before, 4);
  EXPECT_EQ(deepest, 1);
  pc::testing::remove_machine_point_hook(id);
  before = hooks;
  inb(0x300);
  EXPECT_EQ(hooks, before);
  unmap_ports(0x300, 2);
  EXPECT_EQ(inb(0x300), 0xFF);
}

TEST_F(Machine, StiDeliversAPendingInterruptAtOnce) {
  static int delivered = 0;
  delivered = 0;
  // Vector 0x0C is IRQ 4 on the standard master 8259, whose base vector is 8. The handler lowers
  // the line and sends the end-of-interrupt byte 0x20 to port 0x20.
  set_vector(0x0C, [] {
    ++delivered;
    set_irq_line(4, false);
    outb(0x20, 0x20);  // end of interrupt
  });
  // Port 0x21 is the master PIC's mask register; clearing bit 4 (0x10) unmasks IRQ 4.
  outb(0x21, uint8_t(inb(0x21) & ~0x10));  // IRQ 4 unmasked
  cli();
  set_irq_line(4, true);
  // A hundred port reads give the machine many points at which it could deliver the interrupt,
  // none of which may do so while the flag is clear.
  for (int i = 0; i < 100; ++i) inb(0x3F8);
  EXPECT_EQ(delivered, 0) << "delivered with the flag clear";
  sti();
  EXPECT_EQ(delivered, 1);
}

TEST_F(Machine, SerialServiceCanBeInstalledAndRemoved) {
  Registers r;
  r.ax = 0x0400;
  Intr(0x14, r);
  // With no serial service installed, INT 14h leaves the registers as they were.
  EXPECT_EQ(r.ax, 0x0400);  // no serial service by default
  set_serial_service([](Registers& regs) { regs.ax = 0x1954; });
  Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x1954);
  set_serial_service(nullptr);
  r.ax = 0x0400;
  Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x0400);
}

TEST_F(Machine, ArgumentsAndEnvironment) {
  pc::testing::VirtualOptions o;
  o.args = {"/L", "/N3"};
  pc::testing::boot_virtual(o);
  EXPECT_EQ(param_count(), 2);
  EXPECT_EQ(param_str(1), "/L");
  EXPECT_EQ(param_str(2), "/N3");
  EXPECT_EQ(param_str(3), "");
  pc::testing::unset_env("COMSPEC");
  // An unset COMSPEC reads as the default C:\COMMAND.COM.
  EXPECT_EQ(get_env("COMSPEC"), "C:\\COMMAND.COM");
  pc::testing::set_env("COMSPEC", "/opt/cmd");
  EXPECT_EQ(get_env("COMSPEC"), "/opt/cmd");
  EXPECT_EQ(get_env("REELGATE_SURELY_UNSET_NAME"), "");
}

TEST_F(Machine, ExecHandlerSeesTheProgramAndTail) {
  std::string seen;
  // The handler takes the place of running anything: its return value becomes exit_code(), while
  // exec itself returns 0.
  pc::testing::set_exec_handler([&](std::string_view program, std::string_view tail) {
    seen = std::string(program) + "|" + std::string(tail);
    return 3;
  });
  EXPECT_EQ(exec("C:\\COMMAND.COM", "/C Tape RESTORE x > TAPETEMP."), 0);
  EXPECT_EQ(exit_code(), 3);
  EXPECT_EQ(seen, "C:\\COMMAND.COM|/C Tape RESTORE x > TAPETEMP.");
}

}  // namespace
