// The tape program's captured output judged: an "Error" line makes the
// request fail with a message and an error log line; otherwise the file
// joins the visit's tables. Each outcome is one line in the call log.
#include <string>

#include "door/output.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "util/text.h"
#include "app/visit.h"

namespace reelgate {

using namespace hingewrk;

namespace {

constexpr std::size_t STORED_LINES = 40;

// Where reading columns 7 to 9 as a number stops: 0 when the whole text is
// the number, else the 1-based position of the first character that is not.
std::size_t number_stops_at(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  std::size_t digits = 0;
  auto digit = [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  };
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i == s.size() && digits > 0) return 0;
  return i + 1;
}

void capture_missing() {
  pc::clrscr();
  pc::writeln("UNABLE TO LOCATE TEMPORARY FILE");
  BEEP();
  pc::delay(3000);
  pc::Halt(1);
}

void failed(int16_t number) {
  ERRYN = number;
  RESTFAILED = true;
  BADNAMES = RESTNAMES;
  BADVOLS = RESTVOLS;
  ERRCODE();
  LOGS();
}

void counted() {
  ++TOTFILES;
  FLAGGEDS[TOTFILES] = RESTNAMES;
  LOGS();
  DISPLAYS[TOTFILES] = PADDED(RESTNAMES, 12).str() + "   " + RESTVOLS.str();
}

}  // namespace

int16_t ERRORNUMBER(std::string_view line) {
  if (line.size() < 7) return 0;
  std::string_view field = line.substr(6, 3);
  switch (number_stops_at(field)) {
    case 0: return util::number<int16_t>(field);
    case 2: return util::number<int16_t>(field.substr(0, 1));
    case 3: return util::number<int16_t>(field.substr(0, 2));
    default: return 0;
  }
}

std::string_view TAPEMESSAGE(int16_t n) {
  switch (n) {
    case 1: return "Bad Sectors";
    case 4: case 52: case 189: return "Low Memory";
    case 13: return "End of Vol";
    case 14: return "File Error";
    case 42: return "Invalid Path";
    case 45: return "Invalid Vol";
    case 46: return "No File Match";
    case 56: return "No Data";
    case 58: case 60: case 90: case 94: return "Incompatible";
    case 59: case 97: return "Not Formatted";
    case 61: return "Previous Tape";
    case 65: return "Wrong Passwrd";
    case 66: return "Redirection";
    case 68: return "First Tape";
    case 82: return "Tape End";
    case 83: case 93: case 103: return "Comm Fail";
    case 85: return "No Tape In";
    case 86: return "Seek Error";
    case 87: return "No Drive";
    case 91: case 191: case 194: return "No Controller";
    case 99: return "Drive Error";
    case 102: return "Interface";
    case 105: return "Tape Changed";
    case 153: return "No Disk";
    case 174: return "To Many Open";
    case 175: return "Disk Full";
    case 176: return "Create Dir";
    case 177: return "Switch Dir";
    case 183: return "Wrong Dir";
    case 190: return "No I/O";
    case 193: return "DMA or IRQ";
    case 195: return "DMA Sharing";
    case 200: return "Supervisor";
    case 220: return "Virtual Memory";
    case 221: case 223: return "Expanded Mem";
    case 222: return "Disk Space";
    case 252: return "Trustee";
    // The table's own "Failed" numbers, and every number it does not know.
    default: return "Failed";
  }
}

void RESTCHK() {
  ONE.assign("tapetemp.");
  if (ONE.reset() != pc::DOS_OK) capture_missing();
  E = 0;
  ERRYN = 0;
  RESTFAILED = false;
  std::size_t lines = 0;
  do {
    // Lines past the table's 40 are still looked at, just not kept.
    Str<75> line;
    util::read_line(ONE, line);
    if (lines < STORED_LINES) ERRYNS[++lines] = line;
    if (line.view().substr(0, 5) == "Error") {
      ONE.close();
      failed(ERRORNUMBER(line));
      return;
    }
  } while (!ONE.eof());
  ONE.close();
  // No "Error" line, but a tape program that never ran to its end (missing,
  // or the interpreter could not start it) restored nothing all the same.
  if (TAPERAN) {
    counted();
  } else {
    pc::sysop_log("Tape run for " + RESTNAMES.str() + " from volume " + RESTVOLS.str() +
                  " failed: exit code " + std::to_string(pc::exit_code()));
    failed(0);
  }
}

void RESTCUT() {
  ERRYN = 0;
  E = 0;
  RESTFAILED = true;
  BADNAMES = PADDED(RESTNAMES, 12);
  BADVOLS = RESTVOLS;
  EES = PADDED("0", 4);
  TAPEERS = PADDED("Interrupted", 14);
  OERRS = "-=\xF0 ERR: " + EES.str() + TAPEERS.str() + " " + BADNAMES.str() + " V" + BADVOLS.str() + " \xF0=-";
  pc::sysop_log("Tape run for " + RESTNAMES.str() + " from volume " + RESTVOLS.str() + " interrupted");
  LOGS();
}

void ERRCODE() {
  E = ERRYN;
  TAPEERS = PADDED(TAPEMESSAGE(E), 14);
  EES = PADDED(std::to_string(E), 4);
  BADNAMES = PADDED(BADNAMES, 12);
  OERRS = "-=\xF0 ERR: " + EES.str() + TAPEERS.str() + " " + BADNAMES.str() + " V" + BADVOLS.str() + " \xF0=-";
}

void LOGS() {
  if (CALLLOGS.empty()) return;
  // Any "Error" line is a failure in the log too, whatever its number.
  if (E > 0 || RESTFAILED) {
    TS = OERRS;
  } else {
    RESTNAMES = PADDED(RESTNAMES, 12);
    TS = "-=\xF0 \"" + RESTNAMES.str() + "\" Restored from Volume# \"" + RESTVOLS.str() + "\" \xF0=-";
  }
  APPENDLOG();
}

void APPENDLOG() {
  for (int16_t i = 1; i <= FRONTSPC; ++i) TS = " " + TS.str();
  if (ENDSPC > 0) TS = PADDED(TS, std::size_t(ENDSPC));
  THREE.assign(CALLLOGS);
  pc::check(THREE.append());
  pc::check(THREE.writeln(TS));  // one write: nodes sharing the log never interleave
  pc::check(THREE.close());
}

}  // namespace reelgate
