// The restore visit: the program's own state and procedures. Everything is
// program-wide and lives for the whole run; the procedures take no
// arguments and work on these variables, one file per piece of the visit.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/dos.h"
#include "util/str.h"

namespace reelgate {

using util::Str;

// Configuration (reelgate.cfg), filled once at start-up. Tables are used
// from index 1, as the configuration lines are numbered.
inline std::array<Str<75>, 21> CFGS;     // lines as read; " " for a missing line
inline int16_t CFG = 0;                  // lines read
inline Str<130> BOARDNMS;                // board name
inline Str<130> SYSPTHS;                 // restore time shown while the tape runs
inline Str<130> TAPEPTHS;                // directory inside the backup, "\...\"
inline Str<130> RESTPTHS;                // restore directory, ends in "\"
inline int16_t TOTVOL = 0;               // tape volumes, at most 9
inline Str<130> CALLLOGS;                // call log; empty for none
inline int16_t FRONTSPC = 0;             // spaces in front of a log line
inline int16_t ENDSPC = 0;               // width a log line is filled to
inline Str<130> FLAGFILES;               // flag file for the BBS
inline std::array<Str<75>, 11> DELDIRS;  // file extensions callers may ask for
inline int16_t DELDIR = 0;

// The visit.
inline int16_t TOTFILES = 0;               // files restored so far (0..6)
inline std::array<Str<75>, 7> FLAGGEDS;    // their names, for the flag file
inline std::array<Str<20>, 7> DISPLAYS;    // their lines in the box
inline int16_t ERRYN = 0;                  // error number of the last restore
inline int16_t E = 0;                      // error number the texts use
inline bool RESTFAILED = false;            // the last restore gave an "Error" line
inline bool TAPERAN = false;               // the last tape run started and ended with code 0
inline Str<130> TAPEERS;                   // its short message, 14 wide
inline Str<130> EES;                       // its number, 4 wide
inline Str<130> BADNAMES;                  // name of the last failed request
inline Str<130> BADVOLS;                   // volume of the last failed request
inline Str<130> OERRS;                     // log line of the last failure
inline Str<130> TS;                        // log line being built
inline bool RERUN = false;                 // start the request over

// The current request.
inline Str<130> RESTNAMES;
inline Str<130> RESTVOLS;
inline Str<255> TAILS;  // the command tail of the last tape run

// The entry field.
inline int16_t EX = 0, H = 0, V = 0, FG = 0, BG = 0;
inline Str<130> NES;
inline int16_t NN = 0;
inline char NNS = 0;
inline int16_t FF = 0;

// File-name check and result scan.
inline Str<130> TSTS;
inline int16_t TSTTRUE = 0, TST = 0;
inline std::array<Str<75>, 41> ERRYNS;

// ONE: configuration, then the tape program's output; THREE: call log.
// (The flag file is written whole, aside, then put in place.)
inline pc::TextFile ONE, THREE;

// The two credit lines at the top of the name screen.
inline constexpr std::string_view WH1 = "Reelgate Tape Restore Door";
inline constexpr std::string_view WH2 = "for the Vantrel Tape Drive";

// The program.
[[noreturn]] void REELGATE();  // the visit, from INITHINGEWORKS to the end
void INITALIZE();
[[noreturn]] void LATER();
void BEEP();

// Configuration.
void GETCONFIG();
void CHECKCONFIG();
void CONVERTCFG();

// Welcome screen and clean-up.
void OPENSCRN();
void DELETE();

// File request entry.
void GETNAME();
void INKEYFIL();
void WRITREST();
[[noreturn]] void FLAGFILE();
int ERASE_FLAGFILE();  // the flag file gone (or never there); else a DOS error

// Volume entry and the tape run.
void GETVOL();
void RESTORE();

// Result check and logs.
void RESTCHK();
void RESTCUT();  // a run stopped because the visit ended: its call-log line
void ERRCODE();
void LOGS();

// Helpers shared by the pieces.
Str<130> PADDED(std::string_view s, std::size_t width);  // spaces added up to width
void SPACES(int16_t count);                               // SWRITE " " count times
void CENTRED(int16_t half_width);                         // board name as a line
void APPENDLOG();                                         // TS into the call log
int16_t ERRORNUMBER(std::string_view line);               // columns 7 to 9
std::string_view TAPEMESSAGE(int16_t number);

// Every variable above back to its program-start value (tests start clean).
void visit_startup();

}  // namespace reelgate
