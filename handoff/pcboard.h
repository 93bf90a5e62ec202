// PCBoard's drop file: one binary record of 128 bytes, in the layout of
// PCBoard 12 or of PCBoard 14. Integers are little-endian, character fields
// are fixed-width and padded, times of the older layout are Microsoft Binary
// Format singles.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace hwovr {

static_assert(std::endian::native == std::endian::little,
              "the records are read as they lie in the file");

// b1 b2 b3 b4 in file order: b4 the exponent, bit 7 of b3 the sign.
using BASIC_REAL_TYPE = std::array<uint8_t, 4>;

template <std::size_t N>
using Chars = std::array<char, N>;

#pragma pack(push, 1)
struct PCB_SYS_REC {
  Chars<2> DISPLAY;
  Chars<2> PRINTER;
  Chars<2> PAGE_BELL;
  Chars<2> ALARM;
  Chars<2> SYSOP_NEXT;
  Chars<4> BAUD;
  Chars<25> NAME;
  char XPERT;
  char NULLS;
  Chars<15> FIRSTNAME;
  Chars<2> GRAPHICS;
  Chars<12> PASSWORD;
  int16_t USERNUM;
  BASIC_REAL_TYPE TIME_ON;
  BASIC_REAL_TYPE TIME_LIMIT;
  BASIC_REAL_TYPE OPEN_TIME;
  Chars<5> TIME_LOGGED;
  int16_t CONFERENCE;
  std::array<int16_t, 9> JOINED;
  int16_t TIME_ADDED;
  Chars<8> DOWN_LIMIT;
  int16_t UPLOAD_CREDIT;
  Chars<4> SLANGUAGE;
  Chars<2> ERRCHECK;
  char NODECHAT;
};

struct PCB14FILETYPE {
  Chars<2> DISPLAY;
  Chars<2> PRINTER;
  Chars<2> PAGEBELL;
  Chars<2> CALLALARM;
  char SYSOPNEXT;
  Chars<2> MODEMTYPE;
  char GRAPHLVL;
  char NODECHAT;
  Chars<5> BAUDOPEN;
  Chars<5> BAUDRATE;
  int16_t RECORDNUM;
  Chars<15> FIRSTNAME;
  Chars<12> PASSWORD;
  int16_t TIMELOGON;
  int16_t TIMEUSED;
  Chars<5> LOGONSTR;
  int16_t TIMELIMIT;
  int16_t BYTELMTDL;
  char CONFEXIT;
  Chars<5> CONFFLAGS;
  Chars<5> CONFSCAN;
  int16_t CONFTIME;
  int16_t TIMECRED;
  Chars<4> LANGUAGE;
  Chars<25> NAME;
  int16_t TIMELEFT;
  char NODENUM;
  Chars<5> EVENTTIME;
  Chars<2> EVENTFLAG;
  Chars<2> EVENTMOVE;
  Chars<4> MSGRECALL;
  char COMPORTID;
  Chars<2> RESERVED;
};
#pragma pack(pop)

static_assert(sizeof(PCB_SYS_REC) == 128 && sizeof(PCB14FILETYPE) == 128);
static_assert(offsetof(PCB_SYS_REC, NAME) == 14 && offsetof(PCB_SYS_REC, TIME_ON) == 72 &&
              offsetof(PCB_SYS_REC, NODECHAT) == 127);
static_assert(offsetof(PCB14FILETYPE, FIRSTNAME) == 25 && offsetof(PCB14FILETYPE, NAME) == 84 &&
              offsetof(PCB14FILETYPE, TIMELEFT) == 109 && offsetof(PCB14FILETYPE, COMPORTID) == 125);

}  // namespace hwovr
