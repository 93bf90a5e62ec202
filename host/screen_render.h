// Text screen memory drawn on an ANSI terminal: CP437 glyphs as UTF-8,
// attributes as SGR colours with blink, and only the cells that changed
// since the last update.
//
// A terminal smaller than the screen (one that ignored the request to
// resize) shows a window of it, so that no row is drawn over another: the
// screen's bottom row (the status line) stays on the terminal's bottom
// row, and the rows above show the part of the rest that holds the cursor,
// moving only when the cursor leaves it. Columns past the terminal's width
// are cut the same way, the window following the cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ScreenState {
  const uint8_t* cells;  // character, attribute; 80 per row
  int rows;
  int cursor_x, cursor_y;  // 0-based
  bool cursor_visible;
};

class ScreenRenderer {
 public:
  // The bytes that take the terminal from what it shows to `screen`.
  std::string update(const ScreenState& screen);
  // The terminal's contents are unknown: the next update redraws it all.
  void invalidate() { valid_ = false; }
  // The terminal's size; 0 for a size not known (the screen is drawn whole).
  void set_terminal_size(int rows, int columns);

  static std::string sgr(uint8_t attr);

 private:
  std::vector<uint8_t> shown_;
  int rows_ = 0;
  bool valid_ = false;
  int attr_ = -1;
  int at_x_ = -1, at_y_ = -1;
  int cursor_x_ = -1, cursor_y_ = -1;
  int cursor_visible_ = -1;
  int term_rows_ = 0, term_cols_ = 0;
  int top_ = 0, left_ = 0;  // the first screen row and column in the window
};

}  // namespace host
