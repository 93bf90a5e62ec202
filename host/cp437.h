// Code page 437 to Unicode, for drawing screen memory on a UTF-8 terminal.
#pragma once
#include <string>

namespace host {

char32_t cp437_glyph(unsigned char byte);
void append_utf8(std::string& out, char32_t c);  // code points below 10000h

}  // namespace host
