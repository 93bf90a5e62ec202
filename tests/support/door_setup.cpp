/*
 * Brings the door's units up by hand in a fixed order: the utility and serial units, a reset
 * caller record, then output, input and status. It then fills in the caller's name, node 1 and the
 * minutes left. The visit's start time is taken from the clock at this moment, and the FOSSIL
 * driver is selected on port 1 at 38400 bits per second.
 */
#include "tests/support/door_setup.h"

#include "door/hingewrk.h"
#include "pc/clock.h"
#include "serial/comio.h"
#include "util/hwutil.h"

namespace test_support {

void set_up_door(std::string_view first_name, std::string_view last_name, int16_t minutes) {
  using namespace hingewrk;
  // The units the key wait needs; the ANSI unit would greet the console.
  hwutil::startup();
  comio::startup();
  RESET_CALLER_RECORD();
  output_startup();
  input_startup();
  status_startup();
  LOCAL = false;
  COLOR_CHG = true;
  LOCALCOL = true;
  STATLINE = true;
  STATBACK = 7;
  USER_FIRST_NAME = first_name;
  USER_LAST_NAME = last_name;
  NODE_NUM = 1;
  BBS_TIME_LEFT = minutes;
  MORECHK = false;
  pc::TimeOfDay now = pc::time_of_day();
  ST_HR = now.hour;
  ST_MN = now.minute;
  ST_SC = now.second;
  comio::ASYNCSELECTFOSSIL();
  comio::ASYNCSELECTPORT(1);
  comio::ASYNCSETBAUD(38400);
}

}  // namespace test_support
