/*
 * Provides screen and system helpers built on BIOS and DOS interrupts, along with shared state:
 * the saved screen buffer, the cursor position, the hex display flag and the DOS version. startup
 * must run before SAVESCREEN or RESTORESCREEN, because it allocates SCREEN. Adapter detection
 * decides both the cursor shape and which video segment is copied.
 */
#include "util/hwutil.h"

#include <cstring>

#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/video.h"
#include "util/text.h"

namespace hwutil {

SCREENTYPE* SCREEN = nullptr;
int16_t X = 1, Y = 1;
bool HEXON = false;
char CH = 0;
uint16_t DOS_MAJOR = 0, DOS_MINOR = 0;

namespace {

constexpr char HEXDIGITS[] = "0123456789ABCDEF";

std::string to_hex_word(uint32_t value) {
  std::string digits;
  // Eight nibbles are written high digit first. Leading zeros are then stripped, and a 0 is
  // prefixed when the first digit is a letter or nothing is left: 255 gives 0FFh and 0 gives 0h.
  for (int shift = 28; shift >= 0; shift -= 4) digits += HEXDIGITS[(value >> shift) & 15];
  std::size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? std::string() : digits.substr(first);
  if (digits.empty() || digits[0] > '9') digits.insert(digits.begin(), '0');
  return digits + 'h';
}

// A number is left alone when the word it ends in already says "hex".
bool word_has_h(const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == 'H' || c == 'h') return true;
    if (c == ' ' || c == '\r' || c == '\n') return false;
  }
  return false;
}

}  // namespace

std::string HEX(uint8_t i) { return {HEXDIGITS[i / 16], HEXDIGITS[i % 16]}; }

// Rewrites each run of decimal digits as hex with an h suffix. A run stays as written when its
// word already contains an h, or when its value is 2000000000 or more. The added carriage return
// flushes a run that ends the text.
void HEXFILT(util::Str<255>& s) {
  const std::string text = s.str() + '\r';
  std::string out, digits;
  uint64_t value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      // The value stops growing at the limit, so a long run cannot overflow and is kept in
      // decimal.
      if (value < 2000000000ULL) value = value * 10 + uint64_t(c - '0');
      continue;
    }
    if (!digits.empty()) {
      if (word_has_h(text, i) || value >= 2000000000ULL)
        out += digits;
      else
        out += to_hex_word(uint32_t(value));
      digits.clear();
      value = 0;
    }
    out += c;
  }
  out.pop_back();  // the carriage return added above
  s = out;
}

std::string VA(int16_t n) {
  util::Str<255> text = std::to_string(n);
  if (HEXON) HEXFILT(text);
  return text.str();
}

std::string STU(std::string_view s) { return util::upcase(s); }

bool EXIST(std::string_view file_name) {
  pc::TextFile file(file_name);
  if (file.reset() != pc::DOS_OK) return false;
  file.close();
  return true;
}

bool ISEGA() {
  pc::Registers r;
  r.ax = 0x1200;
  r.bx = 0x0010;
  pc::Intr(0x10, r);
  // BIOS video function 12h with BL set to 10h reports EGA details; a BIOS without that function
  // leaves BX as it was set.
  return r.bx != 0x0010;
}

ADAPTERTYPE QUERYADAPTERTYPE() {
  if (ISEGA()) {
    pc::Registers r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    pc::Intr(0x10, r);
    return r.bh() == 0 ? EGACOLOR : EGAMONO;
  }
  pc::Registers r;
  pc::Intr(0x11, r);
  // Equipment-list bits 4 and 5 both set mean an 80-column monochrome display.
  return ((r.al() >> 4) & 3) == 3 ? MDA : CGA;
}

void CURSOROFF() {
  pc::Registers r;
  r.ax = 0x0100;
  r.cx = 0x2000;
  pc::Intr(0x10, r);
}

int16_t DETERMINEPOINTS() {
  switch (QUERYADAPTERTYPE()) {
    case CGA: return 8;
    case MDA: return 14;
    default: break;
  }
  pc::Registers r;
  r.ax = 0x1130;
  r.bx = 0x0000;
  pc::Intr(0x10, r);
  return int16_t(r.cx);
}

void CURSORON() {
  int16_t points = DETERMINEPOINTS();
  pc::Registers r;
  r.ax = 0x0100;
  r.set_ch(uint8_t(points - 2));
  r.set_cl(uint8_t(points - 1));
  pc::Intr(0x10, r);
}

uint16_t SCREENADDRESS() {
  switch (QUERYADAPTERTYPE()) {
    case MDA:
    case EGAMONO: return 0xB000;
    default: return 0xB800;
  }
}

void SAVESCREEN() {
  if (uint8_t* screen = pc::memory(SCREENADDRESS(), 0)) std::memcpy(SCREEN->data(), screen, SCREEN->size());
  X = int16_t(pc::wherex());
  Y = int16_t(pc::wherey());
}

void RESTORESCREEN() {
  if (uint8_t* screen = pc::memory(SCREENADDRESS(), 0)) std::memcpy(screen, SCREEN->data(), SCREEN->size());
  pc::gotoxy(X, Y);
}

uint16_t DOSVER(uint16_t& minor) {
  pc::Registers r;
  r.ax = 0x3000;
  pc::Intr(0x21, r);
  minor = r.ah();
  return r.al();
}

void startup() {
  DOS_MAJOR = DOSVER(DOS_MINOR);
  HEXON = false;
  // The save area is taken once for the whole run.
  if (SCREEN == nullptr) SCREEN = new SCREENTYPE{};
}

}  // namespace hwutil
