// Text screen memory and the video BIOS: adapter identification, cursor
// shape, character cell height, video mode and cursor position.
#include "pc/video.h"

#include "pc/crt.h"
#include "pc/state.h"

namespace pc {
namespace detail {

namespace {

bool mono_adapter(Adapter a) { return a == Adapter::MDA || a == Adapter::EGA_MONO; }
bool ega_class(Adapter a) { return a == Adapter::EGA_COLOR || a == Adapter::EGA_MONO || a == Adapter::VGA_COLOR; }

// Scan lines of a character cell in the current mode.
int cell_height() {
  Machine& m = machine();
  switch (m.adapter) {
    case Adapter::CGA: return 8;
    case Adapter::MDA: return 14;
    case Adapter::EGA_COLOR:
    case Adapter::EGA_MONO: return m.rows > 25 ? 8 : 14;
    case Adapter::VGA_COLOR: return m.rows > 25 ? 8 : 16;
  }
  return 16;
}

void ega_information(Registers& r) {
  Adapter a = machine().adapter;
  if (!ega_class(a)) return;  // CGA and MDA don't know the call: BX unchanged
  r.set_bh(mono_adapter(a) ? 1 : 0);
  r.set_bl(3);  // 256K of video memory
  r.cx = 0x0009;  // feature bits 0, switch setting 9 (enhanced colour display)
}

}  // namespace

uint16_t screen_segment() { return mono_adapter(machine().adapter) ? MONO_SEGMENT : COLOR_SEGMENT; }

void video_bios(Registers& r) {
  Machine& m = machine();
  switch (r.ah()) {
    case 0x00:  // set video mode
      set_text_mode(r.al());
      break;
    case 0x01:  // set cursor shape; bit 5 of the start line hides it
      m.cursor.start = r.ch() & 0x1F;
      m.cursor.end = r.cl() & 0x1F;
      m.cursor.hidden = (r.ch() & 0x20) != 0;
      break;
    case 0x02:  // set cursor position (page 0)
      if (r.dh() < m.rows && r.dl() < COLUMNS) {
        m.cursor_y = r.dh();
        m.cursor_x = r.dl();
      }
      break;
    case 0x03:  // get cursor position and shape
      r.dx = uint16_t((m.cursor_y << 8) | m.cursor_x);
      r.cx = uint16_t(((m.cursor.start | (m.cursor.hidden ? 0x20 : 0)) << 8) | m.cursor.end);
      break;
    case 0x0F:  // get video mode
      r.set_al(uint8_t(m.mode & 0xFF));
      r.set_ah(COLUMNS);
      r.set_bh(0);
      break;
    case 0x11:
      if (r.al() == 0x30 && ega_class(m.adapter)) {  // character generator information
        r.cx = uint16_t(cell_height());
        r.set_dl(uint8_t(m.rows - 1));
      }
      break;
    case 0x12:
      if (r.bl() == 0x10) ega_information(r);
      break;
    default: break;
  }
}

void equipment_list(Registers& r) {
  // Bits 4-5: initial video mode (0 EGA/VGA, 2 80x25 colour, 3 80x25 mono);
  // bit 1 a maths coprocessor, bits 9-11 four serial ports.
  unsigned video = 0;
  switch (machine().adapter) {
    case Adapter::CGA: video = 2; break;
    case Adapter::MDA:
    case Adapter::EGA_MONO: video = 3; break;
    default: video = 0; break;
  }
  r.ax = uint16_t((4u << 9) | (video << 4) | 0x0003);
}

}  // namespace detail

using namespace detail;

uint8_t* memory(uint16_t segment, uint16_t offset) {
  if (segment != screen_segment() || offset >= screen_bytes()) return nullptr;
  return machine().screen.data() + offset;
}

std::size_t screen_bytes() { return std::size_t(COLUMNS) * std::size_t(machine().rows) * 2; }

void set_adapter(Adapter a) {
  machine().adapter = a;
  set_text_mode(mono_adapter(a) ? MONO : CO80);
}

Adapter adapter() { return machine().adapter; }

CursorShape cursor_shape() { return machine().cursor; }

}  // namespace pc
