// The caller record: what the door layer knows of the caller, the line and
// its own settings. It sits with the hand-off units that fill it at start-up
// (the control file, the command line and the BBS drop file); the door layer
// above reads it from here. The fields keep the door layer's names.
#pragma once
#include <cstdint>

#include "util/str.h"

namespace hingewrk {

inline uint8_t BBS_SOFTWARE = 0;
inline util::Str<30> USER_FIRST_NAME;
inline util::Str<30> USER_LAST_NAME;
inline uint16_t USER_ACCESS_LEVEL = 0;
inline int16_t BBS_TIME_LEFT = 0;
inline uint8_t COM_PORT = 0;
inline uint16_t BAUD_RATE = 0;
inline uint8_t NODE_NUM = 0;
inline bool LOCAL = false;
inline uint8_t GRAPHICS = 0;
inline bool COLOR1 = false;
inline bool COLOR_CHG = false;
inline util::Str<70> BOARD_NAME;
inline util::Str<30> SYSOP_FIRST_NAME;
inline util::Str<30> SYSOP_LAST_NAME;
inline uint16_t MAXTIME = 0;
inline bool QUIET = false;
inline bool LOCALCOL = false;
inline uint8_t STATFORE = 0;
inline uint8_t STATBACK = 0;
inline bool STATLINE = false;
inline bool LINE43 = false;
inline bool FOSSILIO = false;
inline util::Str<255> DOORFILEPATH;
inline bool SBON = false;
inline uint16_t SBINT = 0;
inline uint16_t SBADDR = 0;

// Every field back to zero, false or empty, as at program start.
inline void RESET_CALLER_RECORD() {
  BBS_SOFTWARE = 0; USER_FIRST_NAME.clear(); USER_LAST_NAME.clear();
  USER_ACCESS_LEVEL = 0; BBS_TIME_LEFT = 0; COM_PORT = 0; BAUD_RATE = 0;
  NODE_NUM = 0; LOCAL = false; GRAPHICS = 0; COLOR1 = false; COLOR_CHG = false;
  BOARD_NAME.clear(); SYSOP_FIRST_NAME.clear(); SYSOP_LAST_NAME.clear();
  MAXTIME = 0; QUIET = false; LOCALCOL = false; STATFORE = 0; STATBACK = 0;
  STATLINE = false; LINE43 = false; FOSSILIO = false; DOORFILEPATH.clear();
  SBON = false; SBINT = 0; SBADDR = 0;
}

}  // namespace hingewrk
