// The console unit: a text window over screen memory with its own cursor,
// wrap and scroll, writing with the control characters a DOS console knows.
#include "pc/crt.h"

#include <algorithm>

#include "pc/state.h"

namespace pc {
namespace detail {

namespace {

// Each cell is two bytes, the character and then the attribute, laid out row by row across the
// whole screen. (x, y) are 0-based absolute coordinates, so x=2, y=1 starts at byte (COLUMNS + 2)
// * 2.
uint8_t* cell(int x, int y) { return &machine().screen[std::size_t((y * COLUMNS + x) * 2)]; }

void fill(int left, int top, int right, int bottom, uint8_t attr) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      cell(x, y)[0] = ' ';
      cell(x, y)[1] = attr;
    }
}

void scroll_up() {
  Machine& m = machine();
  for (int y = m.win_top; y < m.win_bottom; ++y)
    std::copy_n(cell(m.win_left, y + 1), (m.win_right - m.win_left + 1) * 2, cell(m.win_left, y));
  fill(m.win_left, m.win_bottom, m.win_right, m.win_bottom, m.attr);
}

void line_feed() {
  Machine& m = machine();
  if (m.cursor_y < m.win_bottom)
    ++m.cursor_y;
  else
    scroll_up();
}

void put(char c) {
  Machine& m = machine();
  switch (c) {
    case '\r': m.cursor_x = m.win_left; return;
    case '\n': line_feed(); return;
    case '\b':
      if (m.cursor_x > m.win_left) --m.cursor_x;
      return;
    case '\a': ++m.bells; return;
    default: break;
  }
  uint8_t* p = cell(m.cursor_x, m.cursor_y);
  p[0] = uint8_t(c);
  p[1] = m.attr;
  // Writing the last column moves the cursor down at once. A full-width line followed by CR LF
  // therefore leaves an empty line after it.
  if (++m.cursor_x > m.win_right) {  // wrap at the window's right edge
    m.cursor_x = m.win_left;
    line_feed();
  }
}

}  // namespace

void set_rows(int rows) {
  Machine& m = machine();
  m.rows = rows;
  m.win_left = 0;
  m.win_top = 0;
  m.win_right = COLUMNS - 1;
  m.win_bottom = rows - 1;
  m.cursor_x = m.cursor_y = 0;
}

}  // namespace detail

using namespace detail;

void window(int x1, int y1, int x2, int y2) {
  Machine& m = machine();
  // The arguments are 1-based absolute corners. A reversed or off-screen corner leaves the window
  // and the cursor unchanged, and a valid call homes the cursor.
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > COLUMNS || y2 > m.rows) return;
  m.win_left = x1 - 1;
  m.win_top = y1 - 1;
  m.win_right = x2 - 1;
  m.win_bottom = y2 - 1;
  m.cursor_x = m.win_left;
  m.cursor_y = m.win_top;
}

void gotoxy(int x, int y) {
  Machine& m = machine();
  // The coordinates are relative to the window: gotoxy(1,1) after window(10,5,...) sets the
  // 0-based absolute cursor to (9,4).
  int ax = m.win_left + x - 1, ay = m.win_top + y - 1;
  if (x < 1 || y < 1 || ax > m.win_right || ay > m.win_bottom) return;
  m.cursor_x = ax;
  m.cursor_y = ay;
}

int wherex() { return machine().cursor_x - machine().win_left + 1; }
int wherey() { return machine().cursor_y - machine().win_top + 1; }

void clrscr() {
  Machine& m = machine();
  fill(m.win_left, m.win_top, m.win_right, m.win_bottom, m.attr);
  m.cursor_x = m.win_left;
  m.cursor_y = m.win_top;
}

void clreol() {
  Machine& m = machine();
  fill(m.cursor_x, m.cursor_y, m.win_right, m.cursor_y, m.attr);
}

void textcolor(int color) {
  Machine& m = machine();
  // The background bits are kept, the low nibble sets the foreground, and blink is set above 15,
  // so textcolor(17) gives foreground 1 with blink.
  m.attr = uint8_t((m.attr & 0x70) | (color & 0x0F) | (color > 0x0F ? 0x80 : 0));
}

void textbackground(int color) {
  Machine& m = machine();
  // Only bits 4..6 change, so blink and foreground survive. textbackground(9) gives background 1.
  m.attr = uint8_t((m.attr & 0x8F) | ((color & 7) << 4));
}

uint8_t text_attr() { return machine().attr; }
void set_text_attr(uint8_t attr) { machine().attr = attr; }

void write(char c) {
  put(c);
  host().console_written(std::string_view(&c, 1), false);
  machine_point();
}

void write(std::string_view text) {
  for (char c : text) put(c);
  host().console_written(text, false);
  machine_point();
}

void writeln(std::string_view text) {
  for (char c : text) put(c);
  put('\r');
  put('\n');
  // CR LF change only the screen cells. The host gets the bare text, with true standing for the
  // line end.
  host().console_written(text, true);
  machine_point();
}

uint16_t text_mode() { return machine().mode; }

void set_text_mode(uint16_t mode) {
  Machine& m = machine();
  int rows = 25;
  // CGA and MDA never get the tall font. The FONT8X8 bit is dropped from the stored mode, so
  // text_mode() reports the plain mode.
  bool tall_possible = m.adapter != Adapter::CGA && m.adapter != Adapter::MDA;
  if ((mode & FONT8X8) && tall_possible)
    rows = (m.adapter == Adapter::VGA_COLOR) ? 50 : 43;
  else
    mode &= ~FONT8X8;
  m.mode = mode;
  m.screen.fill(0);
  set_rows(rows);
  m.attr = 0x07;
  fill(0, 0, COLUMNS - 1, rows - 1, m.attr);
  // The BIOS puts the underline cursor back with every mode set.
  int height = (m.adapter == Adapter::CGA || rows > 25) ? 8 : (m.adapter == Adapter::VGA_COLOR ? 16 : 14);
  m.cursor = {uint8_t(height - 2), uint8_t(height - 1), false};
}

int screen_rows() { return machine().rows; }
int window_top() { return machine().win_top + 1; }
int window_bottom() { return machine().win_bottom + 1; }
int window_left() { return machine().win_left + 1; }
int window_right() { return machine().win_right + 1; }

}  // namespace pc
