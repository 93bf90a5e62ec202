// The spy socket: made private, a dead door's socket replaced and a live
// one left alone, removed at the end; spies let in by user id, shown the
// whole screen at once, never waited for, and their bytes read as keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/spy_server.h"
#include "host/spy_wire.h"

namespace fs = std::filesystem;
using host::SpyServer;

namespace {

struct Screen {
  std::array<uint8_t, 80 * 50 * 2> cells{};
  explicit Screen(char fill = ' ', uint8_t attr = 0x07) {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = uint8_t(fill);
      cells[i + 1] = attr;
    }
  }
  void put(int x, int y, std::string_view text, uint8_t attr) {
    for (char c : text) {
      cells[std::size_t((y * 80 + x) * 2)] = uint8_t(c);
      cells[std::size_t((y * 80 + x) * 2 + 1)] = attr;
      ++x;
    }
  }
  host::ScreenState state(int cx = 3, int cy = 4, int rows = 25) const { return {cells.data(), rows, cx, cy, true}; }
  std::string_view bytes(int rows = 25) const {
    return {reinterpret_cast<const char*>(cells.data()), std::size_t(rows) * 160};
  }
};

int connect_to(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

// A spy's end of the socket: what the door sent, as messages.
struct SpyEnd {
  int fd;
  std::string buffer;
  bool closed = false;

  explicit SpyEnd(int f) : fd(f) {}
  ~SpyEnd() {
    if (fd >= 0) ::close(fd);
  }
  // Reads what is there (waiting up to `ms` for the first bytes).
  void pump(int ms = 0) {
    pollfd p{fd, POLLIN, 0};
    while (!closed && ::poll(&p, 1, ms) > 0) {
      char chunk[65536];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) {
        closed = n == 0 || (errno != EAGAIN && errno != EINTR);
        return;
      }
      buffer.append(chunk, std::size_t(n));
      ms = 0;
    }
  }
  std::vector<std::pair<char, std::string>> messages() {
    std::vector<std::pair<char, std::string>> out;
    std::string_view rest = buffer;
    host::spy::Message m;
    while (host::spy::take_message(rest, m)) out.emplace_back(m.type, std::string(m.body));
    buffer.erase(0, buffer.size() - rest.size());
    return out;
  }
  void type(std::string_view bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
};

class SpyServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/spytestXXXXXX";
    dir = ::mkdtemp(pattern);
    old_cwd = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    fs::remove_all(dir);
  }
  std::string path(const char* name = "reelgate.spy") const { return (fs::path(dir) / name).string(); }

  // Services the server until the spy has `count` messages more.
  std::vector<std::pair<char, std::string>> exchange(SpyServer& server, SpyEnd& spy, std::size_t count,
                                                      int rounds = 200) {
    std::vector<std::pair<char, std::string>> got;
    std::vector<host::Key> scratch;
    for (int round = 0; round < rounds && got.size() < count; ++round) {
      server.service(0, scratch);
      server.show(screen.state(), 0);
      spy.pump(5);
      for (auto& m : spy.messages()) got.push_back(std::move(m));
    }
    return got;
  }

  std::string dir;
  fs::path old_cwd;
  Screen screen;
};

TEST_F(SpyServerTest, SocketIsPrivateAndGoneAtTheEnd) {
  {
    SpyServer server;
    ASSERT_EQ(server.start(""), SpyServer::Start::listening) << server.problem();
    struct stat st {};
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server.finish(0, "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path())));
  }
  {
    SpyServer server;  // destroyed without finish(): removed all the same
    ASSERT_EQ(server.start("other.spy"), SpyServer::Start::listening);
    EXPECT_TRUE(fs::exists(fs::symlink_status(path("other.spy"))));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("other.spy"))));
  SpyServer off;
  EXPECT_EQ(off.start("none"), SpyServer::Start::off);
  EXPECT_FALSE(off.listening());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SpyServerTest, StaleSocketIsReplacedLiveOneIsLeftAlone) {
  {  // a door that died without removing its socket
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, "reelgate.spy");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    ::close(fd);
  }
  SpyServer first;
  ASSERT_EQ(first.start(""), SpyServer::Start::listening) << first.problem();

  {
    SpyServer second;
    EXPECT_EQ(second.start(path()), SpyServer::Start::in_use);
    EXPECT_FALSE(second.listening());
    second.finish(0, "");
  }
  // The second door's end took nothing from the first.
  SpyEnd spy(connect_to(path()));
  ASSERT_GE(spy.fd, 0);
  auto got = exchange(first, spy, 2);
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].first, host::spy::HELLO);
}

