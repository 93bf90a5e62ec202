// Keys from both sides. SREAD_CH is the one wait: it watches the carrier,
// takes a byte from the caller or a key from the sysop, keeps the status
// line up to date and gives up the time slice while nothing happens.
// SREAD_CHAR turns the caller's ANSI cursor keys into control characters.
#include "door/input.h"

#include <algorithm>

#include "handoff/caller.h"
#include "door/hotkeys.h"
#include "door/output.h"
#include "door/status.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "pc/services.h"
#include "serial/comio.h"

namespace hingewrk {
namespace {

constexpr char UP_ARROW = 72;
constexpr char DOWN_ARROW = 80;

// A sysop's key was waiting when the last round took a caller's byte.
bool SYSOP_KEY_NEXT = false;

[[noreturn]] void carrier_lost() {
  pc::sysop_log("Carrier lost");
  pc::writeln("");
  pc::writeln("Carrier Dropped, returning to BBS.");
  CDROPPED = true;
  pc::Halt(0);
}

// A key from the sysop: an extended key is offered to the hot keys, and the
// Up and Down arrows move the caller's time by two minutes.
char local_key() {
  char a = pc::readkey();
  if (a == 0 && pc::keypressed()) {
    a = pc::readkey();
    PROCESSALTKEYS(a);
    if (a == UP_ARROW) {
      TIME_CREDIT = int16_t(TIME_CREDIT + 2);
      a = 0;
    } else if (a == DOWN_ARROW) {
      TIME_CREDIT = int16_t(TIME_CREDIT - 2);
      a = 0;
    }
  }
  return a;
}

// The status line is drawn when a wait starts and then whenever the clock's
// second changes, however fast or slow the rounds go.
struct StatusPacer {
  bool drawn = false;
  uint16_t second = 0;

