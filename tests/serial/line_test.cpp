// Host byte lines over real descriptors: a socket pair, a pty used as the
// caller's standard input/output, a pty opened by path as a serial device.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/line.h"
#include "host/signals.h"

namespace {

// Returns all 256 byte values in order, so any byte that the line translates, drops or treats as a
// control shows up as a mismatch.
std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += char(i);
  return s;
}

// Compares the four flag words, the control characters and both speeds, the latter read through
// cfgetispeed and cfgetospeed. These are the termios fields a release must restore.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// Polls with a zero timeout, so the answer is true only when a read would not block right now.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Reads what the line has, servicing it, until `n` bytes came or it stalls.
std::string read_from(host::Line& line, std::size_t n) {
  // Calls service(true) before each read so the line can pull from the host. Any byte resets the
  // idle count; after 200 empty passes of about 1 ms, the function returns what it has rather than
  // hang.
  std::string got;
  for (int idle = 0; got.size() < n && idle < 200;) {
    line.service(true);
    uint8_t buffer[1024];
    std::size_t k = line.read(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), k);
    if (k) {
      idle = 0;
    } else {
      ++idle;
      usleep(1000);
    }
  }
  return got;
}

// Same pattern as read_from, on a bare descriptor: 200 empty polls of 10 ms end it. End of file or
// an error stops it at once.
std::string drain(int fd, std::size_t n) {
  std::string got;
  for (int idle = 0; got.size() < n && idle < 200;) {
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
      ssize_t k = ::read(fd, buffer, sizeof buffer);
      if (k <= 0) break;
      got.append(buffer, std::size_t(k));
      idle = 0;
    } else {
      ++idle;
    }
  }
  return got;
}

// write may take only part of what is offered, so it loops, flushing after each write. Up to 100
// further flushes then push out whatever the host held back.
void send_to(host::Line& line, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    done += line.write(reinterpret_cast<const uint8_t*>(bytes.data()) + done, bytes.size() - done);
    line.flush();
  }
  for (int i = 0; i < 100 && line.output_pending(); ++i) line.flush();
}

// fds[1] is given to the line as "fd:N", and fds[0] plays the caller's end of the connection.
class SocketLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    line = host::open_line("fd:" + std::to_string(fds[1]));
  }
  void TearDown() override {
    // The line is released before the descriptors close, so it lets go while its descriptor is
    // still valid.
    line->release();
    close(fds[0]);
    close(fds[1]);
  }
  int caller() const { return fds[0]; }
  int fds[2] = {-1, -1};
  std::shared_ptr<host::Line> line;
};

TEST_F(SocketLine, EveryByteValueBothWays) {
  std::string all = all_bytes();
  ASSERT_EQ(write(caller(), all.data(), all.size()), 256);
  EXPECT_EQ(read_from(*line, 256), all);
  send_to(*line, all);
  EXPECT_EQ(drain(caller(), 256), all);
  EXPECT_TRUE(line->modem_status().dcd);
}

TEST_F(SocketLine, HoldsBackWhatItCannotTakeAndLosesNothing) {
  // A non-blocking caller lets this single thread alternate writing and reading without ever
  // stalling on a full socket.
  fcntl(caller(), F_SETFL, O_NONBLOCK);
  std::string sent, got;
  // The pattern repeats every 251 bytes rather than every power of two, so a lost or repeated
  // chunk changes the content.
  for (int i = 0; i < 200000; ++i) sent += char(i * 31 % 251);
  std::size_t off = 0;
  std::size_t most_queued = 0;
  while (got.size() < sent.size()) {
    if (off < sent.size()) {
      ssize_t k = write(caller(), sent.data() + off, sent.size() - off);
      if (k > 0) off += std::size_t(k);
    }
    line->service(true);
    // The peak of the line's own input queue shows how much it took from the host. The rest must
    // stay in the socket.
    most_queued = std::max(most_queued, line->input_pending());
    uint8_t buffer[100];  // a slow reader
    std::size_t k = line->read(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), k);
    // The loop stops only when everything is written and the line stays empty even after one more
    // service.
    if (!k && off == sent.size() && !line->input_pending()) {
      line->service(true);
      if (!line->input_pending()) break;
    }
  }
  EXPECT_EQ(got, sent);
  EXPECT_LE(most_queued, 4096u) << "the rest stayed with the host";
}

// Sending 10000 bytes makes the wait descriptor readable. Service then takes 4096 of them, the
// queue's limit, and the descriptor must go quiet even though the host holds more. Reading 10
// bytes frees room and wakes it again.
TEST_F(SocketLine, WaitDescriptorWakesOnlyWhenThereIsWork) {
  int wait = line->wait_fd();
  ASSERT_GE(wait, 0);
  EXPECT_FALSE(readable(wait));
  std::string lots(10000, 'w');
  ASSERT_EQ(write(caller(), lots.data(), lots.size()), 10000);
  EXPECT_TRUE(readable(wait));
  line->service(true);
  EXPECT_EQ(line->input_pending(), 4096u);
  EXPECT_FALSE(readable(wait)) << "a full queue does not keep the machine awake";
  uint8_t buffer[10];
  line->read(buffer, sizeof buffer);
  EXPECT_TRUE(readable(wait)) << "room again, and the host has more";
}

