// The spy wire: messages come whole however the stream is cut, and a
// screen that does not hold what it claims is refused.
#include <gtest/gtest.h>

#include <vector>

#include "host/spy_wire.h"

namespace spy = host::spy;

// Each cut splits the stream into two parts fed one after the other, so a message can be broken in
// its length, its type or its body; a cut of 1 or the size less one leaves only a byte on one
// side.
TEST(SpyWire, MessagesComeWholeWhereverTheStreamIsCut) {
  std::vector<uint8_t> cells(50 * 80 * 2);
  // A pattern of i * 7 makes each cell byte differ from its neighbours, so a byte shifted or
  // dropped by reassembly shows in the final compare.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t(i * 7);
  host::ScreenState state{cells.data(), 50, 79, 49, false};
  // A type the reader does not know, 'Z', still comes out as a whole message, and 300 bells are
  // asked for where the screen holds at most 255.
  std::string stream = spy::message(spy::HELLO, "\x01") + spy::screen_message(state, 300) +
                       spy::message('Z', "a later kind") + spy::message(spy::END, std::string("\x00", 1));
  for (std::size_t cut : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4000), stream.size() - 1}) {
    std::string buffer;
    std::vector<spy::Message> got;
    std::vector<std::string> bodies;
    // Only whole messages leave `buffer`; what `take_message` leaves in `rest` is a partial
    // message kept for the next part.
    for (std::string_view part : {std::string_view(stream).substr(0, cut), std::string_view(stream).substr(cut)}) {
      buffer += part;
      std::string_view rest = buffer;
      spy::Message m;
      while (spy::take_message(rest, m)) {
        got.push_back({m.type, {}});
        bodies.emplace_back(m.body);
      }
      buffer.erase(0, buffer.size() - rest.size());
    }
    ASSERT_EQ(got.size(), 4u) << "cut at " << cut;
    EXPECT_EQ(got[0].type, spy::HELLO);
    EXPECT_EQ(got[2].type, 'Z');
    EXPECT_EQ(bodies[3], std::string("\x00", 1));
    spy::Screen s;
    ASSERT_TRUE(spy::read_screen(bodies[1], s));
    EXPECT_EQ(s.rows, 50);
    EXPECT_EQ(s.cursor_x, 79);
    EXPECT_EQ(s.cursor_y, 49);
    EXPECT_FALSE(s.cursor_visible);
    EXPECT_EQ(s.bells, 255u);  // as many as a byte holds
    EXPECT_EQ(s.cells, std::string_view(reinterpret_cast<const char*>(cells.data()), cells.size()));
  }
}

// Cells must be exactly rows * 160 bytes; 0x19 with 25 * 160 cells is the one good body, and 50
// rows pass in the test above while 51 do not.
TEST(SpyWire, ScreenThatDoesNotHoldItsRowsIsRefused) {
  std::string cells(25 * 160, ' ');
  struct Case {
    std::string body;
    bool good;
  } cases[] = {
      {std::string("\x19\x00\x00\x01\x00", 5) + cells, true},
      {std::string("\x19\x00\x00\x01\x00", 5) + cells.substr(1), false},  // one byte short
      {std::string("\x19\x00\x00\x01\x00", 5) + cells + " ", false},      // one byte over
      {std::string("\x00\x00\x00\x01\x00", 5), false},                    // no rows
      {std::string("\x33\x00\x00\x01\x00", 5) + std::string(51 * 160, ' '), false},  // 51 rows
      {"\x19\x00", false},
  };
  for (const Case& c : cases) {
    spy::Screen s;
    EXPECT_EQ(spy::read_screen(c.body, s), c.good) << c.body.size();
  }
  // A cursor beyond the screen stays on it.
  spy::Screen s;
  // The cursor values are past column 79 and row 24, and are pulled back to the last column and
  // row.
  ASSERT_TRUE(spy::read_screen(std::string("\x19\xC8\x40\x01\x00", 5) + cells, s));
  EXPECT_EQ(s.cursor_x, 79);
  EXPECT_EQ(s.cursor_y, 24);
}
