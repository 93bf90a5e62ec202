/*
 * Matches a file name against a DOS pattern by splitting both at their last full stop and
 * comparing name with name and extension with extension. A recursive matcher does each comparison,
 * so a '*' never reaches across the dot.
 */
#include "wildcard.h"

namespace dlz {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool part_match(std::string_view p, std::string_view s) {
  if (p.empty()) return s.empty();
  if (p[0] == '*') {
    // Tries every split point, from matching nothing to taking the whole rest.
    for (std::size_t i = 0; i <= s.size(); ++i)
      if (part_match(p.substr(1), s.substr(i))) return true;
    return false;
  }
  if (p[0] == '?') {
    // DOS lets "?" stand for nothing at the end of a part ("A?.TXT" takes "A.TXT").
    if (s.empty()) return part_match(p.substr(1), s);
    return part_match(p.substr(1), s.substr(1));
  }
  return !s.empty() && fold(p[0]) == fold(s[0]) && part_match(p.substr(1), s.substr(1));
}

void split(std::string_view full, std::string_view& name, std::string_view& ext) {
  // Without a dot the extension is empty and matches only an empty extension, so "*." and "README"
  // select names without one.
  std::size_t dot = full.rfind('.');
  name = dot == std::string_view::npos ? full : full.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view{} : full.substr(dot + 1);
}

}  // namespace

bool dos_match(std::string_view pattern, std::string_view name) {
  std::string_view pn, pe, nn, ne;
  split(pattern, pn, pe);
  split(name, nn, ne);
  return part_match(pn, nn) && part_match(pe, ne);
}

}  // namespace dlz
