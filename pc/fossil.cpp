#include "pc/fossil.h"

#include <string>

#include "pc/bus.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/trace.h"

namespace pc {

namespace {

constexpr uint16_t SIGNATURE = 0x1954;
constexpr uint8_t REVISION = 5, HIGHEST_FUNCTION = 0x1B;
constexpr uint16_t NO_PORT = 0x00FF;

// Status bits of functions 00h, 01h and 03h.
constexpr uint8_t AH_INPUT_READY = 0x01, AH_OUTPUT_ROOM = 0x20, AH_OUTPUT_EMPTY = 0x40, AH_TIMEOUT = 0x80;
constexpr uint8_t AL_ALWAYS = 0x08, AL_CARRIER = 0x80;

constinit std::unique_ptr<FossilDriver> driver;  // no guard at every machine point

std::unique_ptr<FossilDriver>& resident() { return driver; }

// Rate bits 7..5 of a line code, in the FOSSIL's own table (000 is 19200
// and 001 is 38400 where the BIOS had 110 and 150).
constexpr uint32_t FOSSIL_RATES[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

host::LineFormat format_from_code(uint8_t code) {
  host::LineFormat f;
  f.baud = FOSSIL_RATES[code >> 5];
  f.data_bits = 5 + (code & 0x03);
  f.stop_bits = (code & 0x04) ? 2 : 1;
  switch ((code >> 3) & 0x03) {
    case 1: f.parity = 'O'; break;
    case 3: f.parity = 'E'; break;
    default: f.parity = 'N'; break;
  }
  return f;
}

}  // namespace

FossilDriver::FossilDriver(std::shared_ptr<host::Line> line) : line_(line ? std::move(line) : host::dead_line()) {}

bool FossilDriver::gone() { return line_->hung_up() || !line_->modem_status().dcd; }

uint16_t FossilDriver::status() {
  uint8_t ah = 0;
  if (line_->input_pending()) ah |= AH_INPUT_READY;
  if (line_->output_room()) ah |= AH_OUTPUT_ROOM;
  if (!line_->output_pending()) ah |= AH_OUTPUT_EMPTY;
  uint8_t al = AL_ALWAYS | (line_->modem_status().dcd ? AL_CARRIER : 0);
  return uint16_t((ah << 8) | al);
}

void FossilDriver::call(Registers& r) {
  if (r.dx == NO_PORT) {
    if (r.ah() == 0x04) r.ax = SIGNATURE;
    return;
  }
  uint8_t byte = r.al();
  switch (r.ah()) {
    case 0x00:
      line_->set_format(format_from_code(r.al()));
      r.ax = status();
      break;
    case 0x01: send_waiting(r); break;
    case 0x02: receive_waiting(r); break;
    case 0x03:
      line_->glance();
      r.ax = status();
      break;
    case 0x04:
      line_->set_control(true, rts_);
      r.ax = SIGNATURE;
      r.bx = uint16_t((REVISION << 8) | HIGHEST_FUNCTION);
      break;
    case 0x05: break;  // the port is let go; DTR stays as it is, so the caller stays on
    case 0x06: line_->set_control(r.al() & 1, rts_); break;
    case 0x08: flush_output(); break;
    case 0x09: line_->purge_output(); break;
    case 0x0A: line_->purge_input(); break;
    case 0x0B:
      r.ax = line_->write(&byte, 1) == 1 ? 1 : 0;
      tally_.out += r.ax;
      break;
    case 0x0C: {
      int next = line_->peek();
      if (next < 0) {
        line_->service(true);
        next = line_->peek();
      }
      r.ax = next < 0 ? 0xFFFF : uint16_t(next);
      break;
    }
    case 0x0F: break;  // flow control is the host line's business
    default: break;
  }
}

// 01h: the byte is queued; while the queue is full the driver waits for the
// host to take some, unless the caller has gone (then it is thrown away).
void FossilDriver::send_waiting(Registers& r) {
  uint8_t byte = r.al();
  while (line_->write(&byte, 1) != 1) {
    line_->service(true);
    if (line_->hung_up()) {
      r.ax = uint16_t((status() | (AH_TIMEOUT << 8)));
      return;
    }
    if (line_->write(&byte, 1) == 1) break;
    release_time_slice();
  }
  ++tally_.out;
  r.ax = status();
}

// 02h: waits for a byte; with no carrier nothing will come, and the call
// reports a time-out instead of waiting for ever.
void FossilDriver::receive_waiting(Registers& r) {
  for (;;) {
    uint8_t byte = 0;
    if (line_->read(&byte, 1) == 1) {
      ++tally_.in;
      r.ax = byte;
      return;
    }
    line_->service(true);
    if (line_->input_pending()) continue;
    if (gone()) {
      r.ax = uint16_t(AH_TIMEOUT << 8);
      return;
    }
    release_time_slice();
  }
}

// 08h: returns once the host has taken every queued byte.
void FossilDriver::flush_output() {
  for (;;) {
    line_->flush();
    if (!line_->output_pending() || line_->hung_up()) return;
    release_time_slice();
  }
}

bool FossilDriver::service() {
  line_->service(false);
  if (trace::on()) trace::carrier("FOSSIL", tally_, line_->modem_status().dcd);
  std::size_t waiting = line_->input_pending();
  bool fresh = waiting > input_seen_;
  input_seen_ = waiting;
  return fresh;
}

void FossilDriver::trace_counts() { trace::counts("FOSSIL", tally_); }

void FossilDriver::release() { line_->release(); }

void install_fossil(std::shared_ptr<host::Line> line) {
  remove_fossil();
  resident() = std::make_unique<FossilDriver>(std::move(line));
  serial_lines_changed();
  set_serial_service([](Registers& r) {
    if (FossilDriver* d = fossil()) d->call(r);
  });
}

FossilDriver* fossil() { return resident().get(); }

void remove_fossil() {
  if (!resident()) return;
  resident()->release();
  resident().reset();
  serial_lines_changed();
}

CommHandle take_comm_handle(int handle) {
  std::shared_ptr<host::Line> line;
  CommHandle result = detail::host().open_comm_handle(handle, line);
  if (result == CommHandle::TAKEN) install_fossil(std::move(line));
  return result;
}

bool caller_line_handed_over() { return fossil() != nullptr; }

}  // namespace pc
