// Terminal key sequences to PC keys.
#include <gtest/gtest.h>

#include "host/keys.h"

using host::Key;
using host::KeyDecoder;

namespace {

// Feeds every byte at time 1000 ms. With wait_out, expiring at exactly 1000 + ESCAPE_WAIT_MS
// flushes anything still held; without it, only sequences already complete come out.
std::vector<Key> decode(std::string_view bytes, bool wait_out = true) {
  KeyDecoder d;
  std::vector<Key> keys;
  for (char c : bytes) d.feed(uint8_t(c), 1000, keys);
  if (wait_out) d.expire(1000 + KeyDecoder::ESCAPE_WAIT_MS, keys);
  return keys;
}

// What each byte gives when taken on its own, which is what a cut-short or unknown sequence must
// turn into.
std::vector<Key> ordinary(std::string_view bytes) {
  std::vector<Key> keys;
  for (char c : bytes) keys.push_back(host::ordinary_key(uint8_t(c)));
  return keys;
}

// An extended key: character 0 together with a scan code.
Key ext(uint8_t scan) { return {0, scan}; }

TEST(KeyDecoding, Table) {
  struct Case {
    const char* bytes;
    uint8_t scan;
  } cases[] = {
      {"\x1b[A", 0x48}, {"\x1b[B", 0x50}, {"\x1b[C", 0x4D}, {"\x1b[D", 0x4B},
      {"\x1bOA", 0x48}, {"\x1bOD", 0x4B}, {"\x1b[1;5C", 0x4D},
      {"\x1b[H", 0x47}, {"\x1b[F", 0x4F}, {"\x1bOH", 0x47}, {"\x1bOF", 0x4F},
      {"\x1b[1~", 0x47}, {"\x1b[7~", 0x47}, {"\x1b[4~", 0x4F}, {"\x1b[8~", 0x4F},
      {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51}, {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53},
      {"\x1bOP", 0x3B}, {"\x1bOQ", 0x3C}, {"\x1bOR", 0x3D}, {"\x1bOS", 0x3E},
      {"\x1b[11~", 0x3B}, {"\x1b[12~", 0x3C}, {"\x1b[13~", 0x3D}, {"\x1b[14~", 0x3E},
      {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42},
      {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44}, {"\x1b[[A", 0x3B}, {"\x1b[[E", 0x3F},
      {"\x1b[Z", 0x0F},
      {"\x1b" "a", 0x1E}, {"\x1b" "A", 0x1E}, {"\x1bq", 0x10}, {"\x1bp", 0x19}, {"\x1bz", 0x2C},
      {"\x1bm", 0x32}, {"\x1bl", 0x26}, {"\x1b" "1", 0x78}, {"\x1b" "0", 0x81},
  };
  // Decoded without the wait, so each sequence must finish on its last byte. ESC plus a letter
  // gives the Alt scan code regardless of case: "a" and "A" both give 0x1E.
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, false), std::vector<Key>{ext(c.scan)}) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoding, OrdinaryKeys) {
  EXPECT_EQ(decode("aZ9 "), (std::vector<Key>{{'a', 0}, {'Z', 0}, {'9', 0}, {' ', 0}}));
  // DEL (0x7f) becomes Backspace, character 8 with scan 0x0E; CR keeps Enter's scan code 0x1C.
  EXPECT_EQ(decode("\x7f"), (std::vector<Key>{Key{8, 0x0E}}));  // Backspace
  EXPECT_EQ(decode("\r"), (std::vector<Key>{Key{13, 0x1C}}));
  // Control bytes and high bytes pass through as characters with scan code 0.
  EXPECT_EQ(decode("\x03\x80\xff"), (std::vector<Key>{{3, 0}, {0x80, 0}, {0xFF, 0}}));
}

