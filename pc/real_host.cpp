// The real host: Linux behind the machine. The sysop's terminal as console
// and keyboard, the wall clock, signals, the idle wait in poll(), programs
// run as processes, and the end of the process.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "host/clock.h"
#include "host/files.h"
#include "host/line.h"
#include "host/poll.h"
#include "host/program_run.h"
#include "host/signals.h"
#include "host/spy_server.h"
#include "host/terminal.h"
#include "pc/crt.h"
#include "pc/real_lines.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/services.h"
#include "pc/trace.h"

namespace pc::detail {

namespace {

constexpr uint64_t DRAW_EVERY_MS = 20;     // screen updates while busy
constexpr uint64_t KEYS_EVERY_MS = 5;      // keyboard looks while busy
constexpr int TERMINATED_EXIT_CODE = 255;  // as a DOS program stopped by Ctrl-Break

struct Bridge {
  host::Terminal terminal;
  std::unique_ptr<host::SpyServer> spies = std::make_unique<host::SpyServer>();  // reelgate-spy's screens and keyboards
  uint64_t start_us = 0;
  uint64_t last_draw = 0, last_keys = 0;
  std::string held_reports;  // sysop-log lines for standard error once the terminal is back
  std::string last_report;   // the latest sysop-log event, told to spies at the end
  bool shut_down = false;
  bool had_console = false;
  int signal_seen = 0;  // the stop signal already logged
  bool hangup_seen = false;
  bool log_failure_said = false;  // the sysop log could not be written, and standard error was told
};

Bridge& construct_bridge() {
  static Bridge b;
  return b;
}

// Made on first use; after that one load and a test at every machine point.
constinit Bridge* the_bridge = nullptr;
inline Bridge& bridge() {
  if (!the_bridge) [[unlikely]]
    the_bridge = &construct_bridge();
  return *the_bridge;
}

void shutdown(int exit_code);
bool in_charge();

void restore_at_exit() {
  if (!in_charge()) return;  // a later virtual boot in the same process
  Machine& m = machine();
  if (!m.halting) {
    ending_at_exit = true;
    m.halting = true;
    stop_running_child();
    run_exit_procs();
    shutdown_serial_devices();
  }
  shutdown(-1);  // a plain exit(): the code is not known here
}

// A crash puts the caller's terminal settings back as well as the sysop's.
void emergency_restore() {
  host::Terminal::emergency_restore();
  host::emergency_restore_line_terminals();
  host::SpyServer::emergency_remove();
}

void draw_now() {
  Machine& m = machine();
  Bridge& b = bridge();
  host::ScreenState s{m.screen.data(), m.rows, m.cursor_x, m.cursor_y, !m.cursor.hidden};
  b.terminal.draw(s, m.bells);
  b.spies->show(s, m.bells);
  m.bells = 0;
  b.last_draw = host::monotonic_ms();
}

void read_keys_now() {
  Bridge& b = bridge();
  std::vector<host::Key> keys;
  b.terminal.read_keys(host::monotonic_ms(), keys);
  b.spies->service(host::monotonic_ms(), keys);
  for (const host::Key& k : keys) key_arrived(k.ascii, k.scan);
  b.last_keys = host::monotonic_ms();
}

// The spy socket, REELGATE_SPY. A door without one still runs; the sysop
// is told why.
void start_spies(host::SpyServer& spies) {
  host::SpyServer::Start started = spies.start(get_env("REELGATE_SPY"));
  if (started != host::SpyServer::Start::in_use && started != host::SpyServer::Start::failed) return;
  pc::sysop_log("No spy socket at " + spies.path() + ": " + spies.problem() + "; running without a spy");
}

// The terminal put back; spies told the exit code (-1: not known) and let go.
void shutdown(int exit_code) {
  Bridge& b = bridge();
  if (b.shut_down) return;
  b.shut_down = true;
  trace::stop();
  draw_now();
  b.terminal.restore();
  b.spies->finish(exit_code, b.last_report);
  // Sysop-log lines held back while the console was drawn follow now.
  if (!b.held_reports.empty()) host::write_all(2, b.held_reports.data(), b.held_reports.size());
  b.held_reports.clear();
}

// The one owner of signals. SIGHUP says the caller's line has hung up; with
// a caller's line in use, SIGTERM and SIGQUIT are a BBS ending the door
// after a hang-up. Either way every line hangs up here, the lines report
// the carrier lost and the door takes that way out. Otherwise, and for
// Ctrl-C, the program stops here.
[[gnu::noinline]] void take_signals(Machine& m, Bridge& b) {
  bool hangup = host::hangup_received();
  if (hangup && !b.hangup_seen) {
    b.hangup_seen = true;
    pc::sysop_log("Hang-up signal SIGHUP");
    cut_serial_lines();
  }
  int sig = host::termination_signal();
  if (!sig || sig == b.signal_seen) return;
  b.signal_seen = sig;
  pc::sysop_log(std::string("Stop signal ") + host::signal_name(sig));
  if (sig == SIGINT || m.wait_fds.empty()) Halt(TERMINATED_EXIT_CODE);
  cut_serial_lines();
}

// At every machine point: nothing to do unless a signal came.
inline void look_at_signals(Machine& m, Bridge& b) {
  if (m.halting || !host::any_signal()) return;
  take_signals(m, b);
}

// A wait's own sources, then the lines' and devices' descriptors and the
// signal pipe: what wakes the machine in every wait.
std::vector<host::Waited> with_machine_fds(const std::vector<host::Waited>& sources) {
  std::vector<host::Waited> fds = sources;
  for (int fd : machine().wait_fds) fds.push_back({fd});
  if (host::wake_fd() >= 0) fds.push_back({host::wake_fd()});
  return fds;
}

class RealHost final : public Host {
 public:
  uint64_t milliseconds() override { return microseconds() / 1000; }
  uint64_t microseconds() override { return host::monotonic_us() - bridge().start_us; }

