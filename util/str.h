// A text of at most N characters (bytes in code page 437). Storing a longer
// value keeps its first N characters, as every text field of the door does.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// Holds a std::string that every assignment and append keeps at N characters or fewer by dropping
// the excess.
template <std::size_t N>
class Str {
 public:
  static constexpr std::size_t capacity = N;

  Str() = default;
  Str(std::string_view text) { assign(text); }
  Str(const char* text) { assign(text); }
  Str(const std::string& text) { assign(text); }
  // Converting from another size truncates to this N, so a Str<5> built from a Str<255> holding
  // abcdefg keeps abcde.
  template <std::size_t M>
  Str(const Str<M>& other) { assign(other.view()); }

  Str& operator=(std::string_view text) { assign(text); return *this; }
  Str& operator=(const char* text) { assign(text); return *this; }
  Str& operator=(const std::string& text) { assign(text); return *this; }
  template <std::size_t M>
  Str& operator=(const Str<M>& other) { assign(other.view()); return *this; }

  void assign(std::string_view text) { text_.assign(text.substr(0, std::min(text.size(), N))); }
  Str& operator+=(std::string_view text) {
    // Appends only what fits: with N of 5, abc plus defg becomes abcde.
    text_.append(text.substr(0, std::min(text.size(), N - text_.size())));
    return *this;
  }
  Str& operator+=(char c) {
    // A character beyond capacity is dropped without notice.
    if (text_.size() < N) text_.push_back(c);
    return *this;
  }

  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }
  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  std::size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }
  char& operator[](std::size_t i) { return text_[i]; }
  void clear() { text_.clear(); }
  // Growing past N stops at N.
  void resize(std::size_t n) { text_.resize(std::min(n, N)); }

  // Comparison is by exact bytes, so case counts.
  friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }
  // The concatenations return a plain std::string, so their result is not limited until it is
  // assigned back into a Str.
  friend std::string operator+(const Str& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const Str& b) { return std::string(a) + b.str(); }

 private:
  std::string text_;
};

}  // namespace util