// Runs `body` in a child process; what it returns comes back as text.
template <class F>
std::string in_child(F body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said = body();
    [[maybe_unused]] ssize_t n = ::write(fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return said;
}

// The path belongs to the door holding its lock file: a second door never
// touches the socket and says why, and once the first has ended the path
// is free again with nothing left behind.
TEST_F(SpyServerTest, SecondDoorOnALockedPathSaysSoAndLeavesTheSocketAlone) {
  SpyServer first;
  ASSERT_EQ(first.start(""), SpyServer::Start::listening) << first.problem();
  EXPECT_TRUE(fs::exists(path("reelgate.spy.lock")));
  struct stat before {}, after {};
  ASSERT_EQ(::lstat(path().c_str(), &before), 0);
  {
    SpyServer second;
    EXPECT_EQ(second.start(path()), SpyServer::Start::in_use);
    EXPECT_EQ(second.problem(), "another door holds it (its lock file " + path() + ".lock is locked)");
    second.finish(0, "");
  }
  ASSERT_EQ(::lstat(path().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(fs::exists(path("reelgate.spy.lock")));
  first.finish(0, "");
  EXPECT_TRUE(fs::is_empty(dir));
  SpyServer third;
  EXPECT_EQ(third.start(""), SpyServer::Start::listening) << third.problem();
}

// Doors started at the same moment, each in its own process: exactly one
// listens, every other one says the path is held.
TEST_F(SpyServerTest, DoorsStartedAtOnceOnOnePathExactlyOneListens) {
  constexpr int DOORS = 3;
  for (int round = 0; round < 10; ++round) {
    int go[2], done[2], hold[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(hold), 0);
    std::vector<pid_t> doors;
    for (int d = 0; d < DOORS; ++d) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        ::close(hold[1]);
        char c;
        [[maybe_unused]] ssize_t n = ::read(go[0], &c, 1);  // all start when the pipe closes
        SpyServer server;
        SpyServer::Start started = server.start("");
        char verdict = started == SpyServer::Start::listening ? 'L'
                       : started == SpyServer::Start::in_use && server.problem().starts_with("another door holds it")
                           ? 'U'
                           : '?';
        n = ::write(done[1], &verdict, 1);
        n = ::read(hold[0], &c, 1);  // every door lives until all have answered
        server.finish(0, "");
        ::_exit(0);
      }
      doors.push_back(pid);
    }
    ::close(go[0]);
    ::close(done[1]);
    ::close(hold[0]);
    ::close(go[1]);  // go: every child's read returns at once
    std::string verdicts;
    char buffer[16];
    for (ssize_t n; verdicts.size() < DOORS && (n = ::read(done[0], buffer, sizeof buffer)) > 0;)
      verdicts.append(buffer, std::size_t(n));
    ::close(done[0]);
    ::close(hold[1]);
    for (pid_t pid : doors) ::waitpid(pid, nullptr, 0);
    std::sort(verdicts.begin(), verdicts.end());
    EXPECT_EQ(verdicts, "LUU") << "round " << round;
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

// A stale socket another user left in a sticky directory cannot be removed
// by this door's user: said as such.
TEST_F(SpyServerTest, StaleSocketOfAnotherUserIsSaidAsSuch) {
  passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and a user nobody";
  constexpr uid_t DOOR_USER = 54321;  // a user of its own, neither root nor nobody
  ::chmod(dir.c_str(), 0755);
  fs::create_directory("shared");
  ::chmod("shared", 01777);
  std::string spy_path = path("shared/reelgate.spy");
  std::string left = in_child([&]() -> std::string {
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) return "setuid failed";
    ::umask(0);  // anyone may connect: it plainly answers no more
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, spy_path.c_str(), sizeof a.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::strerror(errno);
    ::listen(fd, 1);
    ::close(fd);  // gone without removing it
    return "left";
  });
  ASSERT_EQ(left, "left");
  std::string said = in_child([&]() -> std::string {
    if (::setgid(DOOR_USER) != 0 || ::setuid(DOOR_USER) != 0) return "setuid failed";
    SpyServer server;
    SpyServer::Start started = server.start(spy_path);
    return (started == SpyServer::Start::failed ? "failed: " : "not failed: ") + server.problem();
  });
  EXPECT_EQ(said, "failed: a stale socket of user id " + std::to_string(nobody->pw_uid) +
                      " is there and cannot be removed: Operation not permitted");
  EXPECT_TRUE(fs::exists(fs::symlink_status(spy_path)));
  EXPECT_FALSE(fs::exists(spy_path + ".lock")) << "a door that could not listen keeps no lock file";
}

TEST_F(SpyServerTest, FileOfAnotherKindIsNeverRemoved) {
  std::ofstream("reelgate.spy") << "the sysop's notes\n";
  SpyServer server;
  EXPECT_EQ(server.start(""), SpyServer::Start::failed);
  server.finish(0, "");
  std::ifstream in("reelgate.spy");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "the sysop's notes");
}

TEST_F(SpyServerTest, SpyGetsTheWholeScreenAtOnceAndItsBytesAreKeys) {
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  screen.put(0, 0, "Welcome", 0x1E);
  screen.put(0, 24, "STATUS", 0x70);
  SpyEnd spy(connect_to(path()));
  auto got = exchange(server, spy, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(host::spy::HELLO, std::string(1, char(host::spy::SPY_VERSION))));
  ASSERT_EQ(got[1].first, host::spy::SCREEN);
  host::spy::Screen s;
  ASSERT_TRUE(host::spy::read_screen(got[1].second, s));
  EXPECT_EQ(s.rows, 25);
  EXPECT_EQ(s.cursor_x, 3);
  EXPECT_EQ(s.cursor_y, 4);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_EQ(s.cells, screen.bytes());

  // Nothing changed: nothing more is sent.
  EXPECT_TRUE(exchange(server, spy, 1, 20).empty());

  // Alt-C, Up, a letter, and a lone ESC once its wait is over.
  std::vector<host::Key> keys;
  spy.type("\x1b" "c" "\x1b[A" "x");
  for (int i = 0; i < 20 && keys.size() < 3; ++i) {
    ::usleep(2000);
    server.service(0, keys);
  }
  spy.type("\x1b");
  for (int i = 0; i < 20 && keys.size() < 4; ++i) {
    ::usleep(2000);
    server.service(1000 + uint64_t(i) * 10, keys);
  }
  EXPECT_EQ(keys, (std::vector<host::Key>{{0, 0x2E}, {0, 0x48}, {'x', 0}, {0x1b, 0x01}}));
}

TEST_F(SpyServerTest, SeveralSpiesSeeTheSameScreenAndAllTheirKeysCount) {
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  SpyEnd a(connect_to(path())), b(connect_to(path()));
  exchange(server, a, 2);
  exchange(server, b, 2);
  EXPECT_EQ(server.spies(), 2);
  screen.put(10, 10, "changed", 0x0C);
  auto got_a = exchange(server, a, 1), got_b = exchange(server, b, 1);
  ASSERT_EQ(got_a.size(), 1u);
  ASSERT_EQ(got_b.size(), 1u);
  EXPECT_EQ(got_a[0], got_b[0]);

  std::vector<host::Key> keys;
  a.type("1");
  b.type("2");
  for (int i = 0; i < 50 && keys.size() < 2; ++i) {
    ::usleep(2000);
    server.service(0, keys);
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].ascii + keys[1].ascii, '1' + '2');

  // One detaches; the other goes on.
  ::close(a.fd);
  a.fd = -1;
  for (int i = 0; i < 50 && server.spies() > 1; ++i) {
    ::usleep(2000);
    server.service(0, keys);
  }
  EXPECT_EQ(server.spies(), 1);
}

