// The PCBoard drop files: the two 128-byte records and the MBF times.
#include <cmath>
#include <cstring>

#include "handoff_test.h"

namespace handoff_test {
namespace {

using namespace hingewrk;

// Writes text at offset at as a field exactly width characters wide, cutting longer text and
// filling the rest with pad, so the string keeps its length while at + width fits inside it;
// put(b, 10, 4, "19200") stores "1920".
void put(std::string& bytes, std::size_t at, std::size_t width, const std::string& text,
         char pad = ' ') {
  std::string field = text.substr(0, width);
  field.resize(width, pad);
  bytes.replace(at, width, field);
}

// A whole number or a half in Microsoft Binary Format.
std::string mbf(double value) {
  // Zero is four zero bytes, since an exponent byte of 0 means zero whatever the other bytes hold.
  if (value == 0) return std::string(4, '\0');
  int exponent = 0;
  // frexp gives |value| as a fraction in [0.5, 1) times a power of two; the mantissa's leading 1
  // is implied, so (2 * fraction - 1) * 2^23 keeps the 23 bits below it. For 86400 the fraction is
  // 0.6591796875 and the exponent 17, giving mantissa 0x28C000, bytes 00 C0 28 and exponent byte
  // 17 + 128 = 0x91.
  double fraction = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<uint32_t>(std::llround((2 * fraction - 1) * 8388608.0));
  // The sign takes the top bit of the third byte, where the implied leading 1 would sit.
  return {char(mantissa & 0xFF), char(mantissa >> 8 & 0xFF),
          char((mantissa >> 16 & 0x7F) | (value < 0 ? 0x80 : 0)), char(exponent + 128)};
}

// Each case pairs four stored bytes with what BASIC_REAL must return; 1.5, -1.5 and 0.5 show the
// fraction dropped toward zero, and the last check ties mbf to the decoder by encoding a day in
// seconds to the same bytes.
TEST(BasicReal, DecodesMbfSingles) {
  struct {
    uint8_t b1, b2, b3, b4;
    double value;
  } cases[] = {
      {0x00, 0x00, 0x00, 0x81, 1},      {0x00, 0x00, 0x00, 0x00, 0},
      {0x00, 0x00, 0x80, 0x81, -1},     {0x00, 0x00, 0x61, 0x8C, 3600},
      {0x12, 0x34, 0xD6, 0x00, 0},      // no exponent: zero whatever the rest
      {0x00, 0x00, 0x40, 0x81, 1},      // 1.5, truncated
      {0x00, 0x00, 0xC0, 0x81, -1},     // -1.5, truncated toward zero
      {0x00, 0x00, 0x00, 0x80, 0},      // 0.5
      {0x00, 0xC0, 0x28, 0x91, 86400},  // a day in seconds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hwovr::BASIC_REAL({c.b1, c.b2, c.b3, c.b4}), c.value);
  }
  EXPECT_EQ(mbf(86400), std::string("\x00\xC0\x28\x91", 4));
}

// The fields of the PCBoard 12 record the door reads.
struct Pcb12 {
  std::string baud = "2400", name = "JOHN SMITH", graphics = "-1";
  char name_pad = ' ';
  // Times are seconds since midnight: the caller has used 36600 - 36000 = 600 s of a 3600 s limit,
  // so 3000 s, 50 minutes, are left, the 50 in most expected records.
  double time_on = 36000, time_limit = 3600, open_time = 36600;  // logon 10:00, door 10:10

