// The door layer's control file and the program's command line: defaults
// and switches of the door layer, the run mode, the node number and the
// directory of the drop file. Everything read lands in the caller record
// (handoff/caller.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "util/str.h"

namespace hwovr2 {

// The run mode chosen on the command line.
enum IOMODETYPES : uint8_t { SYSOP = 0, LOCALU = 1, MAINT = 2, REMOTE = 3 };
extern IOMODETYPES IOMODE;

// A control-file line with a keyword the door layer does not know: its
// keyword, first value word and value text, for the application's hook.
extern util::Str<80> HWCFGP1;
extern util::Str<80> HWCFGP2;
extern util::Str<80> HWCFGPS;
using USERCONFIGPROC = void (*)();
extern USERCONFIGPROC HWUSERCONFIGPTR;  // none unless the application sets one

// Sets the defaults, reads the control file, then the command line, and
// turns the run mode into the BBS type code in hingewrk::BBS_SOFTWARE.
// A missing control file or a bad value ends the program (exit code 0).
void LOADCONFIG(std::string_view CONFIGFILENAME);
void PROCESSCMDLINE();

std::string GETPARAM(std::string_view LINE, int N);  // N-th word, upper case
std::string GETSECOND(std::string_view LINE);        // all after word 1, trimmed
int NUMPARAMS(std::string_view LINE);                // 0 for comments and blanks

// The error display on the local console; returns to the caller.
void HWERROR(std::string_view MSG);
// "Invalid parameter", then the end of the program with exit code 0.
[[noreturn]] void BADPARAM(std::string_view LINE);

void startup();  // the unit's start-up step

}  // namespace hwovr2
