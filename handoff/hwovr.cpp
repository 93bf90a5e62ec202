// Choosing the drop-file reader, the local modes and the information screen.
#include "handoff/hwovr.h"

#include "handoff/caller.h"
#include "handoff/hwovr2.h"
#include "pc/caller_line.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "util/text.h"

namespace hwovr {

using namespace hingewrk;

const std::array<util::Str<15>, 15> SOFTWARE_NAMES{
    "Maint", "Local",   "Sysop",      "QBBS",    "PCBoard 12", "WWIV",     "n/a",
    "RBBS 16+", "Phoenix", "Wildcat", "PCBoard 14", "DOORSYS", "Spitfire", "2am-bbs",
    "DOOR32"};
const std::array<util::Str<15>, 15> DROP_FILES{
    "n/a",          "n/a",      "n/a",          "DORINFOx.DEF", "PCBOARD.SYS",
    "CHAIN.TXT",    "",         "DORINFOx.DEF", "INFO.BBS",     "CALLINFO.BBS",
    "PCBOARD.SYS",  "DOOR.SYS", "SFDOORS.DAT",  "JUMPER.DAT",   "DOOR32.SYS"};

std::string WVA(uint16_t N) { return std::to_string(N); }

std::string STU(std::string_view S) { return util::upcase(S); }

void HWERROR(std::string_view MSG) {
  hwovr2::HWERROR(MSG);
  pc::Halt(0);
}

namespace {

using Reader = void (*)();
constexpr std::array<Reader, 15> READERS{
    LOAD_MAINT,  LOAD_LOCAL,    LOAD_SYSOP,  LOAD_RBBS16,    LOAD_PCBOARD,
    LOAD_WWIV,   nullptr,       LOAD_RBBS16, LOAD_PHNX,      LOAD_WILDCAT,
    LOAD_PCBOARD14, LOAD_DOORSYS, LOAD_SPITFIRE, LOAD_2AM, LOAD_DOOR32};
constexpr uint8_t FIRST_DROP_FILE = 3;  // codes 0 to 2 are the local modes
constexpr uint16_t HANDED_OVER_RATE = 38400;  // a line handed over whose rate nobody knows

// A box of line-drawing characters around one line of text.
void write_box(std::string_view text) {
  std::string bar(text.size(), '\xC4');
  pc::writeln("\xDA" + bar + "\xBF");
  pc::writeln("\xB3" + std::string(text) + "\xB3");
  pc::writeln("\xC0" + bar + "\xD9");
}

void write_logon_box(std::string_view text) {
  pc::writeln();
  write_box(text);
  pc::writeln();
}

void grant_local_session() {
  GRAPHICS = 3;
  BBS_TIME_LEFT = 120;
  USER_ACCESS_LEVEL = 255;
}

// The typed name: the first word is the first name, the other words run
// together into the last name.
void split_typed_name(std::string_view typed) {
  USER_FIRST_NAME.clear();
  USER_LAST_NAME.clear();
  bool last = false;
  for (char c : typed) {
    if (c == ' ') last = true;
    else if (last) USER_LAST_NAME += util::upcase(c);
    else USER_FIRST_NAME += util::upcase(c);
  }
}

// The caller's line of a drop-file visit: a line handed over (by a setting,
// a DOOR32.SYS handle, or standard input/output when nothing names one)
// has a caller on it, whatever the drop file says of the speed or of a
// local caller (many write none, or "0", or "local" for a socket or a
// pty). Only the command line's local modes keep the door off the line.
void place_caller(uint8_t code) {
  if (code < FIRST_DROP_FILE || hwovr2::IOMODE != hwovr2::REMOTE) return;
  uint8_t port = COM_PORT ? COM_PORT : 1;
  pc::CallerLine where = pc::settle_caller_line(FOSSILIO, port);
  switch (where) {
    case pc::CallerLine::HANDED_OVER:
      LOCAL = false;
      if (BAUD_RATE == 0) BAUD_RATE = HANDED_OVER_RATE;
      COM_PORT = port;
      return;
    case pc::CallerLine::AS_NAMED: return;
    case pc::CallerLine::AT_CONSOLE:
      if (LOCAL) return;  // a local caller at the sysop's console
      [[fallthrough]];
    case pc::CallerLine::NOWHERE: HWERROR(pc::caller_line_advice(where));
  }
}

std::string yes_no(bool b) { return b ? "TRUE" : "FALSE"; }

std::string drop_file_name(uint8_t code) {
  std::string name = DROP_FILES[code].str();
  std::string node = WVA(NODE_NUM);
  for (std::size_t at = name.find('x'); at != std::string::npos; at = name.find('x', at + node.size()))
    name.replace(at, 1, node);
  return name;
}

}  // namespace

void startup() { PCBSYS = {}; }

void LOAD_MAINT() {
  LOCAL = true;
  USER_FIRST_NAME = "SYSTEM";
  USER_LAST_NAME = "MAINT";
  BBS_TIME_LEFT = 120;
  GRAPHICS = 3;
}

void LOAD_LOCAL() {
  int16_t node = util::number<int16_t>(pc::param_str(1));
  if (node > 0) NODE_NUM = static_cast<uint8_t>(node);
  LOCAL = true;
  write_logon_box("          Local Logon          ");
  pc::writeln("Please enter your name below (or leave blank for " + SYSOP_FIRST_NAME + " " +
              SYSOP_LAST_NAME.str() + "):");
  pc::write(">");
  std::string typed = pc::read_line(255);
  if (typed.empty()) {
    USER_FIRST_NAME = STU(SYSOP_FIRST_NAME);
    USER_LAST_NAME = STU(SYSOP_LAST_NAME);
  } else {
    split_typed_name(typed);
    if (USER_LAST_NAME.empty()) {
      pc::writeln("Please enter your last name:");
      pc::write(">");
      USER_LAST_NAME = STU(pc::read_line(255));
    }
  }
  grant_local_session();
}

void LOAD_SYSOP() {
  USER_FIRST_NAME = STU(SYSOP_FIRST_NAME);
  USER_LAST_NAME = STU(SYSOP_LAST_NAME);
  LOCAL = true;
  write_logon_box("        Sysop Fast Logon       ");
  pc::writeln("Assuming user name of : " + USER_FIRST_NAME + " " + USER_LAST_NAME.str());
  grant_local_session();
}

void GETBBSINFO(uint8_t BBS_SOFTWARE) {
  // The port set in the control file stays as the default: the PCBoard 12
  // record carries none, and a caller there must still get a line.
  BAUD_RATE = 0;
  if (BBS_SOFTWARE < READERS.size() && READERS[BBS_SOFTWARE]) READERS[BBS_SOFTWARE]();
  place_caller(BBS_SOFTWARE);
  USER_FIRST_NAME = STU(USER_FIRST_NAME);
  USER_LAST_NAME = STU(USER_LAST_NAME);
  if (NODE_NUM == 0) NODE_NUM = 1;
  COLOR_CHG = GRAPHICS >= 3;
  // Signed against unsigned: a negative time left is never raised to the cap.
  if (int32_t{BBS_TIME_LEFT} > int32_t{MAXTIME}) BBS_TIME_LEFT = static_cast<int16_t>(MAXTIME);
}

void DISPLAYINFO(uint8_t BBS_SOFTWARE) {
  pc::writeln();
  write_box(" Current System Information ");
  pc::writeln();
  pc::writeln("   Baud rate: " + WVA(BAUD_RATE));
  pc::writeln("       Local: " + yes_no(LOCAL));
  pc::writeln("    Graphics: " + WVA(GRAPHICS));
  pc::writeln("   Time left: " + std::to_string(BBS_TIME_LEFT));
  pc::writeln("    Com Port: " + WVA(COM_PORT));
  pc::writeln("        User: " + USER_FIRST_NAME + " " + USER_LAST_NAME.str());
  pc::writeln("Access level: " + WVA(USER_ACCESS_LEVEL));
  pc::writeln(" Node number: " + WVA(NODE_NUM));
  pc::writeln();
  bool known = BBS_SOFTWARE < SOFTWARE_NAMES.size();
  pc::writeln("Software....: " + (known ? SOFTWARE_NAMES[BBS_SOFTWARE].str() : std::string()));
  pc::writeln("Drop file...: " + (known ? drop_file_name(BBS_SOFTWARE) : std::string()));
  pc::writeln("Drop Path...: " + DOORFILEPATH.str());
  pc::writeln();
  pc::delay(250);
}

}  // namespace hwovr
