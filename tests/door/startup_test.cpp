// Door start-up from the control file, the command line and the drop file
// in the current directory, and the exit procedure on every way out.
#include <algorithm>
#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "pc/video.h"
#include "startup_machine.h"

using namespace hingewrk;
using namespace startup_test;

namespace {

// The credit lines as both sides receive them: a CR LF, each line followed by CR LF, then one more
// CR LF.
const std::string CREDITS =
    "\r\n" + std::string(CREDIT_LINE_1) + "\r\n" + std::string(CREDIT_LINE_2) + "\r\n\r\n";
const std::string FOSSIL_WARNING =
    "\r\nFossil was not initialized properly! You should change to INTERNAL\r\n"
    "communications routines.\r\n";

using StartupTest = DoorStart;

TEST_F(StartupTest, ALocalLogonLeavesTheDoorReady) {
  // Starting with "/S" and an empty control file returns without halting, leaving a 24-row window
  // above the status row, colour 7 on 0 (attribute 0x07) and the start time 13:45:10 from boot.
  ASSERT_EQ(start("", {"/S"}), std::nullopt);

  EXPECT_EQ(NUMLINES, 25);
  EXPECT_EQ(pc::window_top(), 1);
  EXPECT_EQ(pc::window_bottom(), 24);
  EXPECT_EQ(pc::window_left(), 1);
  EXPECT_EQ(pc::window_right(), 80);
  EXPECT_EQ(DEFAULT_FORE, 7);
  EXPECT_EQ(DEFAULT_BACK, 0);
  EXPECT_EQ(TCOLOR, 7);
  EXPECT_EQ(BCOLOR, 0);
  EXPECT_EQ(pc::text_attr(), 0x07);
  EXPECT_TRUE(MORECHK);
  EXPECT_TRUE(FIRSTTIME);
  EXPECT_EQ(ST_HR, 13);
  EXPECT_EQ(ST_MN, 45);
  EXPECT_EQ(ST_SC, 10);
  // ALTKEYS is indexed by letter minus 'A', so the Alt-C slot is index 2.
  EXPECT_EQ(ALTKEYS['C' - 'A'], &FORCED_CHAT);

  // The logon, the information screen, then the credit lines.
  std::string local = local_written();
  std::size_t logon = local.find("Sysop Fast Logon");
  std::size_t info = local.find("Current System Information");
  std::size_t credits = local.find(CREDITS);
  ASSERT_NE(credits, std::string::npos) << local;
  // The console shows the logon, then the information screen, then the credits, in that order.
  EXPECT_LT(logon, info);
  EXPECT_LT(info, credits);

  // The status line takes the last row, below the window.
  DISPLAY_STATUS();
  // The status row starts with the user's name and sits on row 25, outside the window.
  EXPECT_TRUE(pc::testing::screen_row(25).starts_with("ORRIN VALE")) << pc::testing::screen_row(25);
  EXPECT_EQ(pc::window_bottom(), 24);
}

// The spy counts every access to the four UART bases, eight ports each, and record_fossil_calls
// counts every INT 14h request; a local start-up and exit must cause none. Opening a line
// afterwards shows that both watchers do see traffic.
TEST_F(StartupTest, ALocalCallerMeetsNoSerialOperationAtAll) {
  // Every UART register and the FOSSIL interrupt, watched.
  struct Spy : pc::PortDevice {
    int accesses = 0;
    uint8_t read_port(uint16_t) override { return ++accesses, 0xFF; }
    void write_port(uint16_t, uint8_t) override { ++accesses; }
  } spy;
  write("HINGEWRK.CTL", "");
  boot({"/S"});
  for (uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) pc::map_ports(base, 8, &spy);
  record_fossil_calls();
  ASSERT_EQ(init(), std::nullopt);
  EXPECT_TRUE(LOCAL);
  SWRITELN("after start-up");
  // Halt(1) runs the exit procedure, which must also leave the serial hardware alone.
  EXPECT_EQ(run([] { pc::Halt(1); }), 1);
  EXPECT_EQ(spy.accesses, 0);
  EXPECT_EQ(fossil_calls_.size(), 0u);
  EXPECT_EQ(local_written().find("Fossil was not"), std::string::npos);

  // The spies do see a line being opened.
  comio::ASYNCSELECTFOSSIL();
  comio::ASYNCSELECTPORT(1);
  comio::ASYNCSELECTINTERNAL();
  comio::ASYNCSELECTPORT(1);
  EXPECT_GT(spy.accesses, 0);
  EXPECT_GT(fossil_calls_.size(), 0u);
  comio::ASYNCCLOSEUP();
  for (uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) pc::unmap_ports(base, 8);
}

// A remote caller with colour gets default white on black (0;37 and 40) before the credits;
// without colour only the credits. The 2400 rate comes from DOOR.SYS, and DTR is raised.
TEST_F(StartupTest, ACallerReceivesTheColoursThenTheCreditLines) {
  struct Case {
    const char* name;
    std::string control;
    Line line;
    bool colour;
    std::string received;
  };
  const std::vector<Case> cases = {
      {"FOSSIL, colour", "BBSTYPE DOORSYS\r\n", Line::FOSSIL, true, "\x1b[0;37m\x1b[40m" + CREDITS},
      {"UART, colour", "BBSTYPE DOORSYS\r\nINTERNAL\r\n", Line::UART, true, "\x1b[0;37m\x1b[40m" + CREDITS},
      {"FOSSIL, no colour", "BBSTYPE DOORSYS\r\n", Line::FOSSIL, false, CREDITS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("DOOR.SYS", remote_doorsys(c.colour));
    ASSERT_EQ(start(c.control, {}, c.line), std::nullopt);
    EXPECT_FALSE(LOCAL);
    EXPECT_EQ(COLOR_CHG, c.colour);
    EXPECT_TRUE(comio::INITOK);
    EXPECT_EQ(hex(caller_received()), hex(c.received));
    EXPECT_EQ(caller_->format().baud, 2400u);
    EXPECT_TRUE(caller_->dtr());
    std::string local = local_written();
    EXPECT_NE(local.find("Current System Information"), std::string::npos);
    EXPECT_EQ(local.find("Fossil was not"), std::string::npos);
    EXPECT_NE(local.find(CREDITS), std::string::npos) << "both sides get the credit lines";
    EXPECT_EQ(USER_FIRST_NAME.str(), "MARY");
    // Each case halts so that the exit runs before the next boot.
    EXPECT_EQ(run([] { pc::Halt(1); }), 1);
  }
}

// The same start-up is timed with and without a driver; the difference of exactly 1000 ms is the
// pause after the warning, and the I/O type stays FOSSIL.
TEST_F(StartupTest, NoFossilDriverGivesAWarningAndASecondsPause) {
  write("DOOR.SYS", remote_doorsys());
  auto start_up_time = [this](Line line) {
    write("HINGEWRK.CTL", "BBSTYPE DOORSYS\r\n");
    boot({}, line);
    uint64_t before = pc::milliseconds();
    EXPECT_EQ(init(), std::nullopt);
    return pc::milliseconds() - before;
  };
  uint64_t with_driver = start_up_time(Line::FOSSIL);
  EXPECT_EQ(local_written().find("Fossil was not"), std::string::npos);

  uint64_t without = start_up_time(Line::NONE);
  EXPECT_FALSE(comio::INITOK);
  std::string local = local_written();
  std::size_t warning = local.find(FOSSIL_WARNING);
  ASSERT_NE(warning, std::string::npos) << local;
  EXPECT_LT(local.find("Current System Information"), warning);
  EXPECT_LT(warning, local.find(CREDITS)) << "start-up goes on after the warning";
  EXPECT_EQ(without - with_driver, 1000u);
  EXPECT_EQ(comio::ASYNCIOTYPE, comio::FOSSIL);
}

// Names from the drop file are checked in upper case. "COM0:" at the start of DOOR.SYS makes the
// caller local. "/N" alone leaves the node at 1, while "/N7" sets it to 7.
TEST_F(StartupTest, NamesAreUpperCaseAndTheNodeIsAtLeastOne) {
  std::string local_doorsys = fixture("DOOR.SYS");
  local_doorsys.replace(0, 5, "COM0:");
  struct Case {
    const char* name;
    std::string control, drop_name, drop;
    std::vector<std::string> args;
    std::string first, last;
    int node;
  };
  const std::vector<Case> cases = {
      {"lower-case names", "BBSTYPE RBBS\r\n", "DORINFO1.DEF", fixture("DORINFO1.DEF"), {}, "JOHN", "SMITH", 1},
      {"/N without a number", "BBSTYPE DOORSYS\r\n", "DOOR.SYS", local_doorsys, {"/N"}, "MARY", "ANNJONES", 1},
      {"/N with a number", "BBSTYPE DOORSYS\r\n", "DOOR.SYS", local_doorsys, {"/N7"}, "MARY", "ANNJONES", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.drop_name, c.drop);
    ASSERT_EQ(start(c.control, c.args), std::nullopt);
    EXPECT_TRUE(LOCAL);
    EXPECT_EQ(USER_FIRST_NAME.str(), c.first);
    EXPECT_EQ(USER_LAST_NAME.str(), c.last);
    EXPECT_EQ(NODE_NUM, c.node);
    PROGNAME = "Door";
    DISPLAY_STATUS();
    std::string status = pc::testing::screen_row(25);
    EXPECT_TRUE(status.starts_with(c.first + " " + c.last)) << status;
    EXPECT_NE(status.find("Door - Node " + std::to_string(c.node)), std::string::npos) << status;
    // Removed so that the next case does not find this drop file.
    fs::remove(dir_ / c.drop_name);
  }
}

TEST_F(StartupTest, TallModeGivesFiftyRowsUntilTheExit) {
  // 43LINE switches to CO80 with the 8x8 font and 50 rows: window rows 1 to 49, status on row 50.
  // The exit puts back plain CO80 with 25 rows.
  ASSERT_EQ(start("43LINE\r\n", {"/S"}), std::nullopt);
  EXPECT_EQ(pc::text_mode(), pc::CO80 + pc::FONT8X8);
  EXPECT_EQ(pc::screen_rows(), 50);
  EXPECT_EQ(NUMLINES, 50);
  EXPECT_EQ(pc::window_bottom(), 49);
  DISPLAY_STATUS();
  EXPECT_TRUE(pc::testing::screen_row(50).starts_with("ORRIN VALE"));

  EXPECT_EQ(run([] { pc::Halt(1); }), 1);
  EXPECT_EQ(pc::text_mode(), pc::CO80);
  EXPECT_EQ(pc::screen_rows(), 25);
}

// "?" or "/?" as the first argument shows the hot-key help and returns 0 before the drop file is
// read. No FOSSIL request is made, nothing goes to the caller, and the typed 'x' stays unread.
TEST_F(StartupTest, AHelpRequestShowsTheHotKeysAndEndsWithZero) {
  write("DOOR.SYS", remote_doorsys());
  for (std::string argument : {"?", "/?"}) {
    SCOPED_TRACE(argument);
    write("HINGEWRK.CTL", "BBSTYPE DOORSYS\r\n");
    boot({argument}, Line::FOSSIL);
    record_fossil_calls();
    pc::testing::type("x");
    EXPECT_EQ(init(), 0);
    std::string local = local_written();
    EXPECT_NE(local.find("Hingeworks Hot-Key Help Info"), std::string::npos) << local;
    EXPECT_NE(local.find("ALT-I:  System Info"), std::string::npos) << local;
    EXPECT_EQ(local.find("Opening \"DOOR.SYS\""), std::string::npos) << "the drop-file stage ran";
    EXPECT_EQ(local.find("De-initializing"), std::string::npos) << "no line was open";
    EXPECT_EQ(fossil_calls_.size(), 0u) << "the help went to the line";
    EXPECT_EQ(caller_received(), "");
    EXPECT_FALSE(pc::keypressed()) << "the help did not wait for its key";
  }
  // Only as the first argument.
  EXPECT_EQ(start("", {"/S", "?"}), std::nullopt);
  EXPECT_EQ(local_written().find("Hot-Key Help"), std::string::npos);
}

// One way for the program to end: the control file, what runs after start-up, and the exit code
// expected.
struct WayOut {
  const char* name;
  std::string control;  // with "/S" on the command line unless it names a BBS
  std::function<void()> after_start;  // empty: the start-up itself ends
  int code;
};

// The cursor is hidden before and after start-up, yet each way out must leave CO80, 25 rows and a
// visible cursor. A zero time limit with STATLINE set halts the key wait with 0; runtime_error
// passes its number on as the code; a missing drop file or a bad control value ends the start-up
// itself with 0.
TEST_F(StartupTest, EveryWayOutPutsTheConsoleBack) {
  const std::vector<WayOut> ways = {
      {"the program's own end", "43LINE\r\n", [] { pc::Halt(1); }, 1},
      {"the time used up while waiting", "43LINE\r\n",
       [] {
         STATLINE = true;
         BBS_TIME_LEFT = 0;
         char ch = 0;
         SREAD_CHAR(ch);
       },
       0},
      {"a file error", "43LINE\r\n", [] { pc::runtime_error(101); }, 101},
      {"a drop file that is missing", "43LINE\r\nBBSTYPE DOORSYS\r\n", nullptr, 0},
      {"a bad control-file value", "STATUS maybe\r\n", nullptr, 0},
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    write("HINGEWRK.CTL", way.control);
    // "/S" is passed only when the control file names no BBS type; otherwise the drop file is
    // read.
    boot(way.control.find("BBSTYPE") == std::string::npos ? std::vector<std::string>{"/S"}
                                                           : std::vector<std::string>{});
    hwutil::CURSOROFF();
    std::optional<int> code = run([&] {
      INITHINGEWORKS("HINGEWRK.CTL");
      hwutil::CURSOROFF();
      if (way.after_start)
        way.after_start();
      else
        ADD_FAILURE() << "start-up went on";
    });
    EXPECT_EQ(code, way.code);
    EXPECT_EQ(pc::text_mode(), pc::CO80);
    EXPECT_EQ(pc::screen_rows(), 25);
    EXPECT_FALSE(pc::cursor_shape().hidden);
  }
}

TEST_F(StartupTest, EveryWayOutLetsTheCallersLineGoOnceWithDtrUp) {
  const std::vector<WayOut> ways = {
      {"the program's own end", "", [] { pc::Halt(1); }, 1},
      {"the time used up while waiting", "",
       [] {
         STATLINE = true;
         BBS_TIME_LEFT = 0;
         char ch = 0;
         SREAD_CHAR(ch);
       },
       0},
      {"a file error", "", [] { pc::runtime_error(103); }, 103},
      {"start-up run twice, one exit", "",
       [] {
         INITHINGEWORKS("HINGEWRK.CTL");
         pc::Halt(1);
       },
       1},
  };
  write("DOOR.SYS", remote_doorsys());
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    write("HINGEWRK.CTL", "BBSTYPE DOORSYS\r\n" + way.control);
    boot({}, Line::FOSSIL);
    record_fossil_calls();
    ASSERT_EQ(init(), std::nullopt);
    SWRITE("last words");
    // Clearing here keeps only the requests made on the way out; the last two must be 08h then
    // 05h.
    fossil_calls_.clear();
    EXPECT_EQ(run(way.after_start), way.code);

    std::string local = local_written();
    std::size_t first = local.find("De-initializing fossil.\r\n");
    EXPECT_NE(first, std::string::npos) << local;
    // The message appears once, even when INITHINGEWORKS has run twice.
    EXPECT_EQ(local.find("De-initializing fossil.", first + 1), std::string::npos) << "more than once";
    // Output handed on (08h), then the port let go (05h), DTR still up.
    ASSERT_GE(fossil_calls_.size(), 2u);
    EXPECT_EQ(fossil_calls_[fossil_calls_.size() - 2], 0x08);
    EXPECT_EQ(fossil_calls_.back(), 0x05);
    EXPECT_NE(caller_received().find("last words"), std::string::npos);
    EXPECT_TRUE(caller_->dtr());
  }
}

// Interrupt vector 0x0C is replaced while the UART driver runs and must be the original again
// after Halt.
TEST_F(StartupTest, TheUartDriverGivesItsInterruptBackOnTheWayOut) {
  write("DOOR.SYS", remote_doorsys());
  write("HINGEWRK.CTL", "BBSTYPE DOORSYS\r\nINTERNAL\r\n");
  boot({}, Line::UART);
  pc::InterruptHandler before = pc::get_vector(0x0C);  // IRQ 4, COM1
  ASSERT_EQ(init(), std::nullopt);
  EXPECT_NE(pc::get_vector(0x0C), before);
  SWRITE("last words");
  EXPECT_EQ(run([] { pc::Halt(1); }), 1);
  EXPECT_EQ(pc::get_vector(0x0C), before);
  EXPECT_NE(local_written().find("De-initializing fossil.\r\n"), std::string::npos);
  EXPECT_NE(caller_received().find("last words"), std::string::npos);
  EXPECT_TRUE(caller_->dtr());
}

// With the output held and the carrier gone, waiting for the queue to drain would never end. The
// machine-time hook throws Stuck after 60 seconds, which EXPECT_NO_THROW would catch and report.
// The exit must end with 03h, 09h, 05h and make no 08h request at all.
TEST_F(StartupTest, AfterTheCarrierIsGoneTheExitDoesNotWaitForOutput) {
  const std::vector<WayOut> ways = {
      {"an end after the carrier dropped", "", [] { pc::Halt(0); }, 0},
      {"the key wait finding the carrier gone", "",
       [] {
         char ch = 0;
         SREAD_CHAR(ch);
       },
       0},
  };
  write("DOOR.SYS", remote_doorsys());
  write("HINGEWRK.CTL", "BBSTYPE DOORSYS\r\n");
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    boot({}, Line::FOSSIL);
    record_fossil_calls();
    ASSERT_EQ(init(), std::nullopt);
    // The modem lost the carrier and its flow control stops the output:
    // nothing queued will ever drain.
    caller_->hold_output(true);
    SWRITE("queued for nobody");
    caller_->set_carrier(false);
    fossil_calls_.clear();
    struct Stuck {};
    const uint64_t give_up = pc::milliseconds() + 60'000;
    int watchdog = pc::testing::add_machine_point_hook([give_up] {
      if (pc::milliseconds() > give_up) throw Stuck{};
    });
    std::optional<int> code;
    EXPECT_NO_THROW(code = run(way.after_start));
    pc::testing::remove_machine_point_hook(watchdog);
    EXPECT_EQ(code, way.code);
    // Thrown away (09h) instead of flushed, then the port let go.
    ASSERT_GE(fossil_calls_.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(fossil_calls_.end() - 3, fossil_calls_.end()),
              (std::vector<uint8_t>{0x03, 0x09, 0x05}));
    EXPECT_EQ(std::count(fossil_calls_.begin(), fossil_calls_.end(), 0x08), 0);
    EXPECT_NE(local_written().find("De-initializing fossil."), std::string::npos);
  }
}

}  // namespace

