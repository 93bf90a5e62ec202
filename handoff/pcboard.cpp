// The two PCBoard drop-file readers.
#include <cmath>
#include <cstring>
#include <string>

#include "handoff/caller.h"
#include "handoff/hwovr.h"
#include "pc/dos.h"
#include "util/text.h"

namespace hwovr {

using namespace hingewrk;

PCB_SYS_REC PCBSYS{};

namespace {

// Both layouts are one 128-byte block. A shorter file cannot supply the
// record, so it is reported like a file that cannot be read at all.
template <class Record>
Record read_record(std::string_view name, std::string_view message) {
  std::string bytes;
  if (pc::read_file(name, bytes) != pc::DOS_OK || bytes.size() < sizeof(Record)) HWERROR(message);
  Record record;
  std::memcpy(&record, bytes.data(), sizeof(Record));
  return record;
}

template <std::size_t N>
std::string_view text(const Chars<N>& field) {
  return {field.data(), N};
}

bool is_pad(char c) { return c == ' ' || c == '\0'; }

// Padding off both ends, but a name is never cut to nothing.
std::string trim_pad(std::string_view s) {
  while (s.size() > 1 && is_pad(s.front())) s.remove_prefix(1);
  while (s.size() > 1 && is_pad(s.back())) s.remove_suffix(1);
  return std::string(s);
}

uint16_t pcb12_rate(char c1, char c2) {
  uint16_t rate = 300;
  if (c1 == '1' && c2 == '2') rate = 1200;
  if (c1 == '2') rate = 2400;
  if (c1 == '4') rate = 4800;
  if (c1 == '9') rate = 9600;
  if (c1 == '1' && c2 == '9') rate = 19200;
  return rate;
}

}  // namespace

double BASIC_REAL(const BASIC_REAL_TYPE& R) {
  int exponent = R[3];
  if (exponent == 0) return 0;
  bool negative = R[2] & 0x80;
  uint32_t mantissa = uint32_t(R[2] & 0x7F) << 16 | uint32_t(R[1]) << 8 | R[0];
  double value = std::ldexp(1.0 + mantissa / 8388608.0, exponent - 129);
  return std::trunc(negative ? -value : value);
}

void GET_PCBSYS_FILE() {
  PCBSYS = read_record<PCB_SYS_REC>(DOORFILEPATH + "PCBOARD.SYS",
                                    "Can't read system file PCBOARD.SYS");
}

uint8_t PCBOARD_TIME_LEFT() {
  double used = BASIC_REAL(PCBSYS.OPEN_TIME) - BASIC_REAL(PCBSYS.TIME_ON);
  double seconds_left = BASIC_REAL(PCBSYS.TIME_LIMIT) - used;
  double minutes = std::round(seconds_left / 60);
  if (minutes > 255) return 255;
  if (minutes < 0) return 0;
  return static_cast<uint8_t>(minutes);
}

void LOAD_PCBOARD() {
  USER_ACCESS_LEVEL = 0;
  LOCAL = false;
  GET_PCBSYS_FILE();
  // The first word is the first name; the others run together.
  USER_FIRST_NAME.clear();
  USER_LAST_NAME.clear();
  bool last = false;
  for (char c : PCBSYS.NAME) {
    if (is_pad(c)) last = true;
    else if (last) USER_LAST_NAME += c;
    else USER_FIRST_NAME += c;
  }
  BAUD_RATE = pcb12_rate(PCBSYS.BAUD[0], PCBSYS.BAUD[1]);
  if (PCBSYS.BAUD[0] == 'L') LOCAL = true;
  GRAPHICS = PCBSYS.GRAPHICS[1] == '0' ? 1 : 3;
  BBS_TIME_LEFT = PCBOARD_TIME_LEFT();
  USER_FIRST_NAME = STU(USER_FIRST_NAME);
  USER_LAST_NAME = STU(USER_LAST_NAME);
}

void GETPCB14(util::Str<30>& FIRST, util::Str<30>& LAST, uint16_t& PORT, uint16_t& RATE,
              uint16_t& GRAPH, int16_t& MINUTES) {
  auto rec = read_record<PCB14FILETYPE>(DOORFILEPATH + "PCBoard.Sys",
                                        "... Unable to open pcboard.sys file...");
  std::string_view full = text(rec.NAME);
  std::size_t blank = full.find(' ');
  std::string_view last = blank == std::string_view::npos ? full : full.substr(blank + 1);

  // The port is a digit; some BBS programs write it as the byte 01h to 08h.
  uint8_t id = static_cast<uint8_t>(rec.COMPORTID);
  PORT = id >= 1 && id <= 8 ? id : util::number<uint16_t>(std::string(1, rec.COMPORTID));
  std::string_view open = text(rec.BAUDOPEN);
  open = open.substr(0, open.find_last_not_of(' ') + 1);
  RATE = util::number<uint16_t>(open);
  if (RATE == 0) PORT = 0;
  // "Y" is the colour level; every other letter counts as plain text.
  GRAPH = rec.GRAPHLVL == 'Y' ? 2 : 0;
  MINUTES = rec.TIMELEFT;
  FIRST = STU(trim_pad(text(rec.FIRSTNAME)));
  LAST = STU(trim_pad(last));
}

void LOAD_PCBOARD14() {
  util::Str<30> first, last;
  uint16_t port = 0, rate = 0, graph = 0;
  int16_t minutes = 0;
  GETPCB14(first, last, port, rate, graph, minutes);
  USER_FIRST_NAME = first;
  USER_LAST_NAME = last;
  COM_PORT = static_cast<uint8_t>(port);
  BAUD_RATE = rate;
  GRAPHICS = static_cast<uint8_t>(graph + 1);
  BBS_TIME_LEFT = minutes;
  USER_ACCESS_LEVEL = 50;
  LOCAL = BAUD_RATE == 0 || COM_PORT == 0;
}

}  // namespace hwovr
