// Text screen memory drawn on an ANSI terminal: CP437 glyphs as UTF-8,
// attributes as SGR colours with blink, and only the cells that changed
// since the last update.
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

  static std::string sgr(uint8_t attr);

 private:
  std::vector<uint8_t> shown_;
  int rows_ = 0;
  bool valid_ = false;
  int attr_ = -1;
  int at_x_ = -1, at_y_ = -1;
  int cursor_x_ = -1, cursor_y_ = -1;
  int cursor_visible_ = -1;
};

}  // namespace host
