// Screen memory drawn on an ANSI terminal: colours, glyphs, and only the
// cells that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/screen_render.h"

namespace {

struct Screen {
  std::array<uint8_t, 80 * 50 * 2> cells{};
  Screen() {
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void put(int x, int y, char c, uint8_t attr) {
    cells[std::size_t((y * 80 + x) * 2)] = uint8_t(c);
    cells[std::size_t((y * 80 + x) * 2 + 1)] = attr;
  }
  void write(int x, int y, const std::string& text, uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) put(x + int(i), y, text[i], attr);
  }
  host::ScreenState state(int cx = 0, int cy = 0, bool visible = true, int rows = 25) const {
    return {cells.data(), rows, cx, cy, visible};
  }
};

TEST(ScreenRender, SgrForPcAttributes) {
  EXPECT_EQ(host::ScreenRenderer::sgr(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(host::ScreenRenderer::sgr(0x1E), "\x1b[0;93;44m");  // yellow on blue
  EXPECT_EQ(host::ScreenRenderer::sgr(0x4C), "\x1b[0;91;41m");  // light red on red
  EXPECT_EQ(host::ScreenRenderer::sgr(0x8F), "\x1b[0;5;97;40m");  // blinking white
  EXPECT_EQ(host::ScreenRenderer::sgr(0x63), "\x1b[0;36;43m");  // cyan on brown
}

TEST(ScreenRender, OnlyChangedCellsAreDrawn) {
  Screen s;
  host::ScreenRenderer r;
  std::string first = r.update(s.state());
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_GE(first.size(), 2000u);
  EXPECT_EQ(r.update(s.state()), "");  // nothing changed, nothing sent
  s.put(9, 4, 'A', 0x1E);
  std::string second = r.update(s.state());
  EXPECT_EQ(second, "\x1b[?25l\x1b[5;10H\x1b[0;93;44mA\x1b[1;1H\x1b[?25h");
  EXPECT_EQ(r.update(s.state(3, 2)), "\x1b[3;4H");  // the cursor alone moves
  EXPECT_EQ(r.update(s.state(3, 2, false)), "\x1b[?25l");
  r.invalidate();
  EXPECT_GE(r.update(s.state(3, 2, false)).size(), 2000u);
}

TEST(ScreenRender, Cp437GlyphsAsUtf8) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0x01, "\u263A"}, {0x07, "\u2022"}, {0x0D, "\u266A"}, {0x1B, "\u2190"}, {'A', "A"},
               {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xC9, "\u2554"}, {0xDB, "\u2588"},
               {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"}};
  for (const Case& c : cases) {
    std::string out;
    host::append_utf8(out, host::cp437_glyph(c.byte));
    EXPECT_EQ(out, c.utf8) << int(c.byte);
  }
  // Every byte has a glyph of its own (0 and 255 look blank, as on the PC).
  std::set<char32_t> seen;
  for (int b = 1; b < 255; ++b) seen.insert(host::cp437_glyph(uint8_t(b)));
  EXPECT_EQ(seen.size(), 254u);
}

// A terminal of a fixed size that understands what the renderer sends
// (cursor moves, other CSI sequences ignored, ASCII text) and records any
// move outside itself.
struct SmallTerminal {
  int rows, cols;
  std::vector<std::string> text;
  int x = 0, y = 0;
  bool moved_outside = false;
  SmallTerminal(int r, int c) : rows(r), cols(c), text(std::size_t(r), std::string(std::size_t(c), ' ')) {}
  void feed(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\x1b') {
        std::size_t end = out.find_first_of("ABCDHJKhlmt", i + 2);
        std::string params = out.substr(i + 2, end - i - 2);
        if (out[end] == 'H') {
          int row = 1, col = 1;
          std::sscanf(params.c_str(), "%d;%d", &row, &col);
          if (row > rows || col > cols) moved_outside = true;
          y = std::min(row, rows) - 1;
          x = std::min(col, cols) - 1;
        } else if (out[end] == 'J') {
          for (auto& line : text) line.assign(std::size_t(cols), ' ');
        }
        i = end;
        continue;
      }
      text[std::size_t(y)][std::size_t(x)] = out[i];
      if (x < cols - 1) ++x;  // autowrap off: the last column is written over
    }
  }
};

// Rows "row 1" .. "row 24" and a status line on row 25.
Screen numbered_rows() {
  Screen s;
  for (int y = 0; y < 24; ++y) s.write(0, y, "row " + std::to_string(y + 1), 0x07);
  s.write(0, 24, "DEMO SYSOP        Reelgate - Node 1        119:46", 0x70);
  return s;
}

TEST(ScreenRender, ATerminalOfTwentyFourRowsKeepsTheStatusLineApart) {
  Screen s = numbered_rows();
  host::ScreenRenderer r;
  r.set_terminal_size(24, 80);
  SmallTerminal t(24, 80);
  t.feed(r.update(s.state(0, 5)));
  EXPECT_FALSE(t.moved_outside);
  EXPECT_EQ(t.text[0].substr(0, 6), "row 1 ");
  EXPECT_EQ(t.text[22].substr(0, 6), "row 23");
  EXPECT_EQ(t.text[23].substr(0, 10), "DEMO SYSOP");
  EXPECT_EQ(t.text[23].substr(43, 6), "119:46");

  // The cursor on row 24 (the leave question): the window moves down one
  // row, and the status line stays where it was.
  const std::string question = "Leave (Y/N)";
  s.write(24, 23, question, 0x0E);
  std::string out = r.update(s.state(24 + int(question.size()), 23));
  t.feed(out);
  EXPECT_FALSE(t.moved_outside);
  EXPECT_EQ(t.text[0].substr(0, 6), "row 2 ");
  EXPECT_EQ(t.text[22].substr(24, question.size()), question);
  EXPECT_EQ(t.text[23].substr(0, 10), "DEMO SYSOP");
  EXPECT_NE(out.find("\x1b[23;" + std::to_string(25 + question.size()) + "H"), std::string::npos)
      << "the cursor stands after the question";

  // Drawing on the status line itself moves no window.
  s.put(43, 24, '8', 0x70);
  std::string status_only = r.update(s.state(24 + int(question.size()), 23));
  t.feed(status_only);
  EXPECT_EQ(status_only.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(t.text[23].substr(43, 6), "819:46");
  EXPECT_EQ(t.text[0].substr(0, 6), "row 2 ");
}

TEST(ScreenRender, NarrowTerminalFollowsTheCursorAcross) {
  Screen s = numbered_rows();
  const std::string prompt = "Volume #:";
  s.write(60, 10, prompt, 0x0F);
  host::ScreenRenderer r;
  r.set_terminal_size(25, 40);
  SmallTerminal t(25, 40);
  t.feed(r.update(s.state(2, 10)));
  EXPECT_FALSE(t.moved_outside);
  EXPECT_EQ(t.text[10].substr(0, 6), "row 11");
  t.feed(r.update(s.state(60 + int(prompt.size()), 10)));
  EXPECT_FALSE(t.moved_outside);
  EXPECT_NE(t.text[10].find(prompt), std::string::npos) << t.text[10];
}

TEST(ScreenRender, ATerminalLargeEnoughOrOfUnknownSizeGetsTheWholeScreen) {
  Screen s = numbered_rows();
  for (auto [rows, cols] : {std::pair{0, 0}, std::pair{25, 80}, std::pair{50, 132}}) {
    host::ScreenRenderer r;
    r.set_terminal_size(rows, cols);
    std::string out = r.update(s.state(0, 5));
    EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos) << rows;
  }
}

}  // namespace
