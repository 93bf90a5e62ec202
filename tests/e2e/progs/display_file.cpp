// One text file shown to a remote caller and on the local screen, as the
// door shows it, then the local screen's cells written to a file: for the
// end-to-end test that what each side gets does not change with how the
// output is gathered on its way to the host.
//
//   e2e_display_file fossil|uart FILE SCREEN_DUMP
//
// The caller's line comes from REELGATE_FOSSIL (fossil) or REELGATE_COM1
// (uart). The file is shown without page prompts (graphics level 3 and a
// name without an extension find FILE.ANS). Exit code 1 after the display.
#include <cstdio>
#include <string>

#include "door/display.h"
#include "door/hingewrk.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "serial/comio.h"
#include "tests/support/door_setup.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: e2e_display_file fossil|uart FILE SCREEN_DUMP\n");
    return 2;
  }
  std::string backend = argv[1], file = argv[2], dump = argv[3];
  pc::boot(1, argv);
  test_support::set_up_door("TEST", "CALLER", 30);
  using namespace hingewrk;
  STATLINE = false;  // the status line shows the time: no two runs would match
  GRAPHICS = 3;
  pc::window(1, 1, 80, NUMLINES);
  pc::clrscr();
  pc::window(1, 1, 80, NUMLINES - 1);
  if (backend == "uart") {
    comio::ASYNCSELECTINTERNAL();
    comio::ASYNCSELECTPORT(1);
    comio::ASYNCSETBAUD(38400);
  }

  DISPLAYFILE(file);
  comio::ASYNCFLUSHOUTPUT();

  if (std::FILE* out = std::fopen(dump.c_str(), "wb")) {
    std::fwrite(pc::memory(pc::COLOR_SEGMENT, 0), 1, pc::screen_bytes(), out);
    std::fclose(out);
  }
  comio::ASYNCCLOSEUP();
  pc::Halt(1);
}
