// The readers of the text drop files: one value per line, at fixed line
// numbers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "handoff/caller.h"
#include "handoff/hwovr.h"
#include "pc/caller_line.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "util/text.h"

namespace hwovr {

using namespace hingewrk;

namespace {

// Lines 1 to count of a drop file; lines past its end read as empty.
class DropFile {
 public:
  DropFile(std::string_view name, std::string_view opening, std::string_view error, int count)
      : lines_(count + 1) {
    if (!opening.empty()) pc::writeln(opening);
    pc::TextFile file(DOORFILEPATH + name);
    if (file.reset() != pc::DOS_OK) HWERROR(error);
    for (int n = 1; n <= count && !file.eof(); ++n) pc::check(util::read_line(file, lines_[n]));
    file.close();
  }
  std::string_view operator[](int n) const { return lines_[n]; }

 private:
  std::vector<util::Str<255>> lines_;
};

// One leading blank and every trailing blank go before the conversion.
template <class T>
T trimmed_number(std::string_view s) {
  if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return util::number<T>(s);
}

// The fourth character of a port text such as "COM1".
uint8_t fourth_digit(std::string_view s) {
  return s.size() < 4 ? 0 : util::number<uint8_t>(s.substr(3, 1));
}

// Every character before the first blank is the first name; the other
// words run together into the last name.
void word_split(std::string_view s, util::Str<30>& first, util::Str<30>& last) {
  first.clear();
  last.clear();
  std::size_t blank = s.find(' ');
  first = s.substr(0, blank);
  if (blank == std::string_view::npos) return;
  for (char c : s.substr(blank + 1))
    if (c != ' ') last += c;
}

// The text before the first blank and everything after it, blanks kept.
void first_blank_split(std::string_view s, util::Str<30>& first, util::Str<30>& last) {
  std::size_t blank = s.find(' ');
  first = s.substr(0, blank);
  last = blank == std::string_view::npos ? std::string_view() : s.substr(blank + 1);
}

bool upper_equal(std::string_view s, std::string_view word) { return util::upcase(s) == word; }

// DORINFO line 5, such as "2400 BAUD,N,8,1": the speed stands before the
// word BAUD, with one blank between.
std::string dorinfo_speed_text(std::string_view line) {
  std::string upper = util::upcase(line);
  std::size_t at = upper.find("BAUD");
  std::string speed = (at == std::string::npos || at < 2) ? std::string() : upper.substr(0, at - 1);
  if (!speed.empty() && speed.front() == ' ') speed.erase(0, 1);
  return speed;
}

// A count of minutes that may be larger than the time-left field holds.
int16_t bounded_minutes(int64_t minutes) {
  return static_cast<int16_t>(std::clamp<int64_t>(minutes, INT16_MIN, INT16_MAX));
}

// CHAIN.TXT line 16: seconds with two decimals, such as "3600.00". Some
// BBS programs write whole seconds ("3600"): without the decimal point in
// its place, the whole field is the seconds.
int16_t chain_minutes(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  line = start == std::string_view::npos ? std::string_view() : line.substr(start);
  if (line.size() < 3 || line[line.size() - 3] != '.') {
    int64_t seconds = std::max<int64_t>(util::number_value(line), 0);
    return bounded_minutes((seconds + 30) / 60);
  }
  uint16_t seconds = util::number<uint16_t>(line.substr(0, line.size() - 3));
  return static_cast<int16_t>((seconds + 30) / 60);
}

bool dorinfo_exists(const std::string& name) { return pc::TextFile(DOORFILEPATH + name).reset() == pc::DOS_OK; }

// Whether a directory entry is named like a DORINFO file: DORINFO, one or
// two characters, .DEF (DORINFO1.DEF, DORINFOA.DEF, DORINFO12.DEF).
bool dorinfo_named(const std::string& name) {
  std::string upper = util::upcase(name);
  return (upper.size() == 12 || upper.size() == 13) && upper.starts_with("DORINFO") && upper.ends_with(".DEF") &&
         upper.find('.') == upper.size() - 4;
}

// The file to read when DORINFO<node>.DEF is missing, or "" for none.
// DOS names hold eight characters, so BBS programs name the file of nodes
// 10 to 35 with a letter: DORINFOA.DEF for node 10, DORINFOZ.DEF for 35.
// Others write DORINFO1.DEF on every node: that one is taken only when it
// is the only DORINFO file in the directory, since in a directory shared
// by nodes it would be another node's caller.
std::string dorinfo_fallback(int node) {
  if (node >= 10 && node <= 35) {
    std::string lettered = std::string("DORINFO") + char('A' + node - 10) + ".DEF";
    if (dorinfo_exists(lettered)) return lettered;
  }
  int count = 0;
  for (const std::string& name : pc::directory_files(DOORFILEPATH))
    if (dorinfo_named(name)) ++count;
  if (count == 1 && dorinfo_exists("DORINFO1.DEF")) return "DORINFO1.DEF";
  return {};
}

// DOOR.SYS line 1, such as "COM2:": "COM" and the character after the digit
// go, the rest is the port.
uint8_t doorsys_port(std::string_view line) {
  std::string rest(line.size() > 3 ? line.substr(3) : std::string_view());
  if (rest.size() >= 2) rest.erase(1, 1);
  return util::number<uint8_t>(rest);
}

// DOOR32.SYS line 3: a rate that the 16-bit field cannot hold (115200 is
// common) is kept as the highest it can.
uint16_t door32_rate(std::string_view line) {
  int64_t rate = util::number_value(line);
  if (rate <= 0) return 38400;  // a socket has no rate; the door needs one
  return static_cast<uint16_t>(std::min<int64_t>(rate, UINT16_MAX));
}

// The caller on the door's standard input/output, as BBS programs say with
// a handle of -1 or comm type 0. When that is the sysop's console, the
// caller is the sysop there: a local one.
void take_stdio_handle() {
  switch (pc::take_stdio_handle()) {
    case pc::CallerLine::AT_CONSOLE: LOCAL = true; break;
    case pc::CallerLine::NOWHERE:
      HWERROR("DOOR32.SYS puts the caller on standard input/output, which is not a terminal, socket, pipe or "
              "FIFO: set REELGATE_FOSSIL");
    default: break;
  }
}

// DOOR32.SYS line 2, the caller's socket or serial port as an inherited
// descriptor (-1: standard input/output); a line named by the environment
// comes first.
void take_door32_handle(std::string_view line) {
  int64_t handle = util::number_value(line);
  if (pc::caller_line_handed_over()) return;
  if (handle < 0) return take_stdio_handle();
  std::string named = "DOOR32.SYS names handle " + std::to_string(handle);
  if (handle > INT32_MAX) HWERROR(named + ", which is not open");
  switch (pc::take_comm_handle(static_cast<int>(handle))) {
    case pc::CommHandle::TAKEN: break;
    case pc::CommHandle::NOT_OPEN: HWERROR(named + ", which is not open");
    case pc::CommHandle::CONSOLE:
    case pc::CommHandle::NOT_A_LINE: HWERROR(named + ", which is not a socket or a terminal");
  }
}

}  // namespace

void LOAD_RBBS16() {
  LOCAL = false;
  std::string node = WVA(NODE_NUM);
  std::string name = "DORINFO" + node + ".DEF";
  if (!dorinfo_exists(name)) {
    std::string other = dorinfo_fallback(NODE_NUM);
    if (!other.empty()) {
      pc::sysop_log(name + " is missing: read " + other + " instead");
      name = other;
    }
  }
  DropFile f(name, "", "Can't open DORINFO" + node + ".DEF", 12);
  COM_PORT = fourth_digit(f[4]);
  if (COM_PORT == 0) LOCAL = true;
  std::string speed = dorinfo_speed_text(f[5]);
  BAUD_RATE = util::number<uint16_t>(speed);
  if (speed == "LOCA" || speed == "LOCAL" || BAUD_RATE == 0) LOCAL = true;
  USER_FIRST_NAME = f[7];
  USER_LAST_NAME = f[8];
  GRAPHICS = static_cast<uint8_t>(trimmed_number<int16_t>(f[10]) + 1 + (COLOR1 ? 1 : 0));
  USER_ACCESS_LEVEL = trimmed_number<uint16_t>(f[11]);
  BBS_TIME_LEFT = trimmed_number<int16_t>(f[12]);
}

void LOAD_PHNX() {
  DropFile f("info.bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"", 9);
  first_blank_split(f[1], USER_FIRST_NAME, USER_LAST_NAME);
  BAUD_RATE = util::number<uint16_t>(f[2]);
  COM_PORT = util::number<uint8_t>(f[3]);
  USER_ACCESS_LEVEL = util::number<uint16_t>(f[4]);
  LOCAL = upper_equal(f[5], "TRUE");
  BBS_TIME_LEFT = util::number<int16_t>(f[7]);
  GRAPHICS = f[8] == "TRUE" ? 3 : 1;
}

void LOAD_WWIV() {
  DropFile f("chain.txt", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"", 23);
  word_split(f[2], USER_FIRST_NAME, USER_LAST_NAME);
  USER_ACCESS_LEVEL = util::number<uint16_t>(f[11]);
  GRAPHICS = f[14] == "0" ? 1 : 3;
  LOCAL = f[15] == "0";
  BBS_TIME_LEFT = chain_minutes(f[16]);
  BAUD_RATE = util::number<uint16_t>(f[20]);
  COM_PORT = util::number<uint8_t>(f[21]);
  BOARD_NAME = f[22];
  word_split(f[23], SYSOP_FIRST_NAME, SYSOP_LAST_NAME);
}

void LOAD_WILDCAT() {
  DropFile f("callinfo.bbs", "Opening file \"Callinfo.bbs\".", "Error in opening \"Callinfo.bbs\"",
             31);
  first_blank_split(f[1], USER_FIRST_NAME, USER_LAST_NAME);
  USER_ACCESS_LEVEL = util::number<uint16_t>(f[4]);
  BBS_TIME_LEFT = util::number<int16_t>(f[5]);
  GRAPHICS = upper_equal(f[6], "COLOR") ? 3 : 1;
  LOCAL = !upper_equal(f[28], "REMOTE");
  COM_PORT = fourth_digit(f[29]);
  BAUD_RATE = util::number<uint16_t>(f[31]);
}

void LOAD_DOORSYS() {
  DropFile f("DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", 20);
  COM_PORT = doorsys_port(f[1]);
  LOCAL = COM_PORT == 0;
  BAUD_RATE = util::number<uint16_t>(f[5]);
  word_split(util::upcase(f[10]), USER_FIRST_NAME, USER_LAST_NAME);
  USER_ACCESS_LEVEL = util::number<uint16_t>(f[15]);
  BBS_TIME_LEFT = util::number<int16_t>(f[19]);
  GRAPHICS = f[20] == "GR" ? 3 : 1;
}

void LOAD_SPITFIRE() {
  DropFile f("SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT", 11);
  word_split(util::upcase(f[2]), USER_FIRST_NAME, USER_LAST_NAME);
  BAUD_RATE = util::number<uint16_t>(f[5]);
  COM_PORT = util::number<uint8_t>(f[6]);
  // The port decides: a speed of 0 alone does not make the caller local.
  LOCAL = COM_PORT == 0;
  BBS_TIME_LEFT = util::number<int16_t>(f[7]);
  GRAPHICS = upper_equal(f[10], "TRUE") ? 3 : 1;
  USER_ACCESS_LEVEL = util::number<uint16_t>(f[11]);
}

void LOAD_2AM() {
  LOCAL = false;
  USER_ACCESS_LEVEL = 0;
  DropFile f("JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", 16);
  USER_FIRST_NAME = f[5];
  USER_LAST_NAME = f[6];
  BBS_TIME_LEFT = util::number<int16_t>(f[8]);
  COM_PORT = util::number<uint8_t>(f[9]);
  if (COM_PORT == 0) LOCAL = true;
  BAUD_RATE = util::number<uint16_t>(f[10]);
  if (BAUD_RATE == 0) LOCAL = true;
  GRAPHICS = 1;
  if (f[15] == "TRUE" && f[16] == "FALSE") GRAPHICS = 2;
  if (f[16] == "TRUE") GRAPHICS = 3;
}

void LOAD_DOOR32() {
  DropFile f("DOOR32.SYS", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS", 11);
  int64_t comm_type = util::number_value(f[1]);
  LOCAL = comm_type != 1 && comm_type != 2;  // 0 local, 1 serial, 2 telnet; others read as local
  if (!LOCAL) {
    BAUD_RATE = door32_rate(f[3]);
    take_door32_handle(f[2]);
  } else if (comm_type == 0 && !pc::caller_line_handed_over()) {
    // "Local" is what BBS programs write for a door whose caller is on its
    // standard input/output.
    take_stdio_handle();
  }
  // The real name, or the alias when the BBS keeps no real names.
  word_split(util::upcase(f[6].empty() ? f[7] : f[6]), USER_FIRST_NAME, USER_LAST_NAME);
  USER_ACCESS_LEVEL = util::number<uint16_t>(f[8]);
  BBS_TIME_LEFT = bounded_minutes(util::number_value(f[9]));
  GRAPHICS = util::number_value(f[10]) >= 1 ? 3 : 1;  // 0 ASCII; ANSI and beyond get colour
  // A file without a node leaves the one of the command line.
  if (uint8_t node = util::number<uint8_t>(f[11])) NODE_NUM = node;
}

}  // namespace hwovr