TEST_F(SpyServerTest, SpyThatStopsReadingMissesFramesAndThenGetsTheLatest) {
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  SpyEnd slow(connect_to(path()));
  exchange(server, slow, 2);
  std::vector<host::Key> keys;
  // Far more than the socket holds; none of it may wait for the spy.
  for (int frame = 0; frame < 3000; ++frame) {
    screen.put(0, 0, std::to_string(frame), 0x07);
    server.show(screen.state(), 0);
    server.service(0, keys);
  }
  // The spy reads again: what it gets ends with the screen as it is now.
  std::string last;
  int screens = 0;
  for (int round = 0; round < 500; ++round) {
    server.service(0, keys);
    slow.pump(2);
    for (auto& [type, body] : slow.messages())
      if (type == host::spy::SCREEN) {
        last = body;
        ++screens;
      }
    host::spy::Screen s;
    if (!last.empty() && host::spy::read_screen(last, s) && s.cells == screen.bytes()) break;
  }
  host::spy::Screen s;
  ASSERT_TRUE(host::spy::read_screen(last, s));
  EXPECT_EQ(s.cells, screen.bytes());
  EXPECT_LT(screens, 3000) << "no frame was dropped";
}

TEST_F(SpyServerTest, GarbageFloodGivesOnlyKeysAndIsReadALittleAtATime) {
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  SpyEnd spy(connect_to(path()));
  exchange(server, spy, 2);
  std::string flood;
  for (int i = 0; i < 8192; ++i) flood += char((i * 37 + i / 256) & 0xFF);
  spy.type(flood);
  std::vector<host::Key> all, round;
  std::size_t most = 0;
  for (int i = 0; i < 200; ++i) {
    round.clear();
    ::usleep(1000);
    server.service(uint64_t(i) * 1000, round);
    most = std::max(most, round.size());
    all.insert(all.end(), round.begin(), round.end());
  }
  // The same keys as the door's own terminal would make of those bytes.
  std::vector<host::Key> expected;
  host::KeyDecoder d;
  for (char c : flood) d.feed(uint8_t(c), 0, expected);
  d.expire(1000000, expected);
  EXPECT_EQ(all, expected);
  EXPECT_LE(most, 512u);
  EXPECT_EQ(server.spies(), 1);
}