TEST_F(SocketLine, OutputGathersUntilFlushedAndOnlyOutputTheHostHoldsBackWakesTheWait) {
  int wait = line->wait_fd();
  line->write(reinterpret_cast<const uint8_t*>("hi"), 2);
  // Output that is still gathering does not wake the wait descriptor, because the machine flushes
  // before it waits.
  EXPECT_FALSE(readable(wait)) << "output still gathering is flushed before a wait, not waited on";
  line->flush();
  EXPECT_EQ(line->output_pending(), 0u);
  EXPECT_EQ(drain(caller(), 2), "hi");

  // The caller reads nothing: what the socket cannot take stays queued, and
  // the wait wakes once the caller makes room.
  std::string lots(1 << 20, 'z');
  std::size_t queued = 0;
  // Writes 4096 bytes at a time until a flush leaves bytes pending, which means the socket buffer
  // is full. queued counts everything accepted.
  while (queued < lots.size() && !line->output_pending()) {
    queued += line->write(reinterpret_cast<const uint8_t*>(lots.data()) + queued, 4096);
    line->flush();
  }
  ASSERT_GT(line->output_pending(), 0u);
  EXPECT_FALSE(readable(wait)) << "no room yet";
  // Reading what already reached the socket (queued minus pending) frees the room that the wait
  // must notice.
  std::string got = drain(caller(), queued - line->output_pending());
  EXPECT_TRUE(readable(wait)) << "room again for what is held back";
  // Alternates a flush with a one-byte drain, for at most 100 rounds, until nothing is held back.
  // A final drain then collects the rest.
  for (int i = 0; i < 100 && line->output_pending(); ++i) {
    line->flush();
    got += drain(caller(), 1);
  }
  got += drain(caller(), queued - got.size());
  EXPECT_EQ(got.size(), queued);
  EXPECT_EQ(line->output_pending(), 0u);
  EXPECT_FALSE(readable(wait));
}

TEST_F(SocketLine, OutputNobodyFlushesLeavesAfterAMomentAtTheNextLook) {
  line->write(reinterpret_cast<const uint8_t*>("late"), 4);
  // Written bytes that nobody flushes leave at the next service once some time has passed; 5 ms is
  // enough here.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  line->service(true);
  EXPECT_EQ(line->output_pending(), 0u);
  EXPECT_EQ(drain(caller(), 4), "late");
}

TEST_F(SocketLine, HangUpComesAfterTheBytesSentBeforeIt) {
  ASSERT_EQ(write(caller(), "bye", 3), 3);
  close(fds[0]);
  fds[0] = -1;
  // The bytes written before the close must all be read before the hang-up shows.
  EXPECT_EQ(read_from(*line, 3), "bye");
  line->service(true);
  EXPECT_TRUE(line->hung_up());
  EXPECT_FALSE(line->modem_status().dcd);
  // Once the caller has gone, a large write must be accepted whole, so a driver sending to the
  // line never waits.
  std::string more(100000, 'x');
  EXPECT_EQ(line->write(reinterpret_cast<const uint8_t*>(more.data()), more.size()), more.size())
      << "output to a caller who has gone is thrown away, never waited on";
  EXPECT_EQ(line->wait_fd() >= 0 && readable(line->wait_fd()), false) << "a dead descriptor does not wake";
}

TEST_F(SocketLine, WritingToAClosedPeerIsAHangUpNotACrash) {
  close(fds[0]);
  fds[0] = -1;
  // On a socket whose peer has closed, a write raises SIGPIPE by default, which would end the test
  // process. The line must instead report a hang-up.
  send_to(*line, "anyone there?");
  line->service(true);
  EXPECT_TRUE(line->hung_up());
}

TEST_F(SocketLine, ReleaseLeavesTheConnectionUp) {
  // Records the status flags first, so the test can check that the release leaves them as they
  // were found.
  int flags = fcntl(fds[1], F_GETFL);
  send_to(*line, "last words");
  line->release();
  EXPECT_EQ(drain(caller(), 10), "last words");
  EXPECT_NE(fcntl(fds[1], F_GETFD), -1) << "the inherited descriptor is the BBS's; it stays open";
  EXPECT_EQ(fcntl(fds[1], F_GETFL), flags);
  ASSERT_EQ(write(caller(), "x", 1), 1);
  char c = 0;
  EXPECT_EQ(read(fds[1], &c, 1), 1);
}

// A BBS that keeps the caller's line open says the caller hung up by SIGHUP;
// the host's owner of signals then cuts the line, which from then on is
// hung up and shows no carrier.
void expect_a_cut_is_a_hang_up(host::Line& line) {
  // service is called here with no argument, unlike the other tests. The cut must show as a
  // hang-up only after the next service.
  line.service();
  EXPECT_FALSE(line.hung_up());
  line.cut();
  line.service();
  EXPECT_TRUE(line.hung_up());
  EXPECT_FALSE(line.modem_status().dcd);
}