  TimeOfDay time_of_day() override {
    host::LocalTime t = host::local_time();
    return {uint16_t(t.hour), uint16_t(t.minute), uint16_t(t.second), uint16_t(t.hundredths)};
  }

  void service(bool force) override {
    Machine& m = machine();
    Bridge& b = bridge();
    if (b.shut_down) return;
    look_at_signals(m, b);
    if (program_holds_terminal()) return;
    if (host::take_resize()) b.terminal.redraw_all();
    uint64_t now = host::monotonic_ms();
    if (force || now - b.last_keys >= KEYS_EVERY_MS) read_keys_now();
    // The sysop's terminal hung up (seen just now, as the keys were read)
    // and no caller's line is in use (a local logon): nobody is left at
    // either end, so the program ends before it goes back to sleep.
    if (b.had_console && !b.terminal.active() && m.wait_fds.empty() && !m.halting) Halt(TERMINATED_EXIT_CODE);
    if (force || now - b.last_draw >= DRAW_EVERY_MS) draw_now();
  }

  // What wakes the machine, all in this one place: the sources given, the
  // lines' and other devices' descriptors (pc::add_wait_fd), the sysop's
  // keyboard and the spies, signals, and the deadline. While a program
  // holds the sysop's terminal only the descriptors and signals are looked
  // at: the terminal and what the spies type are the program's business.
  void wait_us(uint64_t deadline_us, std::vector<host::Waited>& sources) override {
    Bridge& b = bridge();
    bool console = !program_holds_terminal();
    if (console) draw_now();
    uint64_t now = microseconds();
    uint64_t timeout = deadline_us > now ? deadline_us - now : 0;
    std::vector<host::Waited> fds = with_machine_fds(sources);
    if (console) {
      timeout = std::min(timeout, until_key_sequence_ends_us());
      if (b.terminal.input_fd() >= 0) fds.push_back({b.terminal.input_fd()});
      b.spies->watched(fds);
    }
    host::wait_for_us(fds, int64_t(std::min<uint64_t>(timeout, uint64_t(INT32_MAX) * 1000)));
    std::copy_n(fds.begin(), sources.size(), sources.begin());
    host::drain_wake();
    service(true);
  }

