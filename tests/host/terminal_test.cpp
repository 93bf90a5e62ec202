// The sysop's terminal: raw mode taken and given back, each terminal with
// its own saved settings, a console device opened by path closed again,
// and a refused switch to raw mode reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/terminal.h"
#include "host_test.h"

namespace {

using host_test::Pty;
using host_test::same_settings;

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Terminal, AConsoleOpenedByPathIsClosedAtTheEnd) {
  Pty pty;
  termios before = pty.settings();
  host::ConsoleFds fds = host::choose_console(pty.name(), false);
  ASSERT_TRUE(fds.owned);
  ASSERT_GE(fds.in, 0);
  host::Terminal terminal;
  ASSERT_TRUE(terminal.open(fds));
  terminal.enter();
  EXPECT_TRUE(terminal.raw());
  EXPECT_FALSE(pty.settings().c_lflag & ICANON);
  terminal.restore();
  EXPECT_FALSE(is_open(fds.in)) << "the console device was left open";
  EXPECT_FALSE(terminal.active());
  EXPECT_TRUE(same_settings(pty.settings(), before));
}

TEST(Terminal, AConsoleHandedOverStaysOpen) {
  Pty pty;
  host::Terminal terminal;
  ASSERT_TRUE(terminal.open({pty.slave, pty.slave, false}));
  terminal.enter();
  terminal.restore();
  EXPECT_TRUE(is_open(pty.slave)) << "standard input/output are not ours to close";
}

TEST(Terminal, EachTerminalGoesBackToItsOwnSettings) {
  Pty first, second;
  // Different settings on each, so one put back with the other's shows.
  termios t = second.settings();
  t.c_lflag &= ~tcflag_t(ECHO);
  t.c_cc[VINTR] = 7;
  tcsetattr(second.slave, TCSANOW, &t);
  termios first_before = first.settings(), second_before = second.settings();

  host::Terminal a, b;
  ASSERT_TRUE(a.open({first.slave, first.slave, false}));
  ASSERT_TRUE(b.open({second.slave, second.slave, false}));
  a.enter();
  b.enter();
  host::Terminal::emergency_restore();
  EXPECT_TRUE(same_settings(first.settings(), first_before));
  EXPECT_TRUE(same_settings(second.settings(), second_before));

  a.enter();
  b.enter();
  a.restore();
  b.restore();
  EXPECT_TRUE(same_settings(first.settings(), first_before));
  EXPECT_TRUE(same_settings(second.settings(), second_before));
}

TEST(Terminal, ARefusedRawModeIsReportedAndNothingIsBelievedRaw) {
  Pty pty;
  termios before = pty.settings();
  host::Terminal terminal;
  ASSERT_TRUE(terminal.open({pty.slave, pty.slave, false}));
  struct stat st {};
  fstat(pty.slave, &st);
  host_test::CaughtStderr caught;
  host_test::failing_device = st.st_rdev;
  terminal.enter();
  host_test::failing_device = 0;
  std::string report = caught.take();
  EXPECT_FALSE(terminal.raw());
  EXPECT_NE(report.find("the console could not be switched to raw mode"), std::string::npos) << report;
  EXPECT_TRUE(same_settings(pty.settings(), before));
  // A later try that works takes raw mode as usual.
  terminal.enter();
  EXPECT_TRUE(terminal.raw());
  terminal.restore();
  EXPECT_TRUE(same_settings(pty.settings(), before));
}

}  // namespace
