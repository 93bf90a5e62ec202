// Text screen memory as the adapter holds it: a character byte and an
// attribute byte per cell, row by row, at B800h (colour) or B000h (mono).
#pragma once
#include <cstdint>
#include <cstddef>

namespace pc {

constexpr uint16_t COLOR_SEGMENT = 0xB800;
constexpr uint16_t MONO_SEGMENT = 0xB000;

// Points at screen memory for the given segment and offset; only the text
// screen's segment of the current adapter is mapped (others return nullptr).
uint8_t* memory(uint16_t segment, uint16_t offset);
std::size_t screen_bytes();  // 80 x rows x 2

enum class Adapter { CGA, EGA_COLOR, EGA_MONO, MDA, VGA_COLOR };
void set_adapter(Adapter adapter);  // what the video BIOS reports
Adapter adapter();

struct CursorShape { uint8_t start, end; bool hidden; };
CursorShape cursor_shape();

}  // namespace pc
