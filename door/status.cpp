// The status line on the local console's bottom row, and the time limit,
// which is applied whenever the line is drawn.
#include "door/status.h"

#include <string>

#include "handoff/caller.h"
#include "door/display.h"
#include "door/input.h"
#include "door/output.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/services.h"
#include "util/hwutil.h"

namespace hingewrk {
namespace {

constexpr int TIME_COLUMN = 70;
constexpr int TITLE_CENTRE = 40;

// Set while the time-limit message or the NOTIME file is being shown: the
// display's own key waits come back here and must not start another.
bool time_limit_showing = false;
std::string notice;  // shown instead of the title when set

// What the console had when the drawing began, put back when it is done.
struct SavedConsole {
  int x, y;
  int16_t tcolor, bcolor;
  uint8_t attr;
};

SavedConsole enter_status_row() {
  SavedConsole saved{pc::wherex(), pc::wherey(), TCOLOR, BCOLOR, pc::text_attr()};
  hwutil::CURSOROFF();
  pc::window(1, 1, 80, NUMLINES);
  TEXTCOLOR(STATFORE);
  TEXTBACKGROUND(STATBACK);
  return saved;
}

void leave_status_row(const SavedConsole& saved) {
  TEXTCOLOR(saved.tcolor);
  TEXTBACKGROUND(saved.bcolor);
  // TCOLOR and BCOLOR do not know colours set by the ANSI interpreter
  // during a file display; the attribute itself is put back as it was.
  pc::set_text_attr(saved.attr);
  pc::window(1, 1, 80, NUMLINES - 1);
  pc::gotoxy(saved.x, saved.y);
  hwutil::CURSORON();
}

// Writes on the status row without touching its last cell: a character
// there would wrap the cursor and scroll the whole screen.
void write_on_row(int column, std::string_view text) {
  if (column < 1) column = 1;
  if (column >= 80) return;
  pc::gotoxy(column, NUMLINES);
  pc::write(text.substr(0, std::size_t(80 - column)));
}

void draw_fixed_parts() {
  pc::gotoxy(1, NUMLINES);
  pc::clreol();
  write_on_row(1, USER_FIRST_NAME + " " + USER_LAST_NAME);
  std::string title = notice.empty() ? PROGNAME + " - Node " + std::to_string(NODE_NUM) : notice;
  write_on_row(TITLE_CENTRE - int(title.size() / 2), title);
}

void draw_time() {
  pc::TimeOfDay now = pc::time_of_day();
  uint16_t hours = 0, minutes = 0, seconds = 0;
  ELAPSED(now.hour, now.minute, now.second, ST_HR, ST_MN, ST_SC, hours, minutes, seconds);
  // Minutes and seconds of the caller's time still to come: 30 minutes
  // show as "30:00", one second later as "29:59". Past the end (the limit
  // not enforced) the line stays at "0:00".
  int32_t left = (int32_t(BBS_TIME_LEFT) + TIME_CREDIT) * 60 -
                 ((int32_t(hours) * 60 + minutes) * 60 + seconds);
  if (left < 0) left = 0;
  int32_t s = left % 60;
  std::string shown = std::to_string(left / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
  write_on_row(TIME_COLUMN, shown + "   ");
}

[[noreturn]] void time_limit_exit() {
  time_limit_showing = true;
  pc::sysop_log("Time limit reached");
  if (!NOTIME.empty()) {
    DISPLAYFILE(NOTIME);
  } else {
    SWRITELN("(*** Time limit exceeded ***)");
  }
  SWRITELN("");
  pc::Halt(0);
}

bool time_is_up() { return TIME_CHECK && TIME_LEFT() < MINTIME; }

}  // namespace

void SYSOP_NOTICE(std::string_view text) {
  notice = text;
  FIRSTTIME = true;  // the next drawing of the line puts it up
}

void DISPLAY_STATUS() {
  SavedConsole saved = enter_status_row();
  if (FIRSTTIME) {
    draw_fixed_parts();
    FIRSTTIME = false;
  }
  draw_time();
  leave_status_row(saved);
  if (!time_is_up()) return;
  if (!time_limit_showing) time_limit_exit();
  // A key wait inside the time-limit display: the display goes on, but a
  // caller who leaves it waiting still cannot hold the line for more than
  // one further minute.
  if (TIME_CHECK && TIME_LEFT() < int32_t(MINTIME) - 1) {
    SWRITELN("");
    pc::Halt(0);
  }
}

void status_startup() {
  FIRSTTIME = true;
  PROGNAME = "Your Door Name";
  NUMLINES = 25;
  time_limit_showing = false;
  notice.clear();
}

}  // namespace hingewrk
