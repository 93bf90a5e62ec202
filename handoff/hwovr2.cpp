// The control file and the command line.
#include "handoff/hwovr2.h"

#include <array>
#include <utility>

#include "handoff/caller.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "util/text.h"

namespace hwovr2 {

using namespace hingewrk;

IOMODETYPES IOMODE = REMOTE;
util::Str<80> HWCFGP1;
util::Str<80> HWCFGP2;
util::Str<80> HWCFGPS;
USERCONFIGPROC HWUSERCONFIGPTR = nullptr;

void startup() {
  IOMODE = REMOTE;
  HWCFGP1.clear();
  HWCFGP2.clear();
  HWCFGPS.clear();
  HWUSERCONFIGPTR = nullptr;
}

namespace {

// Words are separated by blanks only; a tab belongs to its word.
std::pair<std::size_t, std::size_t> word_at(std::string_view line, std::size_t from) {
  std::size_t start = line.find_first_not_of(' ', from);
  if (start == std::string_view::npos) return {line.size(), line.size()};
  std::size_t end = line.find(' ', start);
  if (end == std::string_view::npos) end = line.size();
  return {start, end};
}

void set_defaults() {
  BBS_SOFTWARE = 1;
  COM_PORT = 1;
  MAXTIME = 999;
  QUIET = false;
  LOCALCOL = true;
  SYSOP_FIRST_NAME = "ORRIN";
  SYSOP_LAST_NAME = "VALE";
  BOARD_NAME = "The Not-Yet-Named bbs";
  STATFORE = 0;
  STATBACK = 7;
  STATLINE = true;
  COLOR1 = false;
  LINE43 = false;
  FOSSILIO = true;
  SBON = false;
  SBINT = 7;
  SBADDR = 544;
  DOORFILEPATH.clear();
}

uint8_t bbs_type(std::string_view word, std::string_view line) {
  static constexpr std::array<std::pair<std::string_view, uint8_t>, 13> types{{
      {"LOCAL", 1}, {"SYSOP", 2}, {"PCB12", 4}, {"WWIV", 5}, {"QUICK", 7}, {"RBBS", 7},
      {"PHOENIX", 8}, {"WILDCAT", 9}, {"PCB14", 10}, {"DOORSYS", 11}, {"SPITFIRE", 12},
      {"2AM", 13}, {"DOOR32", 14},
  }};
  for (const auto& [name, code] : types)
    if (word == name) return code;
  BADPARAM(line);
}

// One control-file line that NUMPARAMS accepted. Returns false for a keyword
// the door layer does not know.
bool apply(const util::Str<80>& key, const util::Str<80>& word, const util::Str<80>& text,
           std::string_view line) {
  if (key == "QUIET") QUIET = true;
  else if (key == "FORCECOM" || key == "COMPORT") COM_PORT = util::number<uint8_t>(word);
  else if (key == "COLOR") LOCALCOL = true;
  else if (key == "MONO") LOCALCOL = false;
  else if (key == "SYSOPFIRST") SYSOP_FIRST_NAME = text;
  else if (key == "SYSOPLAST") SYSOP_LAST_NAME = text;
  else if (key == "BBSNAME") BOARD_NAME = text;
  else if (key == "BBSTYPE") BBS_SOFTWARE = bbs_type(word, line);
  else if (key == "STATUS") {
    if (word == "ON") STATLINE = true;
    else if (word == "OFF") STATLINE = false;
    else BADPARAM(line);
  }
  else if (key == "MAXTIME") MAXTIME = util::number<uint16_t>(word);
  else if (key == "INTERNAL") FOSSILIO = false;
  else if (key == "STATFORE") STATFORE = util::number<uint8_t>(word);
  else if (key == "STATBACK") STATBACK = util::number<uint8_t>(word);
  else if (key == "COLOR1") COLOR1 = true;
  else if (key == "43LINE") LINE43 = true;
  else if (key == "SOUNDBLASTER") SBON = true;
  else if (key == "SBINT") SBINT = util::number<uint16_t>(word);
  else if (key == "SBADDR") SBADDR = util::number<uint16_t>(word);
  else return false;
  return true;
}

void read_control_file(std::string_view name) {
  pc::TextFile file(name);
  if (file.reset() != pc::DOS_OK) {
    HWERROR("Configuration file, " + std::string(name) + ", is missing!");
    // Going on with the defaults would start a local logon on a remote
    // node, so a missing file ends the start-up like the other errors.
    pc::Halt(0);
  }
  util::Str<255> line;
  while (!file.eof()) {
    pc::check(util::read_line(file, line));
    if (NUMPARAMS(line) == 0) continue;
    util::Str<80> key = GETPARAM(line, 1);
    util::Str<80> word = GETPARAM(line, 2);
    util::Str<80> text = GETSECOND(line);
    if (apply(key, word, text, line)) continue;
    HWCFGP1 = key;
    HWCFGP2 = word;
    HWCFGPS = text;
    if (HWUSERCONFIGPTR) HWUSERCONFIGPTR();
  }
  file.close();
}

}  // namespace

std::string GETPARAM(std::string_view LINE, int N) {
  if (N < 1) return {};
  std::pair<std::size_t, std::size_t> word{0, 0};
  for (int i = 0; i < N; ++i) word = word_at(LINE, word.second);
  return util::upcase(LINE.substr(word.first, word.second - word.first));
}

std::string GETSECOND(std::string_view LINE) {
  std::size_t rest = word_at(LINE, 0).second;
  std::size_t start = LINE.find_first_not_of(' ', rest);
  if (start == std::string_view::npos) return {};
  std::size_t end = LINE.find_last_not_of(' ');
  return std::string(LINE.substr(start, end + 1 - start));
}

int NUMPARAMS(std::string_view LINE) {
  if (LINE.empty() || LINE[0] == ';' || (LINE.size() > 1 && LINE[1] == ';')) return 0;
  int count = 0;
  for (int n = 1; n <= 3; ++n)
    if (!GETPARAM(LINE, n).empty()) ++count;
  return count;
}

namespace {

// The error display, with the sysop log told why: every such error ends
// the start-up, and a BBS bounces the caller with nothing to show for it.
void error_display(std::string_view shown, std::string_view logged) {
  pc::write("\a\a");
  pc::writeln("ERROR: " + std::string(shown));
  pc::write("\a\a");
  pc::sysop_log("Start-up failed: " + std::string(logged));
  // The pause lets a sysop at the console read it; without one nobody
  // would, and the node would only stay busy longer.
  if (pc::local_keyboard()) pc::delay(2000);
}

}  // namespace

void HWERROR(std::string_view MSG) { error_display(MSG, MSG); }

void BADPARAM(std::string_view LINE) {
  // The offending line stays off the screen: it may hold anything. The
  // sysop's log gets its keyword and value, in plain characters.
  std::string words = GETPARAM(LINE, 1) + " " + GETPARAM(LINE, 2);
  for (char& c : words)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  error_display("Invalid parameter", "Invalid parameter in the control file: " + words);
  pc::Halt(0);
}

void PROCESSCMDLINE() {
  IOMODE = REMOTE;
  DOORFILEPATH.clear();
  for (int i = 1; i <= pc::param_count(); ++i) {
    std::string arg = pc::param_str(i);
    std::string upper = util::upcase(arg);
    if (upper.size() < 2 || upper[0] != '/') continue;
    std::string_view value = std::string_view(upper).substr(2);
    switch (upper[1]) {
      case 'L': IOMODE = LOCALU; break;
      case 'S': IOMODE = SYSOP; break;
      case 'M': IOMODE = MAINT; break;
      case 'N': NODE_NUM = util::number<uint8_t>(value); break;
      case 'P': {
        // Linux names keep their case, so the directory is taken as typed.
        std::string dir = arg.substr(2);
        if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
        DOORFILEPATH = dir;
        break;
      }
      default: break;
    }
  }
}

void LOADCONFIG(std::string_view CONFIGFILENAME) {
  set_defaults();
  read_control_file(CONFIGFILENAME);
  PROCESSCMDLINE();
  switch (IOMODE) {
    case MAINT: BBS_SOFTWARE = 0; break;
    case LOCALU: BBS_SOFTWARE = 1; break;
    case SYSOP: BBS_SOFTWARE = 2; break;
    case REMOTE: break;
  }
}

}  // namespace hwovr2
