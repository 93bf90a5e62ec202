// The sysop's terminal: chosen from the settings, put in raw mode, drawn on
// and read from, and put back exactly as it was on every way out.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/keys.h"
#include "host/screen_render.h"

namespace host {

struct ConsoleFds {
  int in = -1, out = -1;
  bool owned = false;  // opened here (closed at the end)
};
// REELGATE_CONSOLE: "none", "tty", "stdio", or a terminal device path.
// Unset: standard input/output when the command line shows a sysop at a
// terminal (`sysop_at_terminal`: a local logon), else none: a caller on
// standard input/output never gets the sysop's console. Anything that is
// not a terminal means no console (in = out = -1).
ConsoleFds choose_console(std::string_view console_setting, bool sysop_at_terminal);

struct SavedConsole;

class Terminal {
 public:
  // Takes the console; false (and no console) when it is not a terminal.
  bool open(const ConsoleFds& fds);
  bool active() const { return in_ >= 0 && !gone_; }
  int input_fd() const { return active() ? in_ : -1; }

  void enter();  // raw mode, own screen, autowrap off
  void leave();  // everything as it was before enter()
  // At the end: as leave(), and the saved settings go back even when a
  // program run in between changed them; a console device opened by path
  // is closed.
  void restore();
  bool raw() const { return raw_; }

  void draw(const ScreenState& screen, unsigned bells);
  // After a resize: drawn again in full, at the terminal's new size.
  void redraw_all() {
    renderer_.invalidate();
    size_known_ = false;
  }
  // Reads what is waiting and decodes it; never blocks.
  void read_keys(uint64_t now_ms, std::vector<Key>& out);
  bool key_sequence_pending() const { return decoder_.pending(); }
  uint64_t key_deadline() const { return decoder_.deadline(); }

  // Async-signal-safe: every terminal in raw mode back to its own saved
  // settings after a crash.
  static void emergency_restore();

 private:
  void send(std::string_view bytes);

  int in_ = -1, out_ = -1;
  bool owned_ = false;  // in_ (and out_) opened by path: closed by restore()
  bool gone_ = false;  // hung up or closed under us
  bool raw_ = false;
  int rows_shown_ = 0;
  int original_rows_ = 0, original_cols_ = 0;
  bool resized_ = false;
  termios settings_{};                 // as found at open, put back on leave()
  struct SavedConsole* saved_ = nullptr;  // this terminal's record for emergency_restore()
  bool size_known_ = false;  // the renderer has the terminal's current size
  ScreenRenderer renderer_;
  KeyDecoder decoder_;
};

}  // namespace host
