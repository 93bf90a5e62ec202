// The resident FOSSIL driver: software interrupt 14h over one host byte
// line, with the line's queues as its input and output buffers.
//
// Functions served (AH): 00h set rate and format, 01h send with wait, 02h
// receive with wait, 03h status, 04h initialise (AX = 1954h), 05h
// deinitialise (DTR left as it is), 06h DTR, 08h flush output, 09h purge
// output, 0Ah purge input, 0Bh send without wait, 0Ch peek, 0Fh flow
// control (accepted). One line stands behind every port number; DX = 00FFh
// is the "no port" number and reaches nothing.
#pragma once
#include <memory>

#include "host/line.h"
#include "pc/cpu.h"
#include "pc/host.h"
#include "pc/trace.h"

namespace pc {

class FossilDriver {
 public:
  explicit FossilDriver(std::shared_ptr<host::Line> line);
  void call(Registers& r);   // INT 14h
  bool service();            // machine point; true when new input came
  void release();            // the line given back
  host::Line& line() { return *line_; }
  void trace_counts();  // bytes moved since the last count

 private:
  uint16_t status();
  void send_waiting(Registers& r);
  void receive_waiting(Registers& r);
  void flush_output();
  bool gone();

  std::shared_ptr<host::Line> line_;
  std::size_t input_seen_ = 0;  // input waiting at the last machine point
  bool rts_ = true;
  trace::LineTally tally_;
};

// INT 14h answered by a FOSSIL driver over `line`, or by the plain BIOS
// serial service when there is none.
void install_fossil(std::shared_ptr<host::Line> line);
void install_bios_serial();
FossilDriver* fossil();  // the resident driver, if any
void remove_fossil();    // line released, driver gone

}  // namespace pc
