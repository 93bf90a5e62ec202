// The in-memory twin of a byte line, for tests: the test holds the caller's
// end (types bytes, reads what the door sent, drops the carrier) and sees
// what the door did to the line (DTR, RTS, speed and format, release).
#pragma once
#include <string>
#include <string_view>

#include "host/line.h"
#include "host/line_queue.h"

namespace host {

class TwinLine : public Line {
 public:
  explicit TwinLine(std::size_t queue = 4096);

  // The caller's end.
  void type(std::string_view bytes);  // bytes the caller sends
  std::string take_sent();            // what reached the caller since the last call
  void hang_up();                     // the caller is gone: carrier off for good
  void set_carrier(bool up);          // a modem's carrier detect line
  void set_cts(bool up);
  // While held the caller reads nothing, so the line's queue fills up and
  // the door has to wait.
  void hold_output(bool hold) { holding_ = hold; }
  // A slow caller: one byte leaves the queue every n machine points (0: all
  // of them at every point).
  void take_one_every(int n) { every_ = n; }
  std::size_t typed_waiting() const { return typed_.size(); }
  // Like a descriptor: what the caller types waits on the host side until
  // the line is looked at (service(true) or a glance), as input in a
  // kernel buffer does.
  void arrive_on_look(bool on) { on_look_ = on; }

  // What the door did to the line.
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  const LineFormat& format() const { return format_; }
  int releases() const { return releases_; }

  // Line.
  std::size_t input_pending() override { return typed_.size(); }
  std::size_t read(uint8_t* into, std::size_t max) override;
  int peek() override { return typed_.empty() ? -1 : uint8_t(typed_.front()); }
  std::size_t write(const uint8_t* bytes, std::size_t n) override;
  std::size_t output_pending() override { return out_.size(); }
  std::size_t output_room() override { return out_.room(); }
  void purge_input() override { typed_.clear(); }
  void purge_output() override { out_.clear(); }
  void service(bool now = false) override;
  void glance() override { service(true); }
  void flush() override { service(true); }
  ModemStatus modem_status() override { return status_; }
  bool hung_up() override { return gone_; }
  void cut() override { hang_up(); }
  void set_control(bool dtr, bool rts) override;
  void set_format(const LineFormat& format) override { format_ = format; }
  int wait_fd() const override { return -1; }
  void release() override { ++releases_; }

 private:
  std::string typed_;  // from the caller, not yet read by the machine
  std::string wire_;   // typed, not yet looked at (arrive_on_look)
  bool on_look_ = false;
  std::string sent_;   // reached the caller, not yet taken by the test
  LineQueue out_;
  ModemStatus status_{true, true, true, false};
  LineFormat format_{};
  bool gone_ = false, holding_ = false;
  int every_ = 0, services_ = 0;
  bool dtr_ = false, rts_ = false;
  int releases_ = 0;
};

}  // namespace host