  void round() {
    if (!STATLINE) return;
    uint16_t now = pc::time_of_day().second;
    if (drawn && now == second) return;
    drawn = true;
    second = now;
    DISPLAY_STATUS();
  }
};

// The caller's carrier is gone; in a local mode, a caller's line the
// environment names has hung up (nobody is left to serve).
bool caller_gone() { return LOCAL ? pc::caller_line_gone() : !comio::ASYNCCARRIERPRESENT(); }

// Nobody may be watching the status line's clock, and then the machine
// sleeps long between rounds: it is woken when the caller's time runs out,
// so the time limit still ends the visit to the second.
void wake_at_time_limit() {
  if (!TIME_CHECK || !STATLINE) return;  // the status line's round takes the time-limit way out
  pc::TimeOfDay now = pc::time_of_day();
  int32_t start = int32_t(ST_HR) * 3600 + ST_MN * 60 + ST_SC;
  int32_t at = int32_t(now.hour) * 3600 + now.minute * 60 + now.second;
  if (at < start) at += 24 * 3600;
  // TIME_LEFT counts whole minutes gone: it drops below MINTIME at this.
  int32_t limit = (int32_t(BBS_TIME_LEFT) + TIME_CREDIT - MINTIME + 1) * 60;
  // Past it (the time limit's own display waits for a key): every second.
  int32_t seconds = std::max(limit - (at - start), 1);
  pc::wake_by(pc::milliseconds() + uint64_t(seconds) * 1000 - uint64_t(now.hundredths) * 10);
}

}  // namespace

bool CALLER_GONE() { return caller_gone(); }

void END_VISIT() {
  if (caller_gone()) carrier_lost();
  DISPLAY_STATUS();  // takes the time-limit way out
  pc::Halt(0);
}

bool CHARIN(char& ch) {
  if (!comio::ASYNCCHARPRESENT()) return false;
  comio::ASYNCRECEIVECHAR(ch);
  return true;
}

void SREAD_CH(char& ch) {
  char a = 0;
  CHARORIGIN = LOCALCHAR;
  StatusPacer status;
  while (true) {
    if (caller_gone()) carrier_lost();
    // A sysop's key seen behind a caller's byte is taken first in the next
    // round, ahead of whatever else the caller has queued: a paste must not
    // hold off the hot keys. Neither side's key is dropped.
    bool from_caller = false;
    if (SYSOP_KEY_NEXT && pc::keypressed()) {
      a = local_key();
    } else {
      from_caller = !LOCAL && CHARIN(a);
      if (from_caller) CHARORIGIN = REMOTECHAR;
      if ((!from_caller || a == 0) && pc::keypressed()) a = local_key();
    }
    SYSOP_KEY_NEXT = from_caller && a != 0 && pc::keypressed();
    status.round();
    if (a != 0) break;
    wake_at_time_limit();
    pc::release_time_slice();
  }
  ch = a;
}

void SREAD_CHAR(char& ch) {
  CURLINENUM = 1;
  do {
    if (!MACRO.empty()) {
      ch = MACRO[0];
      MACRO = MACRO.view().substr(1);
      continue;
    }
    do {
      ch = 0;
      if (FOULED_UP != 0) {
        ch = FOULED_UP;
        FOULED_UP = 0;
        continue;
      }
      char k1 = 0;
      SREAD_CH(k1);
      if (k1 == 14) {
        k1 = 1;
        MACRO = MACRO_STR;
      }
      // Give the rest of an escape sequence time to arrive.
      pc::delay(20);
      if (k1 == 27 && SKEYPRESSED()) {
        char k2 = 0;
        SREAD_CH(k2);
        if (k2 == '[') {
          SREAD_CH(k2);
          if (k2 >= '1' && k2 <= '9' && SKEYPRESSED()) SREAD_CH(k2);
          switch (k2) {
            case 'A': ch = 5; break;
            case 'B': ch = 24; break;
            case 'C': ch = 4; break;
            case 'D': ch = 19; break;
            default: break;  // not a cursor key: the sequence is dropped
          }
        } else {
          ch = 27;
          FOULED_UP = k2;
        }
      } else {
        ch = k1;
      }
    } while (ch == 0);
  } while (ch == 1);
}

bool SKEYPRESSED() {
  bool b = false;
  if (!LOCAL) b = comio::ASYNCCHARPRESENT();
  if (!b) b = pc::keypressed();
  if (!MACRO.empty()) b = true;
  return b;
}

void ELAPSED(int32_t h1, int32_t m1, int32_t s1, int32_t h2, int32_t m2, int32_t s2,
             uint16_t& hours, uint16_t& minutes, uint16_t& seconds) {
  if (h1 < h2) h1 += 24;
  int32_t d = (h1 * 3600 + m1 * 60 + s1) - (h2 * 3600 + m2 * 60 + s2);
  hours = d >= 3600 ? uint16_t(d / 3600) : 0;
  d -= (d / 3600) * 3600;
  minutes = d >= 60 ? uint16_t(d / 60) : 0;
  d -= (d / 60) * 60;
  seconds = uint16_t(d);
}

int16_t TIME_LEFT() {
  pc::TimeOfDay now = pc::time_of_day();
  uint16_t hours = 0, minutes = 0, seconds = 0;
  ELAPSED(now.hour, now.minute, now.second, ST_HR, ST_MN, ST_SC, hours, minutes, seconds);
  int32_t left = int32_t(BBS_TIME_LEFT) - (int32_t(hours) * 60 + minutes) + TIME_CREDIT;
  return int16_t(left);
}

void input_startup() {
  CHARORIGIN = LOCALCHAR;
  FOULED_UP = 0;
  MACRO.clear();
  MACRO_STR.clear();
  TIME_CREDIT = 0;
  ST_HR = ST_MN = ST_SC = 0;
  MINTIME = 1;
  NOTIME.clear();
  TIME_CHECK = true;
  CDROPPED = false;
  SYSOP_KEY_NEXT = false;
}

}  // namespace hingewrk
