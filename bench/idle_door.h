// The door layer set up for a remote caller with the status line on, as
// the idle benchmarks wait for a key: the FOSSIL driver on port 1.
#pragma once
#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "door/status.h"
#include "pc/clock.h"
#include "serial/comio.h"

inline void set_up_door() {
  using namespace hingewrk;
  RESET_CALLER_RECORD();
  output_startup();
  input_startup();
  status_startup();
  LOCAL = false;
  COLOR_CHG = true;
  LOCALCOL = true;
  STATLINE = true;
  STATBACK = 7;
  USER_FIRST_NAME = "BENCH";
  USER_LAST_NAME = "CALLER";
  NODE_NUM = 1;
  BBS_TIME_LEFT = 60;
  MORECHK = false;
  pc::TimeOfDay now = pc::time_of_day();
  ST_HR = now.hour;
  ST_MN = now.minute;
  ST_SC = now.second;
  comio::ASYNCSELECTFOSSIL();
  comio::ASYNCSELECTPORT(1);
  comio::ASYNCSETBAUD(38400);
}
