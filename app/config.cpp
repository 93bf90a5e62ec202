// reelgate.cfg: one value per numbered line, read once at start-up.
#include "door/output.h"
#include "util/text.h"
#include "app/visit.h"

namespace reelgate {

using namespace hingewrk;

namespace {

// Each configuration line is cut to its first 40 characters as it is read, so longer values never
// reach the other settings.
constexpr std::size_t KEPT = 40;       // characters kept of a configuration line
constexpr int16_t LAST_EXTENSION = 19;  // lines 10 to 19; a twentieth is ignored

void config_message(std::string_view message) {
  SCLRSCR();
  SGOTO_XY(3, 3);
  SWRITE(message);
  BEEP();
}

}  // namespace

// Reads up to 20 lines, advancing CFG before each read. The line that meets end of file is still
// stored before the loop stops, so CFG ends on the last line read.
void GETCONFIG() {
  ONE.assign("reelgate.cfg");
  pc::check(ONE.reset());
  for (int i = 0; i < 20; ++i) {
    ++CFG;
    pc::check(util::read_line(ONE, CFGS[CFG]));
    if (CFGS[CFG].length() > KEPT) CFGS[CFG].resize(KEPT);
    if (ONE.eof()) break;
  }
}

void CHECKCONFIG() {
  // Each check only shows its message and beeps; it does not stop the door. A line counts as empty
  // only when it is exactly one blank.
  if (CFGS[4] == " ") config_message("NO RESTORE PATH IN CONFIG FILE");
  if (CFGS[5] == " ") config_message("TOTAL VOLUMES OF TAPE LINE EMPTY IN CONFIG FILE");
  if (CFGS[10] == " ") config_message("NO EXTENTIONS IN CONFIG FILE");
}

void CONVERTCFG() {
  BOARDNMS = CFGS[1];
  SYSPTHS = CFGS[2];
  TAPEPTHS = CFGS[3];
  RESTPTHS = CFGS[4];
  TOTVOL = util::number<int16_t>(CFGS[5]);
  CALLLOGS = CFGS[6];
  FRONTSPC = util::number<int16_t>(CFGS[7]);
  ENDSPC = util::number<int16_t>(CFGS[8]);
  FLAGFILES = CFGS[9];
  for (int16_t k = 10; k <= CFG && k <= LAST_EXTENSION; ++k) {
    if (CFGS[k].length() > 3) CFGS[k].resize(3);
    DELDIRS[k - 9] = CFGS[k];
    ++DELDIR;
  }
  // The tape path gets a leading and a trailing backslash, so "TAPE" becomes "\TAPE\". The restore
  // path only gets a trailing one.
  if (TAPEPTHS.empty() || TAPEPTHS[0] != '\\') TAPEPTHS = "\\" + TAPEPTHS;
  if (TAPEPTHS[TAPEPTHS.length() - 1] != '\\') TAPEPTHS += '\\';
  if (RESTPTHS.empty() || RESTPTHS[RESTPTHS.length() - 1] != '\\') RESTPTHS += '\\';
  // More than 9 volumes are counted as 9.
  if (TOTVOL > 9) TOTVOL = 9;
}

}  // namespace reelgate