TEST_F(SpyServerTest, EndTellsEverySpyTheExitCode) {
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  SpyEnd spy(connect_to(path()));
  exchange(server, spy, 2);
  server.finish(1, "Runtime error 2");
  spy.pump(100);
  auto got = spy.messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(host::spy::END, std::string("\x01Runtime error 2")));
  spy.pump(100);
  EXPECT_TRUE(spy.closed);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path())));
}

TEST_F(SpyServerTest, SpiesBeyondTheLimitAreRefused) {
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  std::vector<std::unique_ptr<SpyEnd>> spies;
  for (int i = 0; i < SpyServer::MAX_SPIES; ++i) {
    spies.push_back(std::make_unique<SpyEnd>(connect_to(path())));
    exchange(server, *spies.back(), 2);
  }
  SpyEnd extra(connect_to(path()));
  auto got = exchange(server, extra, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, host::spy::REFUSED);
  extra.pump(50);
  EXPECT_TRUE(extra.closed);
  EXPECT_EQ(server.spies(), SpyServer::MAX_SPIES);
}

// A client run as `nobody`: the socket's mode keeps it out, and with the
// mode opened wide the door's check of the peer's user id still does.
TEST_F(SpyServerTest, ClientOfAnotherUserIsRefused) {
  passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and a user nobody";
  SpyServer server;
  ASSERT_EQ(server.start(""), SpyServer::Start::listening);
  ::chmod(dir.c_str(), 0755);

  auto as_nobody = [&](bool open_mode) {
    if (open_mode) ::chmod(path().c_str(), 0666);
    int pipe_fds[2];
    EXPECT_EQ(::pipe(pipe_fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child: connect as nobody and report what came back.
      ::close(pipe_fds[0]);
      if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
      std::string verdict;
      int fd = connect_to(path());
      if (fd < 0) {
        verdict = "connect: " + std::string(std::strerror(-fd));
      } else {
        SpyEnd spy(fd);
        for (int i = 0; i < 200 && !spy.closed; ++i) spy.pump(10);
        for (auto& [type, body] : spy.messages()) verdict += std::string(1, type) + body + ";";
      }
      [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], verdict.data(), verdict.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::vector<host::Key> keys;
    std::string verdict;
    for (;;) {
      server.service(0, keys);
      server.show(screen.state(), 0);
      pollfd p{pipe_fds[0], POLLIN, 0};
      if (::poll(&p, 1, 5) > 0) {
        char buffer[512];
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        verdict.append(buffer, std::size_t(n));
      }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return verdict;
  };
  EXPECT_EQ(as_nobody(false), "connect: Permission denied");
  EXPECT_EQ(as_nobody(true), "Ronly the door's own user may watch it;");
  EXPECT_EQ(server.spies(), 0);
}

}  // namespace
