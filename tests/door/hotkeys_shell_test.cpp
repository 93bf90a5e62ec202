// Alt-D: the command interpreter with an empty tail while the caller's line
// is let go, then the line taken back and the screen restored.
#include <algorithm>
#include <string>
#include <vector>

#include "door/hotkeys.h"
#include "pc/crt.h"
#include "pc/video.h"
#include "startup_machine.h"

using namespace hingewrk;
using namespace startup_test;

namespace {

constexpr uint8_t ALT_D = 32;

struct ShellRun {
  std::string program, tail;
  std::vector<uint8_t> fossil_calls;  // made before the interpreter ran
  int runs = 0;
};

class ShellTest : public DoorStart {
 protected:
  // The interpreter's run: recorded, and it draws over the whole screen as
  // a shell would.
  void fake_interpreter() {
    pc::testing::set_exec_handler([this](std::string_view program, std::string_view tail) {
      shell_.program = program;
      shell_.tail = tail;
      shell_.fossil_calls = fossil_calls_;
      ++shell_.runs;
      uint8_t* cells = pc::memory(pc::COLOR_SEGMENT, 0);
      for (std::size_t i = 0; i < 4000; i += 2) cells[i] = '#', cells[i + 1] = 0x4F;
      pc::gotoxy(1, 1);
      if (caller_) caller_->type(typed_during_shell_);
      return 0;
    });
  }
  char read_key() {
    char ch = 0;
    SREAD_CHAR(ch);
    return ch;
  }
  void TearDown() override {
    pc::testing::set_exec_handler({});
    DoorStart::TearDown();
  }
  ShellRun shell_;
  std::string typed_during_shell_;
};

std::vector<std::string> screen_rows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(pc::testing::screen_row(r));
  return rows;
}

TEST_F(ShellTest, TheLineIsLetGoForTheShellAndTakenBackAfter) {
  write("DOOR.SYS", remote_doorsys());
  ASSERT_EQ(start("BBSTYPE DOORSYS\r\n", {}, Line::FOSSIL), std::nullopt);
  pc::testing::set_env("COMSPEC", "C:\\TOOLS\\SHELL.COM");
  fake_interpreter();
  record_fossil_calls();
  PROGNAME = "Door";
  SWRITELN("The door's screen");
  caller_received();

  pc::testing::type_scan(ALT_D);
  std::vector<std::string> before;
  uint8_t attr_before = 0;
  int x = 0, y = 0;
  // The screen as the shell is about to take it, after the announcement.
  int hook = pc::testing::add_machine_point_hook([&] {
    if (!before.empty() || !pc::testing::console_output().ends_with("please stand-by....\r\n")) return;
    before = screen_rows();
    attr_before = pc::testing::attr_at(1, 1);
    x = pc::wherex();
    y = pc::wherey();
  });
  typed_during_shell_ = "y";  // waits in the line until the door reads again
  EXPECT_EQ(read_key(), 'y');
  pc::testing::remove_machine_point_hook(hook);

  EXPECT_EQ(shell_.runs, 1);
  EXPECT_EQ(shell_.program, "C:\\TOOLS\\SHELL.COM");
  EXPECT_EQ(shell_.tail, "");
  ASSERT_FALSE(shell_.fossil_calls.empty());
  EXPECT_EQ(shell_.fossil_calls.back(), 0x05) << "the port was still held during the shell";
  // Afterwards: the port selected again (05h, 04h) without a new speed.
  std::vector<uint8_t> after(fossil_calls_.begin() + long(shell_.fossil_calls.size()), fossil_calls_.end());
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], 0x05);
  EXPECT_EQ(after[1], 0x04);
  EXPECT_EQ(std::count(after.begin(), after.end(), 0x00), 0) << "the speed was set again";
  EXPECT_TRUE(caller_->dtr());

  EXPECT_EQ(caller_received(), "\r\nSysop dropping to Dos, please stand-by....\r\n");
  // The window as it was; the key wait draws the status line below it.
  ASSERT_EQ(before.size(), 25u);
  std::vector<std::string> now = screen_rows();
  EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 24),
            std::vector<std::string>(before.begin(), before.begin() + 24));
  EXPECT_TRUE(now[24].starts_with("MARY ANNJONES")) << now[24];
  EXPECT_EQ(pc::testing::attr_at(1, 1), attr_before);
  EXPECT_EQ(pc::wherex(), x);
  EXPECT_EQ(pc::wherey(), y);

  // The line works again at once.
  SWRITE("back");
  EXPECT_EQ(caller_received(), "back");
}

TEST_F(ShellTest, ALocalLogonLeavesTheSerialLineAlone) {
  ASSERT_EQ(start("", {"/S"}), std::nullopt);
  pc::testing::unset_env("COMSPEC");
  fake_interpreter();
  record_fossil_calls();
  pc::testing::type_scan(ALT_D);
  pc::testing::type("k");
  EXPECT_EQ(read_key(), 'k');
  EXPECT_EQ(shell_.runs, 1);
  EXPECT_EQ(shell_.program, "C:\\COMMAND.COM") << "the machine's own interpreter without a COMSPEC";
  EXPECT_EQ(fossil_calls_.size(), 0u);
  for (const std::string& row : screen_rows())
    EXPECT_EQ(row.find('#'), std::string::npos) << "the screen was not restored: " << row;
}

}  // namespace
