// A small program on the real machine for the terminal tests: it takes the
// sysop's terminal, shows what it is asked to, reports the keys it reads,
// and ends by a key, a signal, a crash or a file error.
//
//   rawmode keys     show "READY", then "KEY aa ss" for every key; q quits
//   rawmode glyphs   all 256 characters in 16 colours, then wait as keys
//   rawmode tall     the 50-row mode with a mark on the last row
//   rawmode missing  open a missing file without error handling
//   rawmode crash    abort() after "READY"
//   rawmode exit     std::exit(3) after "READY"
//   rawmode shell    after a key, the sysop's shell (empty command tail)
//
// Its exit procedure writes "BYE" on the console, so a test sees it ran.
#include <cstdlib>
#include <string>

#include "host/signals.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "tests/support/support.h"

namespace {

void show_keys() {
  pc::writeln("READY");
  for (;;) {
    if (host::hangup_received()) {  // no caller line here: the hangup ends the run
      pc::writeln("HANGUP");
      pc::Halt(0);
    }
    if (!pc::keypressed()) {
      pc::release_time_slice();
      continue;
    }
    char c = pc::readkey();
    char scan = c == 0 ? pc::readkey() : 0;
    pc::writeln("KEY " + test_support::hex({&c, 1}) + " " + test_support::hex({&scan, 1}));
    if (c == 'q') pc::Halt(0);
  }
}

void glyphs() {
  // Straight into screen memory: written to the console, the control
  // characters would act instead of showing.
  uint8_t* screen = pc::memory(pc::COLOR_SEGMENT, 0);
  for (int i = 0; i < 256; ++i) {
    uint8_t* cell = screen + ((i / 32) * 80 + (i % 32) * 2) * 2;
    cell[0] = uint8_t(i);
    cell[1] = uint8_t(i % 16 == 0 ? 0x17 : i % 16);
  }
  pc::set_text_attr(0x8E);  // blinking yellow
  pc::gotoxy(1, 10);
  pc::write("BLINK");
  pc::set_text_attr(0x07);
  pc::gotoxy(1, 12);
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  pc::add_exit_proc([] { pc::write("BYE"); });
  std::string mode = pc::param_str(1);
  if (mode == "shell") {
    pc::writeln("READY");
    pc::readkey();
    pc::exec(pc::get_env("COMSPEC"), "");
    pc::writeln("BACK " + std::to_string(pc::exit_code()));
  } else if (mode == "glyphs") {
    glyphs();
  } else if (mode == "tall") {
    pc::set_text_mode(pc::CO80 + pc::FONT8X8);
    pc::gotoxy(1, 50);
    pc::write("ROW50");
    pc::gotoxy(1, 1);
  } else if (mode == "missing") {
    pc::TextFile config("reelgate-missing.cfg");
    pc::check(config.reset());
  } else if (mode == "crash" || mode == "exit") {
    pc::writeln("READY");
    pc::delay(200);
    if (mode == "crash") std::abort();
    std::exit(3);
  }
  show_keys();
}
