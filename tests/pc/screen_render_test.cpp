// Screen memory drawn on an ANSI terminal: colours, glyphs, and only the
// cells that changed.
#include <gtest/gtest.h>

#include <array>
#include <set>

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

}  // namespace
