#include "host/twin_line.h"

#include <algorithm>

namespace host {

TwinLine::TwinLine(std::size_t queue) : out_(queue) {}

void TwinLine::type(std::string_view bytes) {
  if (!gone_) (on_look_ ? wire_ : typed_).append(bytes);
}

std::string TwinLine::take_sent() {
  service();
  std::string s;
  s.swap(sent_);
  return s;
}

void TwinLine::hang_up() {
  gone_ = true;
  status_.dcd = false;
  typed_.clear();
  wire_.clear();
  out_.clear();
}

void TwinLine::set_carrier(bool up) { status_.dcd = up && !gone_; }
void TwinLine::set_cts(bool up) { status_.cts = up; }

std::size_t TwinLine::read(uint8_t* into, std::size_t max) {
  std::size_t n = std::min(max, typed_.size());
  typed_.copy(reinterpret_cast<char*>(into), n);
  typed_.erase(0, n);
  return n;
}

std::size_t TwinLine::write(const uint8_t* bytes, std::size_t n) {
  if (gone_) return n;
  return out_.push(bytes, n);
}

void TwinLine::service(bool now) {
  if (now) {
    typed_ += wire_;
    wire_.clear();
  }
  if (holding_ || gone_) return;
  uint8_t chunk[512];
  // With every_ = 3, only every third service that is neither held nor gone moves a byte: services
  // 1 and 2 return here, and service 3 takes one byte.
  if (every_ && ++services_ % every_) return;
  std::size_t left = every_ ? 1 : out_.size();
  while (left) {
    std::size_t n = out_.pop(chunk, std::min(left, sizeof chunk));
    if (!n) break;
    sent_.append(reinterpret_cast<char*>(chunk), n);
    left -= n;
  }
}

void TwinLine::set_control(bool dtr, bool rts) {
  dtr_ = dtr;
  rts_ = rts;
}

}  // namespace host
