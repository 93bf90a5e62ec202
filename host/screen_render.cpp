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

void ScreenRenderer::set_terminal_size(int rows, int columns) {
  if (rows == term_rows_ && columns == term_cols_) return;
  term_rows_ = rows;
  term_cols_ = columns;
  valid_ = false;
}

namespace {

// The first of `shown` places of `total` that keeps `at` in view, moving
// from `first` only as far as it must.
int follow(int first, int shown, int total, int at) {
  if (at < first) first = at;
  if (at >= first + shown) first = at - shown + 1;
  if (first > total - shown) first = total - shown;
  return first < 0 ? 0 : first;
}

}  // namespace

std::string ScreenRenderer::update(const ScreenState& screen) {
  std::string out;
  // The part of the screen the terminal can show.
  const int rows = term_rows_ > 0 && term_rows_ < screen.rows ? term_rows_ : screen.rows;
  const int cols = term_cols_ > 0 && term_cols_ < COLUMNS ? term_cols_ : COLUMNS;
  const bool pinned = rows < screen.rows && rows >= 2;  // the bottom row kept apart
  const int window = pinned ? rows - 1 : rows;
  const int scrolled = pinned ? screen.rows - 1 : screen.rows;
  int top = top_, left = left_;
  if (!(pinned && screen.cursor_y == screen.rows - 1)) top = follow(top_, window, scrolled, screen.cursor_y);
  if (rows == screen.rows) top = 0;
  left = follow(left_, cols, COLUMNS, screen.cursor_x);
  if (top != top_ || left != left_) valid_ = false;
  top_ = top;
  left_ = left;
  auto screen_row = [&](int ty) { return pinned && ty == rows - 1 ? screen.rows - 1 : top + ty; };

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
  for (int ty = 0; ty < rows; ++ty) {
    const int y = screen_row(ty);
    for (int tx = 0; tx < cols; ++tx) {
      std::size_t i = std::size_t((y * COLUMNS + left + tx) * 2);
      uint8_t ch = screen.cells[i], attr = screen.cells[i + 1];
      if (shown_[i] == ch && shown_[i + 1] == attr) continue;
      if (!drawing) {
        out += "\x1b[?25l";  // no cursor flicker across the drawing
        drawing = true;
        cursor_visible_ = 0;
      }
      if (at_x_ != tx || at_y_ != ty) out += move_to(tx, ty);
      if (attr_ != attr) out += sgr(attr);
      append_utf8(out, cp437_glyph(ch));
      shown_[i] = ch;
      shown_[i + 1] = attr;
      attr_ = attr;
      at_y_ = ty;
      // After the last column the terminal's cursor position is unsure.
      at_x_ = tx + 1 < cols ? tx + 1 : -1;
    }
  }
  // The cursor where its cell is shown; a cursor outside the window (on a
  // screen row hidden behind the pinned bottom row) is not shown.
  int cx = screen.cursor_x - left, cy = screen.cursor_y - top;
  if (pinned && screen.cursor_y == screen.rows - 1) cy = rows - 1;
  const bool inside = cx >= 0 && cx < cols && cy >= 0 && cy < (screen.cursor_y == screen.rows - 1 ? rows : window);
  if (drawing || at_x_ != cx || at_y_ != cy || cursor_x_ != cx || cursor_y_ != cy) {
    if (inside && (at_x_ != cx || at_y_ != cy)) out += move_to(cx, cy);
    at_x_ = cursor_x_ = inside ? cx : -1;
    at_y_ = cursor_y_ = inside ? cy : -1;
  }
  int visible = screen.cursor_visible && inside ? 1 : 0;
  if (cursor_visible_ != visible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
  return out;
}

}  // namespace host
