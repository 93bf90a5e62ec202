// Lines over shared descriptors: the flags of every descriptor the BBS
// hands over are as they were once the line is released, and a device
// that refuses raw mode is reported and asked again later.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

// REELGATE_TELNET=on: a socket line speaks telnet. What the door writes
// reaches the client with 0xFF doubled, even when the queue fills; what
// the client sends reaches the door without its telnet, and the client
// gets its answer.
class TelnetLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    host::set_telnet(true);
    line_ = host::open_line("fd:" + std::to_string(fds_[0]));
    line_->flush();
    EXPECT_EQ(received(), "\xff\xfb\x01\xff\xfb\x03");  // WILL ECHO, WILL SUPPRESS-GO-AHEAD
  }
  void TearDown() override {
    host::set_telnet(false);
    line_->release();
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string received() {
    std::string got;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) got.append(buffer, std::size_t(n));
    return got;
  }
  int fds_[2];
  std::shared_ptr<host::Line> line_;
};

TEST_F(TelnetLine, ClientBytesLoseTheirTelnetAndGetAnswers) {
  const std::string sent("x\xff\xfd\x18y\xff\xffz\r\0", 10);  // DO TERMINAL-TYPE, IAC IAC, CR NUL
  ASSERT_EQ(send(fds_[1], sent.data(), sent.size(), 0), ssize_t(sent.size()));
  line_->service(true);
  uint8_t got[16];
  std::size_t n = line_->read(got, sizeof got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), n), "xy\xffz\r");
  line_->flush();
  EXPECT_EQ(received(), "\xff\xfc\x18");  // WONT TERMINAL-TYPE
}

TEST_F(TelnetLine, DoorBytesHaveIacDoubledAndNeverSplit) {
  const uint8_t some[] = {'a', 0xFF, 'b'};
  EXPECT_EQ(line_->write(some, sizeof some), sizeof some);
  line_->flush();
  EXPECT_EQ(received(), "a\xff\xff" "b");
  // A queue filled with 0xFF: what is taken goes out doubled, whole.
  std::string all(40000, '\xff');
  std::size_t taken = 0, out = 0;
  for (int round = 0; round < 8 && taken < all.size(); ++round) {
    taken += line_->write(reinterpret_cast<const uint8_t*>(all.data()) + taken, all.size() - taken);
    line_->flush();
    std::string got = received();
    EXPECT_EQ(got.find_first_not_of('\xff'), std::string::npos);
    out += got.size();
  }
  line_->flush();
  out += received().size();
  EXPECT_GT(taken, 0u);
  EXPECT_EQ(out, 2 * taken);
}

}  // namespace
