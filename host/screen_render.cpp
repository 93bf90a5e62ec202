#include "host/screen_render.h"

#include "host/cp437.h"

namespace host {

namespace {

constexpr int COLUMNS = 80;
// PC colour order (blue first) to ANSI order (red first).
constexpr int ANSI_COLOR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string move_to(int x, int y) { return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H"; }

}  // namespace

std::string ScreenRenderer::sgr(uint8_t attr) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  s += std::to_string((fg & 8 ? 90 : 30) + ANSI_COLOR[fg & 7]);
  s += ";" + std::to_string(40 + ANSI_COLOR[bg]) + "m";
  return s;
}

std::string ScreenRenderer::update(const ScreenState& screen) {
  std::string out;
  const std::size_t size = std::size_t(screen.rows) * COLUMNS * 2;
  if (!valid_ || rows_ != screen.rows) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(size, 0);
    for (std::size_t i = 0; i < size; i += 2) shown_[i + 1] = 0xFF;  // no cell matches: all are drawn
    rows_ = screen.rows;
    valid_ = true;
    attr_ = -1;
    at_x_ = at_y_ = -1;
    cursor_x_ = cursor_y_ = cursor_visible_ = -1;
  }
  bool drawing = false;
  for (int y = 0; y < screen.rows; ++y) {
    for (int x = 0; x < COLUMNS; ++x) {
      std::size_t i = std::size_t((y * COLUMNS + x) * 2);
      uint8_t ch = screen.cells[i], attr = screen.cells[i + 1];
      if (shown_[i] == ch && shown_[i + 1] == attr) continue;
      if (!drawing) {
        out += "\x1b[?25l";  // no cursor flicker across the drawing
        drawing = true;
        cursor_visible_ = 0;
      }
      if (at_x_ != x || at_y_ != y) out += move_to(x, y);
      if (attr_ != attr) out += sgr(attr);
      append_utf8(out, cp437_glyph(ch));
      shown_[i] = ch;
      shown_[i + 1] = attr;
      attr_ = attr;
      at_y_ = y;
      // After the last column the terminal's cursor position is unsure.
      at_x_ = x + 1 < COLUMNS ? x + 1 : -1;
    }
  }
  if (drawing || at_x_ != screen.cursor_x || at_y_ != screen.cursor_y || cursor_x_ != screen.cursor_x ||
      cursor_y_ != screen.cursor_y) {
    if (at_x_ != screen.cursor_x || at_y_ != screen.cursor_y) out += move_to(screen.cursor_x, screen.cursor_y);
    at_x_ = cursor_x_ = screen.cursor_x;
    at_y_ = cursor_y_ = screen.cursor_y;
  }
  int visible = screen.cursor_visible ? 1 : 0;
  if (cursor_visible_ != visible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
  return out;
}

}  // namespace host
