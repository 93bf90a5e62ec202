// Lines over shared descriptors: the flags of every descriptor the BBS
// hands over are as they were once the line is released, and a device
// that refuses raw mode is reported and asked again later.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/line.h"
#include "host_test.h"

namespace {

// Standard input and output replaced for the length of a test.
class StdioSwap {
 public:
  StdioSwap(int in, int out) : saved_in_(dup(0)), saved_out_(dup(1)) {
    dup2(in, 0);
    dup2(out, 1);
  }
  ~StdioSwap() { put_back(); }
  void put_back() {
    if (saved_in_ < 0) return;
    dup2(saved_in_, 0);
    dup2(saved_out_, 1);
    close(saved_in_);
    close(saved_out_);
    saved_in_ = saved_out_ = -1;
  }

 private:
  int saved_in_, saved_out_;
};

TEST(SharedDescriptors, FlagsAreAsBeforeOnceTheLineIsReleased) {
  struct Case {
    const char* name;
    int in;
  };
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // An eventfd cannot be reopened through /proc, as nothing can be on a
  // system without /proc: the line then switches the shared descriptors.
  int event = eventfd(0, 0);
  const Case cases[] = {{"without /proc", event}, {"socket in, pipe out", sockets[0]}};
  for (const Case& c : cases) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int in_flags = 0, out_flags = 0, out_flags_open = 0, in_after = 0, out_after = 0;
    {
      StdioSwap swap(c.in, out[1]);
      in_flags = fcntl(0, F_GETFL);
      out_flags = fcntl(1, F_GETFL);
      std::shared_ptr<host::Line> line = host::open_line("stdio");
      out_flags_open = fcntl(1, F_GETFL);
      line->release();
      in_after = fcntl(0, F_GETFL);
      out_after = fcntl(1, F_GETFL);
    }
    EXPECT_TRUE(out_flags_open & O_NONBLOCK) << c.name << ": the line never waits on output";
    EXPECT_EQ(in_after, in_flags) << c.name;
    EXPECT_EQ(out_after, out_flags) << c.name;
    close(out[0]);
    close(out[1]);
  }
  close(event);
  close(sockets[0]);
  close(sockets[1]);
}

TEST(RefusedRawMode, IsReportedAndAskedForAgain) {
  host_test::Pty pty;
  struct stat st {};
  fstat(pty.slave, &st);
  host_test::CaughtStderr caught;
  host_test::failing_device = st.st_rdev;
  std::shared_ptr<host::Line> line = host::open_line(pty.name());
  host_test::failing_device = 0;
  std::string report = caught.take();
  EXPECT_NE(report.find("the caller's line could not be switched to raw mode"), std::string::npos) << report;
  EXPECT_TRUE(pty.settings().c_lflag & ICANON) << "the device kept its settings";

  // The door sets the format it opened with: the line must not take its
  // own earlier wish for what the device has, and asks again.
  line->set_format({0, 8, 'N', 1});
  termios now = pty.settings();
  EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(now.c_oflag & OPOST);
  line->release();
}

}  // namespace
