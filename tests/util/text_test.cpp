// Number conversion, upper-casing and the DOS text-file line reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "pc/testing/machine.h"
#include "tests/support/support.h"
#include "util/str.h"
#include "util/text.h"

namespace {

// Leading blanks, one sign, then decimal digits or '$' with hex digits in either case are read.
// Anything left over (a trailing blank included), a second sign, or no digits at all gives 0.
TEST(Number, Conversions) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"42", 42},     {"   42", 42},   {"-17", -17},   {"+8", 8},      {"$1F", 31},   {"$ff", 255},
      {"-$10", -16},  {"  $7fFF", 32767}, {"", 0},     {"   ", 0},     {"-", 0},      {"$", 0},
      {"12a", 0},     {"42 ", 0},     {"1F", 0},      {"0x10", 0},    {"--1", 0},    {"$G", 0},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(util::number_value(c.text), c.value) << '"' << c.text << '"';
}

// Narrow types keep only the low bits of the full value: 65537 in 16 bits is 1, -1 in an unsigned
// byte is 255, and $1FF is 255.
TEST(Number, CutToTheFieldsWidth) {
  EXPECT_EQ(util::number<int16_t>("32768"), -32768);
  EXPECT_EQ(util::number<int16_t>("65537"), 1);
  EXPECT_EQ(util::number<uint8_t>("$1FF"), 255);
  EXPECT_EQ(util::number<uint8_t>("-1"), 255);
  EXPECT_EQ(util::number<int32_t>("99999999999"), int32_t(uint32_t(99999999999ULL)));
}

TEST(Upcase, OnlyAToZ) {
  EXPECT_EQ(util::upcase("abcxyz ABC 09 {}`@"), "ABCXYZ ABC 09 {}`@");
  EXPECT_EQ(util::upcase("\x84\xE1\xA4"), "\x84\xE1\xA4");  // CP437 accented letters stay
  EXPECT_EQ(util::upcase('q'), 'Q');
  EXPECT_EQ(util::upcase('['), '[');
}

// Whatever does not fit is dropped without error, whether it comes from assignment, appending a
// string or a character, or copying into a shorter Str.
TEST(Str, KeepsItsFirstNCharacters) {
  util::Str<5> s = "abcdefgh";
  EXPECT_EQ(s.view(), "abcde");
  s = "xy";
  s += "1234567";
  EXPECT_EQ(s.view(), "xy123");
  s += 'z';
  EXPECT_EQ(s.view(), "xy123");
  util::Str<3> t = s;
  EXPECT_EQ(t.view(), "xy1");
}

class TextLines : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
  }
  void put(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  // Reads to the end of the file, expecting 0 from the reset and from each read, with every line
  // cut to limit characters.
  std::vector<std::string> lines(const std::string& name, std::size_t limit = 255) {
    pc::TextFile f(name);
    EXPECT_EQ(f.reset(), 0);
    std::vector<std::string> out;
    while (!f.eof()) {
      std::string line;
      EXPECT_EQ(f.read_line(line, limit), 0);
      out.push_back(line);
    }
    return out;
  }
  test_support::ScratchDir scratch_;
  // Declared after scratch_, so the directory exists when its path is copied. lines opens the bare
  // name, which works because the scratch directory is current.
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(TextLines, EndAtCrCrLfOrBareLf) {
  // CR LF counts as one end. In "four\n\r\n" the LF ends "four" and the CR LF then ends an empty
  // line.
  put("t.txt", "one\r\ntwo\rthree\nfour\n\r\nsix");
  EXPECT_EQ(lines("t.txt"), (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));
}

TEST_F(TextLines, CtrlZEndsTheFile) {
  put("t.txt", "one\r\ntwo\x1Ahidden\r\n");
  EXPECT_EQ(lines("t.txt"), (std::vector<std::string>{"one", "two"}));
  // A Ctrl-Z right after the last line end adds no empty line.
  put("u.txt", "only\r\n\x1A");
  EXPECT_EQ(lines("u.txt"), (std::vector<std::string>{"only"}));
}

TEST_F(TextLines, LongLineKeepsItsStartAndTheRestIsSkipped) {
  put("t.txt", "abcdefghij\r\nnext\r\n");
  // With a limit of 4 the reader keeps "abcd" and skips to the line end, so the next read starts
  // at "next". read_line into a Str takes its limit from the Str's capacity of 3.
  EXPECT_EQ(lines("t.txt", 4), (std::vector<std::string>{"abcd", "next"}));
  util::Str<3> s;
  pc::TextFile f("t.txt");
  ASSERT_EQ(f.reset(), 0);
  EXPECT_EQ(util::read_line(f, s), 0);
  EXPECT_EQ(s.view(), "abc");
  EXPECT_EQ(util::read_line(f, s), 0);
  EXPECT_EQ(s.view(), "nex");
}

TEST_F(TextLines, CrLfSplitAcrossTheReadBuffer) {
  // The reader works in 4096-byte chunks; a CR at the end of one and its LF
  // at the start of the next must still be one line end.
  std::string first(4095, 'x');
  // 4095 x's put the CR on the last byte of the first 4096-byte chunk.
  put("t.txt", first + "\r\nafter\r\n");
  auto got = lines("t.txt", 5000);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], first);
  EXPECT_EQ(got[1], "after");
}

}  // namespace