  void console_written(std::string_view text, bool line_end) override {
    if (trace::on()) [[unlikely]]
      trace::console(text, line_end);
  }

  // A spy attached is a sysop at the keyboard too.
  bool has_keyboard() override { return bridge().terminal.active() || bridge().spies->spies() > 0; }
  host::Terminal* terminal() override { return &bridge().terminal; }

  MachineLines make_lines() override { return open_lines(); }
  CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line) override {
    return detail::open_comm_handle(handle, line);
  }

  int run_program(std::string_view program, std::string_view tail) override {
    return detail::run_program(program, tail);
  }
  host::ProgramRun& program_run() override { return run_; }

  [[noreturn]] void halt(int code) override {
    shutdown(code & 0xFF);
    if (ending_at_exit) std::_Exit(code & 0xFF);
    std::exit(code & 0xFF);
  }

  void sysop_log(std::string_view body) override {
    std::string line = host::timestamp() + " " + std::string(body) + "\n";
    bridge().last_report = body;
    std::string path = get_env("REELGATE_LOG");
    if (path.empty()) path = "reelgate.log";
    int failed = path != "none" ? host::append_line(path, line) : 0;  // whole or not at all
    if (stderr_is_callers_line()) return;
    Bridge& b = bridge();
    // A log that can't be written is skipped, and said once: its lines still
    // reach standard error.
    if (failed && !b.log_failure_said) {
      b.log_failure_said = true;
      line = host::timestamp() + " reelgate: cannot write the sysop log " + path + ": " + host::error_text(-failed) +
             "\n" + line;
    }
    // Written over the console's screen it would be lost; it follows once
    // the sysop's terminal is back.
    if (!b.shut_down && b.terminal.active() && host::same_file(2, b.terminal.input_fd())) {
      b.held_reports += line;
      return;
    }
    host::write_all(2, line.data(), line.size());
  }

 private:
  // The sysop's shell runs on the terminal: the machine neither draws it
  // nor reads it until the shell ends.
  bool program_holds_terminal() const { return run_.running() && run_.is_shell(); }

  // A key sequence begun on the terminal or a spy's keyboard (an Escape
  // that may start one) is complete or given up by then.
  uint64_t until_key_sequence_ends_us() {
    Bridge& b = bridge();
    uint64_t until = ~uint64_t(0);
    for (auto [pending, key_deadline] : {std::pair{b.terminal.key_sequence_pending(), b.terminal.key_deadline()},
                                         std::pair{b.spies->key_sequence_pending(), b.spies->key_deadline()}}) {
      uint64_t host_now = host::monotonic_ms();
      if (pending) until = std::min<uint64_t>(until, key_deadline > host_now ? (key_deadline - host_now) * 1000 : 0);
    }
    return until;
  }

  host::ProgramRun run_;  // the program the machine runs, if any
};

RealHost real;

bool in_charge() { return machine().host == &real; }

}  // namespace

Host& real_host() { return real; }

void real_host_boot() {
  Bridge& b = bridge();
  b = Bridge{};
  b.start_us = host::monotonic_us();
  host::install_signal_handlers();
  host::set_emergency_restore(emergency_restore);
  host::set_telnet(get_env("REELGATE_TELNET") == "on");
  start_spies(*b.spies);
  std::string trace_file = get_env("REELGATE_TRACE");
  if (!trace_file.empty() && trace_file != "none") trace::start(trace_file, !stderr_is_callers_line());
  host::ConsoleFds fds = console_fds();
  bool on_stdio = false;
  if (b.terminal.open(fds)) {
    b.had_console = true;
    on_stdio = host::same_file(fds.in, 0) || host::same_file(fds.in, 1);
    b.terminal.enter();
    draw_now();
  }
  console_opened(on_stdio);
}

void real_host_booted() {
  // Registered once every device is set up: exit() destroys what was built
  // after a handler's registration before it runs the handler, and the exit
  // procedures still need the devices.
  static bool registered = false;
  if (!registered) {
    std::atexit(restore_at_exit);  // exit() from anywhere ends the program as Halt does
    registered = true;
  }
}

}  // namespace pc::detail
