// What passes on the spy socket between the door and reelgate-spy.
//
// From the door to the spy, messages: a type byte, the body's length in two
// bytes (low byte first), then the body.
//
//   'H' hello     version (1 byte, SPY_VERSION). The first message a spy
//                 that is let in receives.
//   'S' screen    the node's whole console: rows (25, 43 or 50), cursor
//                 column and row (0-based), flags (bit 0: cursor shown), bells
//                 rung since the last screen (at most 255), then rows x 80
//                 cells of character (code page 437) and attribute. Each one
//                 stands alone, so frames a slow spy misses cost nothing.
//   'E' end       the door's exit code (1 byte), then a report, possibly
//                 empty. The door closes the socket after it.
//   'R' refused   why, as text; the door closes the socket after it.
//
// A message of another type is skipped by its length.
//
// From the spy to the door: the bytes the sysop's terminal sends, as they
// come. The door reads them as keys of its local keyboard, exactly as it
// reads the terminal it runs on.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/screen_render.h"

namespace host::spy {

constexpr uint8_t SPY_VERSION = 1;
constexpr char HELLO = 'H', SCREEN = 'S', END = 'E', REFUSED = 'R';
constexpr std::size_t HEADER = 3;
constexpr std::size_t SCREEN_HEAD = 5;  // rows, cursor column, cursor row, flags, bells
constexpr int COLUMNS = 80;
constexpr int MAX_ROWS = 50;
constexpr std::size_t MAX_BODY = SCREEN_HEAD + std::size_t(MAX_ROWS) * COLUMNS * 2;

inline std::string message(char type, std::string_view body) {
  std::string out;
  out += type;
  out += char(body.size() & 0xFF);
  out += char((body.size() >> 8) & 0xFF);
  out += body;
  return out;
}

struct Message {
  char type;
  std::string_view body;
};

// Takes the first whole message off the front of `buffer`; false while it
// is still incomplete.
inline bool take_message(std::string_view& buffer, Message& out) {
  if (buffer.size() < HEADER) return false;
  std::size_t length = uint8_t(buffer[1]) | std::size_t(uint8_t(buffer[2])) << 8;
  if (buffer.size() < HEADER + length) return false;
  out = {buffer[0], buffer.substr(HEADER, length)};
  buffer.remove_prefix(HEADER + length);
  return true;
}

inline std::string screen_message(const ScreenState& s, unsigned bells) {
  std::string body;
  body += char(s.rows);
  body += char(s.cursor_x);
  body += char(s.cursor_y);
  body += char(s.cursor_visible ? 1 : 0);
  body += char(bells > 255 ? 255 : bells);
  body.append(reinterpret_cast<const char*>(s.cells), std::size_t(s.rows) * COLUMNS * 2);
  return message(SCREEN, body);
}

// A screen body read back; false when it does not hold a whole screen.
struct Screen {
  int rows = 0, cursor_x = 0, cursor_y = 0;
  bool cursor_visible = false;
  unsigned bells = 0;
  std::string_view cells;
};
inline bool read_screen(std::string_view body, Screen& out) {
  if (body.size() < SCREEN_HEAD) return false;
  int rows = uint8_t(body[0]);
  if (rows < 1 || rows > MAX_ROWS || body.size() != SCREEN_HEAD + std::size_t(rows) * COLUMNS * 2) return false;
  out.rows = rows;
  out.cursor_x = std::min<int>(uint8_t(body[1]), COLUMNS - 1);
  out.cursor_y = std::min<int>(uint8_t(body[2]), rows - 1);
  out.cursor_visible = body[3] & 1;
  out.bells = uint8_t(body[4]);
  out.cells = body.substr(SCREEN_HEAD);
  return true;
}

}  // namespace host::spy