  std::string bytes() const {
    // Starting from 128 blanks means every byte no field sets is a blank and the record has the
    // full length the reader needs.
    std::string b(128, ' ');
    put(b, 10, 4, baud);
    put(b, 14, 25, name, name_pad);
    put(b, 56, 2, graphics);
    b.replace(72, 4, mbf(time_on));
    b.replace(76, 4, mbf(time_limit));
    b.replace(80, 4, mbf(open_time));
    return b;
  }
};

// Builds the default record and applies one change; a lambda without captures converts to this
// function pointer, so each case names only what differs from the defaults.
Pcb12 pcb12(void (*change)(Pcb12&)) {
  Pcb12 p;
  change(p);
  return p;
}

struct Pcb12Case {
  const char* name;
  Pcb12 file;
  Record want;
};
void PrintTo(const Pcb12Case& c, std::ostream* os) { *os << c.name; }

class Pcboard12 : public HandoffTest, public ::testing::WithParamInterface<Pcb12Case> {};

// The record carries no port: the control file's port (1 by default) stays.
TEST_P(Pcboard12, ReadsTheRecord) {
  write("PCBOARD.SYS", GetParam().file.bytes());
  USER_ACCESS_LEVEL = 77;
  // nullopt means the hand-off returned without ending the program.
  ASSERT_EQ(hand_off("BBSTYPE PCB12\r\n"), std::nullopt);
  // Names are upper-cased and split at the first blank, later words run together: "john q public"
  // gives JOHN and QPUBLIC, and NUL padding after "ANN" leaves an empty last name.
  EXPECT_EQ(record(), GetParam().want);
  EXPECT_EQ(pc::testing::console_output(), "");
}

// The rate field is four wide, so "19200" is stored as "1920" and still reads as 19200, while
// "14400" becomes "1440" and, like LOCAL, reads as 300; only LOCAL makes the caller local.
// Graphics " 0" gives 1 and "-1" gives 3. Minutes left round to nearest: a 630 s limit leaves 30
// s, so 1, and 629 leaves 29 s, so 0; 86400 leaves 1430 minutes, capped at 255, and opening at
// 40000 s has used 4000 s, more than the limit, so 0.
INSTANTIATE_TEST_SUITE_P(
    Records, Pcboard12,
    ::testing::Values(
        Pcb12Case{"TwoWords", {}, {"JOHN", "SMITH", 0, 50, 1, 2400, false, 3}},
        Pcb12Case{"ThreeWordsRunTogether", pcb12([](Pcb12& p) { p.name = "john q public"; }),
                  {"JOHN", "QPUBLIC", 0, 50, 1, 2400, false, 3}},
        Pcb12Case{"NulPadding", pcb12([](Pcb12& p) { p.name = "ANN"; p.name_pad = '\0'; }),
                  {"ANN", "", 0, 50, 1, 2400, false, 3}},
        Pcb12Case{"Rate1200", pcb12([](Pcb12& p) { p.baud = "1200"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 1200, false, 3}},
        Pcb12Case{"Rate4800", pcb12([](Pcb12& p) { p.baud = "4800"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 4800, false, 3}},
        Pcb12Case{"Rate9600", pcb12([](Pcb12& p) { p.baud = "9600"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 9600, false, 3}},
        Pcb12Case{"Rate19200", pcb12([](Pcb12& p) { p.baud = "19200"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 19200, false, 3}},
        Pcb12Case{"Rate300", pcb12([](Pcb12& p) { p.baud = "300"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 300, false, 3}},
        Pcb12Case{"OneFourIs300", pcb12([](Pcb12& p) { p.baud = "14400"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 300, false, 3}},
        Pcb12Case{"LocalCaller", pcb12([](Pcb12& p) { p.baud = "LOCAL"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 300, true, 3}},
        Pcb12Case{"PlainText", pcb12([](Pcb12& p) { p.graphics = " 0"; }),
                  {"JOHN", "SMITH", 0, 50, 1, 2400, false, 1}},
        Pcb12Case{"WholeDayGives255", pcb12([](Pcb12& p) { p.time_limit = 86400; }),
                  {"JOHN", "SMITH", 0, 255, 1, 2400, false, 3}},
        Pcb12Case{"UsedUpGivesZero", pcb12([](Pcb12& p) { p.open_time = 40000; }),
                  {"JOHN", "SMITH", 0, 0, 1, 2400, false, 3}},
        Pcb12Case{"HalfMinuteRoundsUp", pcb12([](Pcb12& p) { p.time_limit = 630; }),
                  {"JOHN", "SMITH", 0, 1, 1, 2400, false, 3}},
        Pcb12Case{"UnderHalfRoundsDown", pcb12([](Pcb12& p) { p.time_limit = 629; }),
                  {"JOHN", "SMITH", 0, 0, 1, 2400, false, 3}},
        // Door opened 30.5 s after logon, 60 s granted: 29.5 s left would
        // round to 0 minutes, but with whole seconds it is 30, half a minute.
        Pcb12Case{"TimesCutToWholeSeconds",
                  pcb12([](Pcb12& p) { p.time_on = 0; p.open_time = 30.5; p.time_limit = 60; }),
                  {"JOHN", "SMITH", 0, 1, 1, 2400, false, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// The PCB12 record has no port field, so COMPORT 3 from the control file stays, and rate 2400
// keeps the caller remote.
TEST_F(HandoffTest, Pcboard12PortFromControlFile) {
  write("PCBOARD.SYS", Pcb12{}.bytes());
  ASSERT_EQ(hand_off("BBSTYPE PCB12\r\nCOMPORT 3\r\n"), std::nullopt);
  EXPECT_EQ(COM_PORT, 3);
  EXPECT_FALSE(LOCAL);
}

// The fields of the PCBoard 14 record the door reads.
struct Pcb14 {
  // bytes() places the graphics letter at 11, the rate at 13 (5 wide), the first name at 25 (15
  // wide), the full name at 84 (25 wide), minutes left as a little-endian 16-bit number at 109 and
  // the port character at 125.
  char graphlvl = 'Y';
  std::string baudopen = "2400 ", first = "JOHN", name = "JOHN SMITH";
  char pad = ' ';
  int16_t timeleft = 45;
  char comportid = '1';

  std::string bytes() const {
    std::string b(128, ' ');
    b[11] = graphlvl;
    put(b, 13, 5, baudopen);
    put(b, 25, 15, first, pad);
    put(b, 84, 25, name, pad);
    // Low byte first, in two's complement: -5 is stored as FB FF, and the NegativeTimeLeft case
    // shows it read back signed.
    b[109] = char(timeleft & 0xFF);
    b[110] = char(timeleft >> 8 & 0xFF);
    b[125] = comportid;
    return b;
  }
};

Pcb14 pcb14(void (*change)(Pcb14&)) {
  Pcb14 p;
  change(p);
  return p;
}

struct Pcb14Case {
  const char* name;
  Pcb14 file;
  Record want;
};
void PrintTo(const Pcb14Case& c, std::ostream* os) { *os << c.name; }

class Pcboard14 : public HandoffTest, public ::testing::WithParamInterface<Pcb14Case> {};

TEST_P(Pcboard14, ReadsTheRecord) {
  write("PCBOARD.SYS", GetParam().file.bytes());
  ASSERT_EQ(hand_off("BBSTYPE PCB14\r\n"), std::nullopt);
  EXPECT_EQ(record(), GetParam().want);
  EXPECT_EQ(pc::testing::console_output(), "");
}

// The port is a digit such as '1' or '2', or a raw byte from 1 to 8; '0', a letter, byte 0 and
// byte 9 give port 0 and a local caller, as does a rate that is not a number, which also gives
// rate 0. Only an exact 'Y' gives graphics 3. The last name is the full name after its first
// blank, blanks kept, or the whole name when there is none; an empty first-name field reads as one
// blank.
INSTANTIATE_TEST_SUITE_P(
    Records, Pcboard14,
    ::testing::Values(
        Pcb14Case{"Remote", {}, {"JOHN", "SMITH", 50, 45, 1, 2400, false, 3}},
        Pcb14Case{"RateNotANumber", pcb14([](Pcb14& p) { p.baudopen = "LOCAL"; }),
                  {"JOHN", "SMITH", 50, 45, 0, 0, true, 3}},
        Pcb14Case{"HighRate", pcb14([](Pcb14& p) { p.baudopen = "38400"; p.comportid = '2'; }),
                  {"JOHN", "SMITH", 50, 45, 2, 38400, false, 3}},
        Pcb14Case{"PortZeroIsLocal", pcb14([](Pcb14& p) { p.comportid = '0'; }),
                  {"JOHN", "SMITH", 50, 45, 0, 2400, true, 3}},
        Pcb14Case{"PortNotANumber", pcb14([](Pcb14& p) { p.comportid = 'A'; }),
                  {"JOHN", "SMITH", 50, 45, 0, 2400, true, 3}},
        // The port as a byte, as some BBS programs write it, beside the digit.
        Pcb14Case{"PortAsByteOne", pcb14([](Pcb14& p) { p.comportid = '\x01'; }),
                  {"JOHN", "SMITH", 50, 45, 1, 2400, false, 3}},
        Pcb14Case{"PortAsByteEight", pcb14([](Pcb14& p) { p.comportid = '\x08'; }),
                  {"JOHN", "SMITH", 50, 45, 8, 2400, false, 3}},
        Pcb14Case{"ByteZeroIsNoPort", pcb14([](Pcb14& p) { p.comportid = '\0'; }),
                  {"JOHN", "SMITH", 50, 45, 0, 2400, true, 3}},
        Pcb14Case{"ByteNineIsNoPort", pcb14([](Pcb14& p) { p.comportid = '\x09'; }),
                  {"JOHN", "SMITH", 50, 45, 0, 2400, true, 3}},
        Pcb14Case{"NoGraphics", pcb14([](Pcb14& p) { p.graphlvl = 'N'; }),
                  {"JOHN", "SMITH", 50, 45, 1, 2400, false, 1}},
        Pcb14Case{"SevenBit", pcb14([](Pcb14& p) { p.graphlvl = '7'; }),
                  {"JOHN", "SMITH", 50, 45, 1, 2400, false, 1}},
        Pcb14Case{"OtherGraphicsLetter", pcb14([](Pcb14& p) { p.graphlvl = 'y'; }),
                  {"JOHN", "SMITH", 50, 45, 1, 2400, false, 1}},
        Pcb14Case{"LastNameKeepsItsBlanks",
                  pcb14([](Pcb14& p) { p.first = "john"; p.name = "john van dyke"; }),
                  {"JOHN", "VAN DYKE", 50, 45, 1, 2400, false, 3}},
        Pcb14Case{"NoBlankInFullName",
                  pcb14([](Pcb14& p) { p.first = "MADONNA"; p.name = "MADONNA"; p.pad = '\0'; }),
                  {"MADONNA", "MADONNA", 50, 45, 1, 2400, false, 3}},
        Pcb14Case{"BlankFirstNameKeepsOneBlank", pcb14([](Pcb14& p) { p.first = ""; }),
                  {" ", "SMITH", 50, 45, 1, 2400, false, 3}},
        Pcb14Case{"NegativeTimeLeft", pcb14([](Pcb14& p) { p.timeleft = -5; }),
                  {"JOHN", "SMITH", 50, -5, 1, 2400, false, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// A record that is missing or shorter than 128 bytes cannot be read.
TEST_F(HandoffTest, UnreadableRecordsEndTheProgram) {
  struct {
    const char* type;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"PCB12", "", "Can't read system file PCBOARD.SYS"},
      {"PCB12", Pcb12{}.bytes().substr(0, 127), "Can't read system file PCBOARD.SYS"},
      {"PCB14", "", "... Unable to open pcboard.sys file..."},
      {"PCB14", Pcb14{}.bytes().substr(0, 100), "... Unable to open pcboard.sys file..."},
  };
  // An empty bytes entry means no file at all; 127 bytes, one short of a record, fails the same
  // way, and each type keeps its own message.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " of " + std::to_string(c.bytes.size()) + " bytes");
    std::filesystem::remove(path("PCBOARD.SYS"));
    if (!c.bytes.empty()) write("PCBOARD.SYS", c.bytes);
    boot({"/P" + drop_path()});
    ASSERT_EQ(load_config(std::string("BBSTYPE ") + c.type + "\r\n"), std::nullopt);
    uint64_t start = pc::milliseconds();
    // GETBBSINFO is run directly, and run() gives back the exit code it ends with.
    EXPECT_EQ(run([] { hwovr::GETBBSINFO(BBS_SOFTWARE); }), 0);
    EXPECT_EQ(pc::testing::console_output(), error_display(c.message));
    // The error path pauses exactly 2000 ms on the test clock before ending.
    EXPECT_EQ(pc::milliseconds() - start, 2000u);
  }
}

TEST_F(HandoffTest, LongerRecordFileReadsItsFirstBlock) {
  // A 256-byte file whose second block is all 'Z' reads as its first 128 bytes, and its lower-case
  // name is found too.
  write("pcboard.sys", Pcb14{}.bytes() + std::string(128, 'Z'));
  ASSERT_EQ(hand_off("BBSTYPE PCB14\r\n"), std::nullopt);
  EXPECT_EQ(record(), (Record{"JOHN", "SMITH", 50, 45, 1, 2400, false, 3}));
}

}  // namespace
}  // namespace handoff_test
