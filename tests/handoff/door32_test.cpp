// DOOR32.SYS: the caller record from its eleven lines, and the comm handle
// of line 2 as the caller's line when the environment names none.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "handoff_test.h"
#include "host/twin_line.h"
#include "pc/cpu.h"
#include "pc/fossil.h"
#include "pc/testing/serial.h"

namespace handoff_test {
namespace {

using namespace hingewrk;

// The console line the DOOR32 reader prints before it opens the file; the tests compare the whole
// console output against it, so any further output, such as an error display, makes them fail.
const std::string kOpening = "Opening \"DOOR32.SYS\".\r\n";

// One drop-file variant: fixture lines to replace, the record the reader should leave, the node,
// and control-file text appended after "BBSTYPE DOOR32".
struct Door32Case {
  const char* name;
  Overrides lines;
  Record want;
  int node = 3;
  std::string control = "";
  // FileEndsEarly keeps 3 lines and expects empty names, access and time 0, graphics 1 and node 1,
  // with no error.
  std::size_t keep_lines = 0;  // cut the file after this many lines (0: all)
};
// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const Door32Case& c, std::ostream* os) { *os << c.name; }

class Door32 : public HandoffTest, public ::testing::WithParamInterface<Door32Case> {};

TEST_P(Door32, Reads) {
  const Door32Case& c = GetParam();
  auto lines = patched("door32.sys", c.lines);
  // The cut runs after patching, so an override beyond the cut is dropped with the rest.
  if (c.keep_lines) lines.resize(c.keep_lines);
  write("DOOR32.SYS", join(lines));
  // The appended control text, such as "COMPORT 2" or "MAXTIME 30", is read before the drop file,
  // so it takes effect when the reader's result is formed.
  ASSERT_EQ(hand_off("BBSTYPE DOOR32\r\n" + c.control), std::nullopt);
  EXPECT_EQ(record(), c.want);
  EXPECT_EQ(NODE_NUM, c.node);
  EXPECT_EQ(pc::testing::console_output(), kOpening);
  EXPECT_EQ(pc::fossil(), nullptr);  // handle -1: no line taken
}

// The port is the control file's (1 unless set): DOOR32.SYS carries none.
INSTANTIATE_TEST_SUITE_P(
    Lines, Door32,
    ::testing::Values(
        Door32Case{"Telnet", {}, {"JOHN", "SMITH", 100, 45, 1, 65535, false, 3}},
        Door32Case{"Serial", {{1, "1"}, {3, "2400"}}, {"JOHN", "SMITH", 100, 45, 1, 2400, false, 3}},
        Door32Case{"Local", {{1, "0"}}, {"JOHN", "SMITH", 100, 45, 1, 0, true, 3}},
        Door32Case{"OtherCommTypeIsLocal", {{1, "3"}}, {"JOHN", "SMITH", 100, 45, 1, 0, true, 3}},
        Door32Case{"RateZero", {{3, "0"}}, {"JOHN", "SMITH", 100, 45, 1, 38400, false, 3}},
        Door32Case{"RateNotANumber", {{3, "fast"}}, {"JOHN", "SMITH", 100, 45, 1, 38400, false, 3}},
        Door32Case{"PortFromControlFile", {}, {"JOHN", "SMITH", 100, 45, 2, 65535, false, 3}, 3,
                   "COMPORT 2\r\n"},
        Door32Case{"AliasWithoutRealName", {{6, ""}, {7, "Night Owl"}},
                   {"NIGHT", "OWL", 100, 45, 1, 65535, false, 3}},
        Door32Case{"RealNameBeforeAlias", {{6, "mary ann  smith"}},
                   {"MARY", "ANNSMITH", 100, 45, 1, 65535, false, 3}},
        Door32Case{"NoLastName", {{6, "cher"}}, {"CHER", "", 100, 45, 1, 65535, false, 3}},
        Door32Case{"Ascii", {{10, "0"}}, {"JOHN", "SMITH", 100, 45, 1, 65535, false, 1}},
        Door32Case{"Avatar", {{10, "2"}}, {"JOHN", "SMITH", 100, 45, 1, 65535, false, 3}},
        Door32Case{"MaxGfx", {{10, "4"}}, {"JOHN", "SMITH", 100, 45, 1, 65535, false, 3}},
        Door32Case{"TimeCappedByMaxtime", {}, {"JOHN", "SMITH", 100, 30, 1, 65535, false, 3}, 3,
                   "MAXTIME 30\r\n"},
        Door32Case{"HugeTimeStaysPositive", {{9, "99999"}},
                   {"JOHN", "SMITH", 100, 32767, 1, 65535, false, 3}, 3, "MAXTIME 65535\r\n"},
        Door32Case{"NegativeTimeKept", {{9, "-5"}}, {"JOHN", "SMITH", 100, -5, 1, 65535, false, 3}},
        Door32Case{"NodeZeroIsOne", {{11, "0"}}, {"JOHN", "SMITH", 100, 45, 1, 65535, false, 3}, 1},
        Door32Case{"FileEndsEarly", {}, {"", "", 0, 0, 1, 65535, false, 1}, 1, "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

class Door32File : public HandoffTest {
 protected:
  // The fixture with a comm type and a handle, read on a machine whose
  // environment named a caller's line when `twin`.
  std::optional<int> read(const std::string& comm, const std::string& handle,
                          std::shared_ptr<host::TwinLine>* twin = nullptr) {
    write("DOOR32.SYS", join(patched("door32.sys", {{1, comm}, {2, handle}})));
    // boot starts a fresh machine, so a second call in one test sees none of the first call's
    // FOSSIL driver or record.
    boot({"/P" + drop_path()});
    // The twin is installed after boot and before the control file, so it is already present when
    // GETBBSINFO decides which line to take.
    if (twin) *twin = pc::testing::install_fossil_twin();
    // A non-empty result is the exit code of a control file that ended the program, and the drop
    // file is then never read.
    if (auto code = load_config("BBSTYPE DOOR32\r\n")) return code;
    return run([] { hwovr::GETBBSINFO(BBS_SOFTWARE); });
  }
};

// The name on disk may have any case, the lines CR LF or bare LF ends.
TEST_F(Door32File, AnyCaseAndLineEnds) {
  // Both the file name and the BBSTYPE value are lower case here, and the lines end in bare LF.
  write("door32.sys", join(fixture_lines("door32.sys"), "\n"));
  ASSERT_EQ(hand_off("BBSTYPE door32\r\n"), std::nullopt);
  EXPECT_EQ(record(), (Record{"JOHN", "SMITH", 100, 45, 1, 65535, false, 3}));
  EXPECT_EQ(NODE_NUM, 3);
}

TEST_F(Door32File, MissingFileShowsItsMessage) {
  // A missing drop file ends the program with code 0 after the error display.
  EXPECT_EQ(hand_off("BBSTYPE DOOR32\r\n"), 0);
  EXPECT_EQ(pc::testing::console_output(), kOpening + error_display("Cannot load DOOR32.SYS"));
}

TEST_F(Door32File, InformationScreenNamesTheFormat) {
  write("DOOR32.SYS", join(fixture_lines("door32.sys")));
  ASSERT_EQ(hand_off("BBSTYPE DOOR32\r\n"), std::nullopt);
  hwovr::DISPLAYINFO(BBS_SOFTWARE);
  std::string shown = pc::testing::console_output();
  EXPECT_NE(shown.find("Software....: DOOR32\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Drop file...: DOOR32.SYS\r\n"), std::string::npos) << shown;
  // 65535 is the baud rate that the fixture's Telnet comm type yields, as in the Telnet case
  // above.
  EXPECT_NE(shown.find("   Baud rate: 65535\r\n"), std::string::npos) << shown;
}

// The socket named on line 2 is the caller's line: bytes go both ways
// through the FOSSIL driver.
TEST_F(Door32File, HandleIsTheCallersLine) {
  // pair[0] is handed over as the caller's line; pair[1] stands for the remote end.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(read("2", std::to_string(pair[0])), std::nullopt);
  EXPECT_FALSE(LOCAL);
  ASSERT_NE(pc::fossil(), nullptr);
  pc::Registers r;
  // INT 14h function 01h sends the byte in AL; DX selects port 0.
  r.ax = 0x0100 | 'A';
  r.dx = 0;
  pc::Intr(0x14, r);
  r.ax = 0x0800;  // flush
  pc::Intr(0x14, r);
  char got = 0;
  // MSG_DONTWAIT makes recv return at once, so the byte must already have reached the socket after
  // the flush.
  ASSERT_EQ(recv(pair[1], &got, 1, MSG_DONTWAIT), 1);
  EXPECT_EQ(got, 'A');
  ASSERT_EQ(send(pair[1], "z", 1, 0), 1);
  // Function 02h waits for a byte and returns it in AL.
  r.ax = 0x0200;
  pc::Intr(0x14, r);
  EXPECT_EQ(r.al(), 'z');
  // The driver is removed before the descriptors it uses are closed.
  pc::remove_fossil();
  close(pair[0]);
  close(pair[1]);
}

// A serial port handed over is a terminal's descriptor, taken the same way.
TEST_F(Door32File, TerminalHandleIsTaken) {
  int master = -1, slave = -1;
  // The slave end is handed over as the terminal descriptor; the master end is only kept open.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(read("1", std::to_string(slave)), std::nullopt);
  EXPECT_NE(pc::fossil(), nullptr);
  EXPECT_FALSE(LOCAL);
  pc::remove_fossil();
  close(master);
  close(slave);
}

// The environment's line comes first; a local caller takes no line.
TEST_F(Door32File, HandleIgnoredWhenNotWanted) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::shared_ptr<host::TwinLine> twin;
  ASSERT_EQ(read("2", std::to_string(pair[0]), &twin), std::nullopt);
  ASSERT_NE(pc::fossil(), nullptr);
  EXPECT_EQ(&pc::fossil()->line(), twin.get());
  ASSERT_EQ(read("0", std::to_string(pair[0])), std::nullopt);
  EXPECT_EQ(pc::fossil(), nullptr);
  EXPECT_TRUE(LOCAL);
  close(pair[0]);
  close(pair[1]);
}

TEST_F(Door32File, HandleThatIsNoLineEndsTheStartUp) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // fcntl with F_GETFD returns -1 for a descriptor that is not open, so the loop stops at the
  // first free number at or above 900.
  int closed = 900;  // far above what the test and the machine open
  while (fcntl(closed, F_GETFD) != -1) ++closed;
  // A regular file gives a descriptor that is open but is neither a socket nor a terminal.
  write("OTHER.TXT", "a plain file");
  int file = open(path("OTHER.TXT").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  struct {
    std::string handle, message;
  } cases[] = {
      {std::to_string(closed), "DOOR32.SYS names handle " + std::to_string(closed) + ", which is not open"},
      {"99999999999", "DOOR32.SYS names handle 99999999999, which is not open"},
      {std::to_string(pipe_ends[0]),
       "DOOR32.SYS names handle " + std::to_string(pipe_ends[0]) + ", which is not a socket or a terminal"},
      {std::to_string(file),
       "DOOR32.SYS names handle " + std::to_string(file) + ", which is not a socket or a terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    // Each read boots a fresh machine, so every case's console output is compared from its start.
    EXPECT_EQ(read("2", c.handle), 0);
    EXPECT_EQ(pc::testing::console_output(), kOpening + error_display(c.message));
    EXPECT_EQ(pc::fossil(), nullptr);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  close(file);
}

}  // namespace
}  // namespace handoff_test
