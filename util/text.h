// The small text services every unit shares: number conversion, upper-casing
// of a to z only, and reading DOS text-file lines into limited texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos.h"
#include "util/str.h"

namespace util {

// Leading blanks skipped, an optional sign, then decimal digits or "$" and
// hexadecimal digits of either case. Anything else, or no digit, gives 0.
// The full value, wrapped to 64 bits; number<T> cuts it to the field's width.
int64_t number_value(std::string_view text);
template <class T>
T number(std::string_view text) {
  return static_cast<T>(static_cast<uint64_t>(number_value(text)));
}

char upcase(char c);                      // a to z only
std::string upcase(std::string_view text);

// Reads one line of a text file into a limited text (the rest of a longer
// line is skipped). Returns the DOS error number.
template <std::size_t N>
int read_line(pc::TextFile& file, Str<N>& line) {
  std::string text;
  int error = file.read_line(text, N);
  line = text;
  return error;
}

}  // namespace util
