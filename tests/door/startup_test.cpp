// Door start-up from the control file, the command line and the drop file
// in the current directory, and the exit procedure on every way out.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/hwansi.h"
#include "door/caller.h"
#include "door/hotkeys.h"
#include "door/input.h"
#include "door/output.h"
#include "door/soutput.h"
#include "door/startup.h"
#include "door/status.h"
#include "handoff/hwovr.h"
#include "handoff/hwovr2.h"
#include "output_line.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "serial/comio.h"
#include "util/hwutil.h"

using namespace hingewrk;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
  const char* source = std::getenv("REELGATE_SOURCE");
  fs::path path = fs::path(source ? source : ".") / "tests/door/fixtures/startup" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << path;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class StartupTest : public doorio::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "reelgate-startup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    home_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
    DoorTest::TearDown();
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // A fresh machine with the program's arguments, every unit started as a
  // program starts them, then the door's start-up on "HINGEWRK.CTL".
  void boot(std::vector<std::string> args) {
    pc::testing::VirtualOptions options;
    options.args = std::move(args);
    options.hour = 13;
    options.minute = 45;
    options.second = 10;
    pc::testing::boot_virtual(options);
    hwansi::startup();
    hwutil::startup();
    comio::startup();
    hwovr2::startup();
    hwovr::startup();
    RESET_CALLER_RECORD();
    output_startup();
    input_startup();
    status_startup();
    soutput_startup();
    doorio::caller_received();
    doorio::local_written();
  }
  std::optional<int> run(const std::function<void()>& way) {
    try {
      way();
    } catch (const pc::testing::Halted& halted) {
      return halted.code;
    }
    return std::nullopt;
  }
  std::optional<int> start(const std::string& control, std::vector<std::string> args,
                           const std::string& keys = "") {
    write("HINGEWRK.CTL", control);
    boot(std::move(args));
    pc::testing::type(keys);
    return run([] { INITHINGEWORKS("HINGEWRK.CTL"); });
  }

  fs::path dir_, home_;
};

TEST_F(StartupTest, ALocalLogonLeavesTheDoorReadyAndSendsNothing) {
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
  EXPECT_EQ(ALTKEYS['C' - 'A'], &FORCED_CHAT);

  // The logon, the information screen, then the credit lines.
  std::string local = doorio::local_written();
  std::size_t logon = local.find("Sysop Fast Logon");
  std::size_t info = local.find("Current System Information");
  std::size_t credits = local.find("\r\n" + std::string(CREDIT_LINE_1) + "\r\n" +
                                   std::string(CREDIT_LINE_2) + "\r\n\r\n");
  ASSERT_NE(credits, std::string::npos) << local;
  EXPECT_LT(logon, info);
  EXPECT_LT(info, credits);
  EXPECT_EQ(doorio::caller_received(), "") << "a local caller has no line";

  // The status line takes the last row, below the window.
  DISPLAY_STATUS();
  EXPECT_TRUE(pc::testing::screen_row(25).starts_with("ORRIN VALE")) << pc::testing::screen_row(25);
  EXPECT_EQ(pc::window_bottom(), 24);
}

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
    fs::remove(dir_ / c.drop_name);
  }
}

TEST_F(StartupTest, TallModeGivesFiftyRowsUntilTheExit) {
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

TEST_F(StartupTest, AHelpRequestShowsTheHotKeysAndEndsWithZero) {
  for (std::string argument : {"?", "/?", "--help"}) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(start("", {argument}, "x"), 0);
    std::string local = doorio::local_written();
    EXPECT_NE(local.find("Hingeworks Hot-Key Help Info"), std::string::npos) << local;
    EXPECT_NE(local.find("ALT-I:  System Info"), std::string::npos) << local;
    EXPECT_EQ(local.find("Local Logon"), std::string::npos) << "the drop-file stage ran";
    EXPECT_EQ(doorio::caller_received(), "");
    EXPECT_FALSE(pc::keypressed()) << "the help did not wait for its key";
  }
  // Only as the first argument.
  EXPECT_EQ(start("", {"/S", "?"}), std::nullopt);
  EXPECT_EQ(doorio::local_written().find("Hot-Key Help"), std::string::npos);
}

struct WayOut {
  const char* name;
  std::string control;  // with "/S" on the command line unless it names a BBS
  std::function<void()> after_start;  // empty: the start-up itself ends
  int code;
};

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

}  // namespace
