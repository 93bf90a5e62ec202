// A door set up by hand on the FOSSIL back end, for the end-to-end tests of
// the key wait: it greets the caller, then reports each key it reads until
// the caller types "q" (exit code 1), the carrier drops or the time runs out
// (exit code 0). The first argument, when given, is the caller's minutes.
#include <string>

#include "door/hingewrk.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "serial/comio.h"
#include "util/hwutil.h"
#include "tests/support/door_setup.h"
#include "util/text.h"

namespace {

void release_line() {
  comio::ASYNCFLUSHOUTPUT();
  comio::ASYNCCLOSEUP();
  hwutil::CURSORON();
}

void set_up_door() {
  using namespace hingewrk;
  int16_t minutes = pc::param_count() >= 1 ? util::number<int16_t>(pc::param_str(1)) : 30;
  test_support::set_up_door("TEST", "CALLER", minutes);
  PROGNAME = "Door IO";
  pc::window(1, 1, 80, NUMLINES);
  pc::clrscr();
  pc::window(1, 1, 80, NUMLINES - 1);
  pc::add_exit_proc(release_line);
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  set_up_door();

  using namespace hingewrk;
  SWRITELN("Door ready");
  for (;;) {
    char ch = 0;
    SREAD_CHAR(ch);
    SWRITELN("key " + std::to_string(int(uint8_t(ch))));
    if (ch == 'q') pc::Halt(1);
  }
}
