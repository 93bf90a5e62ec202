/*
 * Parses signed decimal text, or $-prefixed hexadecimal text, into a wrapped 64-bit value, and
 * upper-cases ASCII letters.
 */
#include "util/text.h"

namespace util {

namespace {

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int64_t number_value(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  // A sign or $ with nothing after it gives 0, and so does empty or all-blank text.
  if (i == text.size()) return 0;  // no digit at all
  // Unsigned arithmetic: a value too long for the field wraps, never traps.
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = digit_value(text[i], hex);
    // Any stray character, trailing blanks included, makes the whole text 0: 12a gives 0.
    if (d < 0) return 0;
    value = value * (hex ? 16 : 10) + uint64_t(d);
  }
  // Negation is done in unsigned arithmetic: -$1F first gives 31, then 0 minus 31 wraps to -31 on
  // the cast.
  if (negative) value = uint64_t(0) - value;
  return static_cast<int64_t>(value);
}

char upcase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upcase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upcase(c);
  return out;
}

}  // namespace util
