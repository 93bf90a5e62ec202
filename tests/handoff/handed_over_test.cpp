// A caller's line handed over by the environment makes a remote caller on
// it, whatever the drop file says of the speed; without one, and with a
// local mode on the command line, the readers' own results stand.
#include "handoff_test.h"
#include "pc/fossil.h"
#include "pc/testing/serial.h"

namespace handoff_test {
namespace {

using namespace hingewrk;

struct Line {
  int port, baud;
  bool local;
  bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{port " << l.port << ", baud " << l.baud << ", local " << l.local << "}";
}

struct HandedOverCase {
  const char* name;
  std::string bbstype, fixture, file;
  Overrides lines;
  Line alone, handed_over;  // without and with a line from the environment
};
void PrintTo(const HandedOverCase& c, std::ostream* os) { *os << c.name; }

class HandedOver : public HandoffTest, public ::testing::WithParamInterface<HandedOverCase> {
 protected:
  Line read(bool line, std::vector<std::string> args = {}) {
    const HandedOverCase& c = GetParam();
    write(c.file, join(patched(c.fixture, c.lines)));
    args.push_back("/P" + drop_path());
    boot(args);
    if (line) pc::testing::install_fossil_twin();
    EXPECT_EQ(load_config("BBSTYPE " + c.bbstype + "\r\n"), std::nullopt);
    EXPECT_EQ(run([] { hwovr::GETBBSINFO(BBS_SOFTWARE); }), std::nullopt);
    return {COM_PORT, BAUD_RATE, LOCAL};
  }
};

TEST_P(HandedOver, LineMakesTheCallerRemote) {
  EXPECT_EQ(read(false), GetParam().alone);
  EXPECT_EQ(read(true), GetParam().handed_over);
  EXPECT_EQ(USER_FIRST_NAME, "JOHN");
}

// The sysop's own logon stays local on the line's node.
TEST_P(HandedOver, LocalModesStayLocal) {
  for (const char* mode : {"/S", "/M"}) {
    SCOPED_TRACE(mode);
    Line l = read(true, {mode});
    EXPECT_TRUE(l.local);
    EXPECT_EQ(l.baud, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, HandedOver,
    ::testing::Values(
        HandedOverCase{"DorinfoRateWithoutBaud", "RBBS", "dorinfo1.def", "DORINFO1.DEF", {{5, "57600"}},
                       {1, 0, true}, {1, 38400, false}},
        HandedOverCase{"DorinfoNoPortNoRate", "RBBS", "dorinfo1.def", "DORINFO1.DEF",
                       {{4, "COM0"}, {5, "0 BAUD"}}, {0, 0, true}, {1, 38400, false}},
        HandedOverCase{"DorinfoRemoteUnchanged", "RBBS", "dorinfo1.def", "DORINFO1.DEF", {},
                       {1, 2400, false}, {1, 2400, false}},
        HandedOverCase{"DoorSysCom0", "DOORSYS", "door.sys", "DOOR.SYS", {{1, "COM0:"}},
                       {0, 19200, true}, {1, 19200, false}},
        HandedOverCase{"ChainTxtLocalFlag", "WWIV", "chain.txt", "CHAIN.TXT", {{15, "0"}, {20, "0"}},
                       {1, 0, true}, {1, 38400, false}},
        HandedOverCase{"JumperSpeedZero", "2AM", "jumper.dat", "JUMPER.DAT", {{10, "0"}},
                       {1, 0, true}, {1, 38400, false}},
        HandedOverCase{"Door32Local", "DOOR32", "door32.sys", "DOOR32.SYS", {{1, "0"}},
                       {1, 0, true}, {1, 38400, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace handoff_test
