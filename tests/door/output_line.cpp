// The door tests' machine and line: a virtual machine with a FOSSIL driver
// over an in-memory line whose other end the test holds.
#include "output_line.h"

#include <memory>

#include "handoff/caller.h"
#include "door/output.h"
#include "door/input.h"
#include "door/soutput.h"
#include "door/startup.h"
#include "door/status.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "serial/comio.h"
#include "util/hwutil.h"

namespace {
std::shared_ptr<host::TwinLine> line;
std::size_t console_seen = 0;
}  // namespace

namespace doorio {

void caller_sends(std::string_view bytes) { line->type(bytes); }

std::string caller_received() { return line->take_sent(); }

// The modem's carrier detect goes down; the line itself stays, so a test
// still sees anything the door sends after.
void drop_carrier() { line->set_carrier(false); }

std::string local_written() {
  std::string all = pc::testing::console_output();
  std::string fresh = all.substr(std::min(console_seen, all.size()));
  console_seen = all.size();
  return fresh;
}

void DoorTest::SetUp() { boot_at(12, 0, 0); }

int DoorTest::wait_until_halted() {
  char ch = 0;
  try {
    hingewrk::SREAD_CHAR(ch);
  } catch (const pc::testing::Halted& halted) {
    return halted.code;
  }
  ADD_FAILURE() << "the wait returned " << int(ch);
  return -1;
}

void DoorTest::TearDown() { hingewrk::soutput_startup(); }

void DoorTest::boot_at(uint16_t hour, uint16_t minute, uint16_t second) {
  pc::testing::VirtualOptions options;
  options.hour = hour;
  options.minute = minute;
  options.second = second;
  pc::testing::boot_virtual(options);
  line = pc::testing::install_fossil_twin();

  hingewrk::START_UNITS();
  comio::ASYNCSELECTFOSSIL();
  comio::ASYNCSELECTPORT(1);
  comio::ASYNCSETBAUD(38400);
  line->take_sent();
  using namespace hingewrk;

  // A remote caller with colour, the control file's defaults.
  LOCAL = false;
  COLOR_CHG = true;
  LOCALCOL = true;
  STATFORE = 0;
  STATBACK = 7;
  USER_FIRST_NAME = "JOHN";
  USER_LAST_NAME = "DOE";
  NODE_NUM = 1;
  BBS_TIME_LEFT = 30;
  ST_HR = hour;
  ST_MN = minute;
  ST_SC = second;

  // The door's screen: text window above the status row.
  pc::window(1, 1, 80, NUMLINES);
  pc::clrscr();
  pc::window(1, 1, 80, NUMLINES - 1);
  pc::textcolor(7);
  pc::textbackground(0);
  local_written();
  console_seen = pc::testing::console_output().size();
}

}  // namespace doorio
