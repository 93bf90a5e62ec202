// The console unit on top of text screen memory: window, cursor, colours,
// writing with control characters, text modes; plus the keyboard, the
// speaker and delays. Coordinates are 1-based, relative to the window.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Text modes as the video BIOS numbers them; FONT8X8 added to CO80 selects
// the tall mode (43 rows on EGA, 50 on VGA; this machine gives 50).
constexpr uint16_t BW80 = 2;
constexpr uint16_t CO80 = 3;
constexpr uint16_t MONO = 7;
constexpr uint16_t FONT8X8 = 256;

void window(int x1, int y1, int x2, int y2);
void gotoxy(int x, int y);  // a position outside the window is ignored
int wherex();
int wherey();
void clrscr();
void clreol();
void textcolor(int color);       // 16 and above also set the blink bit
void textbackground(int color);  // taken mod 8
uint8_t text_attr();
void set_text_attr(uint8_t attr);
void write(char c);              // CR, LF, backspace and bell handled
void write(std::string_view text);
void writeln(std::string_view text = {});
uint16_t text_mode();            // the current mode (LastMode)
void set_text_mode(uint16_t mode);
int screen_rows();               // 25, 43 or 50
int window_top();                // window corners, 1-based, absolute
int window_bottom();
int window_left();
int window_right();

bool keypressed();
char readkey();                  // extended keys: 0, then the scan code
std::string read_line(std::size_t limit = 255);  // typed line, backspace edits

void sound(unsigned hz);
void nosound();
void delay(unsigned ms);

}  // namespace pc
