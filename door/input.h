// Keys from both sides merged into one stream for the program: the caller's
// ANSI cursor keys become control characters, the sysop's extended keys run
// hot keys or move the time credit, and while it waits the reader watches
// the carrier, redraws the status line and enforces the time limit.
#pragma once
#include <cstdint>

#include "util/str.h"

namespace hingewrk {

enum CHARORIGINTYPE : uint8_t { LOCALCHAR = 0, REMOTECHAR = 1 };

inline CHARORIGINTYPE CHARORIGIN = LOCALCHAR;  // where the last key came from
inline char FOULED_UP = 0;        // held back for the next SREAD_CHAR
inline util::Str<255> MACRO;      // still to be delivered as if typed
inline util::Str<255> MACRO_STR;  // what Ctrl-N starts
inline int16_t TIME_CREDIT = 0;   // minutes given or taken by the sysop
inline uint16_t ST_HR = 0, ST_MN = 0, ST_SC = 0;  // time of day at start
inline uint8_t MINTIME = 1;       // end when fewer minutes than this remain
inline util::Str<255> NOTIME;     // file shown instead of the time-limit line
inline bool TIME_CHECK = true;    // the time limit is enforced
inline bool CDROPPED = false;     // the carrier was lost

bool CHARIN(char& ch);   // one waiting byte from the caller, if any
void SREAD_CH(char& ch); // one raw wait for a non-zero key
void SREAD_CHAR(char& ch);
bool SKEYPRESSED();
// Whether the caller is gone (carrier lost, or the BBS stopped the door
// after a hang-up): the watch of every program run. The caller's time is
// not watched during a run; it is looked at once the run has ended.
bool CALLER_GONE();
// Ends the visit: carrier loss when the caller is gone, else the time limit.
[[noreturn]] void END_VISIT();

// Time from (h2, m2, s2) to (h1, m1, s1), crossing midnight at most once.
void ELAPSED(int32_t h1, int32_t m1, int32_t s1, int32_t h2, int32_t m2, int32_t s2,
             uint16_t& hours, uint16_t& minutes, uint16_t& seconds);
int16_t TIME_LEFT();  // whole minutes the caller has left

void input_startup();  // every value above back to its program-start value

}  // namespace hingewrk