TEST_F(SocketLine, ACutMeansTheCallerHasGone) { expect_a_cut_is_a_hang_up(*line); }

TEST(DeviceLine, ACutMeansTheCallerHasGone) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char name[64] = {};
  ASSERT_EQ(ttyname_r(slave, name, sizeof name), 0);
  // Opens the pty slave by its path name, the way a serial device would be opened, rather than
  // through "fd:N".
  auto line = host::open_line(name);
  expect_a_cut_is_a_hang_up(*line);
  line->release();
  close(master);
  close(slave);
}

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Saves the slave's termios and file status flags before each test, so the release can be
    // checked against them.
    tcgetattr(slave, &before);
    flags_before = fcntl(slave, F_GETFL);
  }
  void TearDown() override {
    // TearDown skips what a test never opened or already closed: line may be empty and master may
    // be -1.
    if (line) line->release();
    if (master >= 0) close(master);
    close(slave);
  }
  int master = -1, slave = -1;
  termios before{};
  int flags_before = 0;
  std::shared_ptr<host::Line> line;
};

TEST_F(PtyLine, RawWhileOpenAndPutBackOnRelease) {
  line = host::open_line("fd:" + std::to_string(slave));
  termios during{};
  tcgetattr(slave, &during);
  // While the line is open, the terminal must be raw: no canonical input, echo or signals; no
  // CR-to-NL mapping or XON/XOFF; no output processing.
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(during.c_oflag & OPOST);
  EXPECT_EQ(fcntl(slave, F_GETFL), flags_before) << "the BBS's descriptor is not made non-blocking";

  // CR, LF, Ctrl-C, Ctrl-Z, XON, XOFF, DEL, NUL and FF are the bytes a cooked terminal would
  // alter. The explicit length keeps the embedded NUL from ending the string.
  std::string tricky = std::string("\r\n\x03\x1a\x11\x13\x7f\x00\xff", 9) + all_bytes();
  ASSERT_EQ(write(master, tricky.data(), tricky.size()), ssize_t(tricky.size()));
  EXPECT_EQ(read_from(*line, tricky.size()), tricky);
  send_to(*line, tricky);
  EXPECT_EQ(drain(master, tricky.size()), tricky);

  line->release();
  // Resetting the pointer ends the line's life before the settings are compared with the saved
  // ones.
  line.reset();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(same_settings(after, before));
  EXPECT_EQ(fcntl(slave, F_GETFL), flags_before);
  ASSERT_EQ(write(master, "ok\n", 3), 3) << "the line was not hung up";
  EXPECT_EQ(drain(slave, 3), "ok\n");
}

TEST_F(PtyLine, MasterClosedIsAHangUp) {
  line = host::open_line("fd:" + std::to_string(slave));
  close(master);
  master = -1;
  line->service(true);
  EXPECT_TRUE(line->hung_up());
  EXPECT_FALSE(line->modem_status().dcd);
}

TEST_F(PtyLine, AsADeviceItTakesSpeedAndFormatAndNeverDropsDtrOnClose) {
  termios t = before;
  // HUPCL is set beforehand so the test can check that the line clears it while open and does not
  // put it back.
  t.c_cflag |= HUPCL;
  tcsetattr(slave, TCSANOW, &t);
  line = host::open_line(ttyname(slave));
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_cflag & HUPCL);
  // CLOCAL makes the terminal ignore the modem control lines.
  EXPECT_TRUE(during.c_cflag & CLOCAL);
  // Asks for 2400 bit/s, seven data bits, even parity and two stop bits.
  line->set_format({2400, 7, 'E', 2});
  tcgetattr(slave, &during);
  // A pty keeps the speed and stop bits it is given; it always carries
  // 8 bits without parity, whatever it is asked for.
  EXPECT_EQ(cfgetospeed(&during), speed_t(B2400));
  EXPECT_TRUE(during.c_cflag & CSTOPB);
  EXPECT_TRUE(line->modem_status().dcd) << "a device without modem lines has carrier until it hangs up";

  line->release();
  line.reset();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_FALSE(after.c_cflag & HUPCL) << "our close must not drop DTR";
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(DeadLine, AnythingThatCannotBeOpened) {
  // The cases are: an empty setting, "none", a missing path, a high descriptor number, and "fd:"
  // specs that are empty, trailed by letters or negative. Each must give a dead line with no
  // carrier, a hang-up, output swallowed whole, no input and no wait descriptor.
  for (const char* setting : {"", "none", "/nonexistent/ttyS9", "fd:999", "fd:", "fd:1x", "fd:-1"}) {
    std::shared_ptr<host::Line> line = host::open_line(setting);
    line->service(true);
    EXPECT_FALSE(line->modem_status().dcd) << setting;
    EXPECT_TRUE(line->hung_up()) << setting;
    EXPECT_EQ(line->write(reinterpret_cast<const uint8_t*>("abc"), 3), 3u) << setting;
    EXPECT_EQ(line->input_pending(), 0u) << setting;
    EXPECT_EQ(line->wait_fd(), -1) << setting;
    line->release();
  }
}

}  // namespace