namespace {

// One start-up that must fail: its inputs, whether a console exists, and the text expected in the
// sysop-log line.
struct FailedStart {
  const char* what;
  std::string control;
  std::vector<std::string> args;
  std::string drop_file;  // DOOR.SYS, when not empty
  bool keyboard;
  const char* logged;  // what the sysop-log line says
  Line line = Line::FOSSIL;
};

}  // namespace

// Each start-up failure ends with 0 and one sysop-log line that says why;
// with nobody at a console there is no pause and no wait for a key.
TEST_F(StartupTest, StartUpFailuresEndAtOnceAndTellTheSysopLogWhy) {
  std::string local_doorsys = remote_doorsys();
  // "COM0" in place of the port name makes the drop file describe a local caller.
  local_doorsys.replace(0, 4, "COM0");
  const std::vector<FailedStart> cases{
      {"local logon, no console", "BBSTYPE LOCAL\r\n", {"/L"}, "", false,
       "Start-up failed: A local logon needs the sysop's console"},
      {"empty control file, no console", "", {}, "", false,
       "Start-up failed: A local logon needs the sysop's console"},
      {"binary control file", std::string("\x01\xff\0\x1a", 4), {}, "", false,
       "Start-up failed: A local logon needs the sysop's console"},
      // No line handed over: the drop file alone says local.
      {"drop file reads as local", "BBSTYPE DOORSYS\r\n", {}, local_doorsys, false,
       "Start-up failed: The drop file makes the caller local", Line::NONE},
      {"drop file missing", "BBSTYPE DOORSYS\r\n", {}, "", false, "Start-up failed: "},
      {"unknown BBS type", "BBSTYPE FIDO\r\n", {}, "", true,
       "Start-up failed: Invalid parameter in the control file: BBSTYPE FIDO"},
  };
  // Each case clears DOOR.SYS first, and keyboard_ is read by boot. For the missing drop file only
  // the "Start-up failed: " prefix is checked. Without a console the whole run must stay under
  // 1000 ms of machine time.
  for (const FailedStart& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "DOOR.SYS");
    if (!c.drop_file.empty()) write("DOOR.SYS", c.drop_file);
    keyboard_ = c.keyboard;
    EXPECT_EQ(start(c.control, c.args, c.line), 0);
    const std::vector<std::string>& log = pc::testing::sysop_log_lines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
    if (!c.keyboard) {
      EXPECT_LT(pc::milliseconds(), 1000u) << "paused with nobody to read it";
    }
    EXPECT_EQ(caller_received(), "") << "the caller saw the door's own report";
  }
}

TEST_F(StartupTest, TheSysopLogNamesTheNodeOnceTheDropFileIsRead) {
  keyboard_ = false;
  write("DOOR.SYS", remote_doorsys());
  ASSERT_EQ(start("BBSTYPE DOORSYS\r\n", {}, Line::FOSSIL), std::nullopt);
  pc::sysop_log("Carrier lost\r\nsecond line");
  ASSERT_EQ(pc::testing::sysop_log_lines().size(), 1u);
  // The line gets a "node N: " prefix, and each of CR and LF becomes a space, so "\r\n" turns into
  // two spaces.
  EXPECT_EQ(pc::testing::sysop_log_lines()[0], "node " + std::to_string(NODE_NUM) + ": Carrier lost  second line");
}