TEST(KeyDecoding, LoneEscapeAfterTheWait) {
  KeyDecoder d;
  std::vector<Key> keys;
  d.feed(0x1b, 1000, keys);
  // One millisecond before the wait ends, the ESC is still held; at exactly the wait it comes out
  // as Escape, character 27 with scan 0x01.
  d.expire(1000 + KeyDecoder::ESCAPE_WAIT_MS - 1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(d.pending());
  d.expire(1000 + KeyDecoder::ESCAPE_WAIT_MS, keys);
  EXPECT_EQ(keys, (std::vector<Key>{Key{27, 0x01}}));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoding, PartialAndUnknownSequencesBecomeOrdinaryKeys) {
  struct Case {
    const char* bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\x1b[", ordinary("\x1b[")},                      // cut short
      {"\x1b[1", ordinary("\x1b[1")},
      {"\x1b[2", ordinary("\x1b[2")},
      {"\x1bO", ordinary("\x1bO")},
      {"\x1b[[", ordinary("\x1b[[")},
      {"\x1b[99~", ordinary("\x1b[99~")},                // unknown
      {"\x1b[~", ordinary("\x1b[~")},
      {"\x1b[E", ordinary("\x1b[E")},
      {"\x1b[?1;2c", ordinary("\x1b[?1;2c")},
      {"\x1bOx", ordinary("\x1bOx")},
      {"\x1b[[Z", ordinary("\x1b[[Z")},
      {"\x1b[1\x01", ordinary("\x1b[1\x01")},           // a control byte inside
      {"\x1b[55555555555555[", ordinary("\x1b[55555555555555[")},  // a number too big for any key
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(decode(cases[i].bytes), cases[i].keys) << testing::PrintToString(cases[i].bytes);
  // A run of parameters longer than any key sequence is let go at once.
  std::string endless = "\x1b[" + std::string(40, '1');
  // The input is 42 bytes and is not waited out; at least 17 keys must already have come out,
  // starting with the ESC, so the decoder gives up on the run instead of holding it.
  auto keys = decode(endless, false);
  EXPECT_GE(keys.size(), 17u);
  EXPECT_EQ(keys[0], (Key{27, 0x01}));
}

TEST(KeyDecoding, EscapeFollowedByOtherThings) {
  // ESC ESC: the first is a key; the second may start a sequence.
  EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<Key>{{27, 0x01}, ext(0x48)}));
  // ESC then a non-letter: ESC and that key.
  EXPECT_EQ(decode("\x1b!"), (std::vector<Key>{{27, 0x01}, {'!', 0}}));
  // Enter after ESC keeps its scan code 0x1C.
  EXPECT_EQ(decode("\x1b\r"), (std::vector<Key>{{27, 0x01}, {13, 0x1C}}));
  // A new sequence inside an unfinished one: the old one is ordinary keys.
  EXPECT_EQ(decode("\x1b[1\x1b[B"), (std::vector<Key>{{27, 0x01}, {'[', 0}, {'1', 0}, ext(0x50)}));
  // Keys after a sequence.
  EXPECT_EQ(decode("\x1b[Bx"), (std::vector<Key>{ext(0x50), {'x', 0}}));
}

TEST(KeyDecoding, RandomBytesNeverHang) {
  // Whatever arrives, every byte comes out once the wait has passed.
  uint32_t seed = 12345;
  // 2000 rounds of 12 bytes from a fixed-seed linear congruential generator, so a failing input
  // repeats on every run.
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (int i = 0; i < 12; ++i) {
      seed = seed * 1103515245 + 12345;
      const char alphabet[] = "\x1b[O0123456789;~ABCDHFPZqz\x7f\r";
      // The high bits of the state pick a byte from the alphabet; sizeof alphabet - 1 leaves out
      // the terminating NUL.
      bytes += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    KeyDecoder d;
    std::vector<Key> keys;
    for (char c : bytes) d.feed(uint8_t(c), 0, keys);
    d.expire(KeyDecoder::ESCAPE_WAIT_MS, keys);
    EXPECT_FALSE(d.pending());
    // No byte produces more than one key, and with nothing pending every byte has been accounted
    // for.
    EXPECT_LE(keys.size(), bytes.size());
  }
}

}  // namespace
