#include "serial/hwfossil.h"

#include "pc/cpu.h"

namespace hwfossil {

int16_t PORT_NUM = 0;

namespace {

constexpr uint8_t SERIAL_INTERRUPT = 0x14;
constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;
constexpr uint8_t INPUT_AVAILABLE = 0x01;  // AH of the status
constexpr uint8_t CARRIER_DETECT = 0x80;   // AL of the status

pc::Registers request(uint8_t function, uint8_t al = 0, uint16_t bx = 0) {
  pc::Registers r;
  r.set_ah(function);
  r.set_al(al);
  r.bx = bx;
  r.dx = uint16_t(PORT_NUM);
  pc::Intr(SERIAL_INTERRUPT, r);
  return r;
}

}  // namespace

void ASYNC_SEND(char CH) { request(0x01, uint8_t(CH)); }

bool ASYNC_RECEIVE(char& CH) {
  CH = 0;
  if (!(request(0x03).ah() & INPUT_AVAILABLE)) return false;
  CH = char(request(0x02).al());
  return true;
}

bool ASYNC_CARRIER_PRESENT() { return request(0x03).al() & CARRIER_DETECT; }

bool ASYNC_BUFFER_CHECK() { return request(0x03).ah() & INPUT_AVAILABLE; }

bool ASYNC_INIT_FOSSIL() { return request(0x04, 0, 0).ax == FOSSIL_SIGNATURE; }

void ASYNC_DEINIT_FOSSIL() { request(0x05); }

void ASYNC_FLUSH_OUTPUT() { request(0x08); }

void ASYNC_PURGE_OUTPUT() { request(0x09); }

// The rate goes in bits 7..5 of the line code; the low bits 03h are 8 data
// bits, no parity, 1 stop bit. Rates the table does not know get 19200.
void ASYNC_SET_BAUD(int16_t N) {
  uint8_t code;
  switch (N) {
    case 300: code = 0x43; break;
    case 1200: code = 0x83; break;
    case 2400: code = 0xA3; break;
    case 4800: code = 0xC3; break;
    case 9600: code = 0xE3; break;
    default: code = 0x03; break;  // 19200, and anything else
  }
  request(0x00, code);
}

void startup() { PORT_NUM = 0; }

}  // namespace hwfossil
