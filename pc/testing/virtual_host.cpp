// The virtual host: the machine as tests drive it. Its clock moves only when
// the program waits, keys are typed by the test, the console's text and the
// speaker's tones are recorded, and Halt throws instead of ending the
// process.
#include <algorithm>
#include <map>
#include <utility>

#include "host/handover.h"
#include "host/program_run.h"
#include "pc/bus.h"
#include "pc/crt.h"
#include "pc/fossil.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "pc/trace.h"
#include "pc/uart8250.h"

namespace pc {

namespace {

using namespace detail;

struct Scheduled {
  uint64_t at_ms;
  std::function<void()> action;
};

class VirtualHost final : public Host {
 public:
  uint64_t now_ms = 0;
  uint64_t stall_ms = ~uint64_t(0);
  TimeOfDay start_time{12, 0, 0, 0};
  std::string console_log;
  std::vector<Scheduled> scheduled;
  std::vector<testing::Tone> tones;
  bool tone_on = false;
  testing::ExecHandler exec_handler;
  bool keyboard = true;
  std::vector<std::string> sysop_lines;
  std::map<int, std::function<void()>> hooks;
  int next_hook = 1;
  bool in_hooks = false;
  std::function<void(Registers&)> serial_service;  // the test's INT 14h

  uint64_t milliseconds() override { return now_ms; }

  TimeOfDay time_of_day() override {
    const TimeOfDay& s = start_time;
    uint64_t day_ms = 24ULL * 3600 * 1000;
    uint64_t start = ((uint64_t(s.hour) * 60 + s.minute) * 60 + s.second) * 1000 + uint64_t(s.hundredths) * 10;
    uint64_t now = (start + now_ms) % day_ms;
    return {uint16_t(now / 3600000), uint16_t(now / 60000 % 60), uint16_t(now / 1000 % 60), uint16_t(now / 10 % 100)};
  }

  void service(bool) override {
    if (!machine().in_devices) run_test_hooks();
  }

  // Nothing blocks: the lines' descriptors are looked at, and the clock
  // jumps to the deadline. An idle loop without end stalls instead. A
  // program that runs is a real process: its end and output arrive in host
  // time, so the wait blocks for real, up to the deadline, while the
  // virtual clock stands still.
  void wait_us(uint64_t deadline_us, std::vector<host::Waited>& sources) override {
    uint64_t deadline_ms = (deadline_us + 999) / 1000;
    if (program_run().running()) {
      look(sources, int(std::min<uint64_t>(deadline_ms > now_ms ? deadline_ms - now_ms : 0, INT32_MAX)));
      return;
    }
    if (now_ms >= stall_ms) throw testing::Stalled{};
    look(sources, 0);
    // Keys or line input the test gave a later time end the wait when they
    // come, as a descriptor becoming readable does.
    for (const Scheduled& s : scheduled) deadline_ms = std::min(deadline_ms, s.at_ms);
    if (deadline_ms > now_ms) testing::advance(deadline_ms - now_ms);
  }

  void console_written(std::string_view text, bool line_end) override {
    console_log += text;
    if (line_end) console_log += "\r\n";
    if (trace::on()) trace::console(text, line_end);
  }
  bool has_keyboard() override { return keyboard; }
  void sysop_log(std::string_view line) override { sysop_lines.emplace_back(line); }

  void tone(unsigned hz) override {
    tone_off();
    tones.push_back({hz, now_ms, now_ms});
    tone_on = true;
  }

  void tone_off() override {
    if (!tone_on) return;
    tones.back().off_ms = now_ms;
    tone_on = false;
  }

  // No line is on any connector until a test attaches one.
  MachineLines make_lines() override { return {}; }
  // A handle the test named is a descriptor of its own (a socket pair's
  // end): it is opened as the real host would.
  CommHandle open_comm_handle(int handle, std::shared_ptr<host::Line>& line) override {
    host::Handle kind = host::Handle::NOT_OPEN;
    line = host::open_handle(handle, kind);
    if (kind == host::Handle::NOT_OPEN) return CommHandle::NOT_OPEN;
    return line ? CommHandle::TAKEN : CommHandle::NOT_A_LINE;
  }

  int run_program(std::string_view program, std::string_view tail) override {
    if (!exec_handler) return detail::run_program(program, tail);
    machine().child_exit_code = exec_handler(program, tail);
    return DOS_OK;
  }
  // Programs run for real, as on the real host. The run outlives a boot:
  // its watch is the door's, set once.
  host::ProgramRun& program_run() override {
    static host::ProgramRun run;
    return run;
  }

  [[noreturn]] void halt(int code) override {
    trace::stop();
    machine().halting = false;
    throw testing::Halted{code};
  }

 private:
  void run_test_hooks() {
    if (in_hooks || hooks.empty()) return;
    in_hooks = true;
    try {
      std::vector<int> ids;
      for (auto& [id, hook] : hooks) ids.push_back(id);
      for (int id : ids)
        if (auto it = hooks.find(id); it != hooks.end()) it->second();  // one may remove another
    } catch (...) {
      in_hooks = false;
      throw;
    }
    in_hooks = false;
  }

  void look(std::vector<host::Waited>& sources, int timeout_ms) {
    std::vector<host::Waited> fds = sources;
    for (int fd : machine().wait_fds) fds.push_back({fd});
    if (fds.empty()) return;
    host::wait_for(fds, timeout_ms);
    std::copy_n(fds.begin(), sources.size(), sources.begin());
  }
};

VirtualHost& virtual_host() {
  static VirtualHost h;
  return h;
}

// The machine holds a plain function; a test's INT 14h service, which may
// hold state, is reached through this one.
void call_test_serial_service(Registers& r) {
  // Copied: a service that replaces itself while it runs stays alive.
  std::function<void(Registers&)> service = virtual_host().serial_service;
  if (service) service(r);
}

}  // namespace

namespace testing {

void boot_virtual(const VirtualOptions& options) {
  trace::stop();  // a trace belongs to one machine
  reset_machine();
  VirtualHost& h = virtual_host();
  h.program_run().stop();  // a run a test left going ends with its machine
  h = VirtualHost{};
  h.start_time = {options.hour, options.minute, options.second, 0};
  h.stall_ms = options.stall_ms;
  h.keyboard = options.local_keyboard;
  Machine& m = machine();
  m.host = &h;
  m.args = options.args;
  set_adapter(options.adapter);
  boot_serial_devices(h.make_lines());
}

void type(std::string_view keys) {
  for (char c : keys) key_arrived(uint8_t(c), 0);
}

void type_scan(uint8_t scan_code) { key_arrived(0, scan_code); }

void type_at(uint64_t at_ms, std::string_view keys) {
  at(at_ms, [text = std::string(keys)] { type(text); });
}

void at(uint64_t at_ms, std::function<void()> action) {
  VirtualHost& h = virtual_host();
  if (at_ms <= h.now_ms) {
    action();
    return;
  }
  h.scheduled.push_back({at_ms, std::move(action)});
}

void advance(uint64_t ms) {
  VirtualHost& h = virtual_host();
  h.now_ms += ms;
  if (h.scheduled.empty()) return;
  auto due = [&](const Scheduled& s) { return s.at_ms <= h.now_ms; };
  std::stable_sort(h.scheduled.begin(), h.scheduled.end(),
                   [](const Scheduled& a, const Scheduled& b) { return a.at_ms < b.at_ms; });
  std::vector<Scheduled> now;
  for (Scheduled& s : h.scheduled)
    if (due(s)) now.push_back(std::move(s));
  h.scheduled.erase(std::remove_if(h.scheduled.begin(), h.scheduled.end(), [&](const Scheduled& s) { return !s.action || due(s); }),
                    h.scheduled.end());
  for (Scheduled& s : now) s.action();
}

std::string console_output() { return virtual_host().console_log; }

std::string screen_row(int row) {
  std::string text;
  if (row < 1 || row > machine().rows) return text;
  for (int x = 0; x < COLUMNS; ++x) text += char(machine().screen[std::size_t(((row - 1) * COLUMNS + x) * 2)]);
  return text;
}

uint8_t attr_at(int column, int row) {
  if (column < 1 || column > COLUMNS || row < 1 || row > machine().rows) return 0;
  return machine().screen[std::size_t(((row - 1) * COLUMNS + column - 1) * 2 + 1)];
}

const std::vector<Tone>& tones() { return virtual_host().tones; }
const std::vector<std::string>& sysop_log_lines() { return virtual_host().sysop_lines; }

void set_env(std::string_view name, std::string_view value) { machine().env[std::string(name)] = value; }
void unset_env(std::string_view name) { machine().env.erase(std::string(name)); }
void set_heap_free(std::size_t bytes) { machine().heap_free = bytes; }
void set_exec_handler(ExecHandler handler) { virtual_host().exec_handler = std::move(handler); }
unsigned bells() {
  unsigned n = 0;
  for (char c : virtual_host().console_log) n += c == '\a';
  return n;
}

int add_machine_point_hook(std::function<void()> hook) {
  VirtualHost& h = virtual_host();
  int id = h.next_hook++;
  h.hooks[id] = std::move(hook);
  return id;
}

void remove_machine_point_hook(int id) { virtual_host().hooks.erase(id); }

void set_serial_service(std::function<void(Registers&)> service) {
  bool installed = bool(service);
  virtual_host().serial_service = std::move(service);
  pc::set_serial_service(installed ? call_test_serial_service : nullptr);
}

std::shared_ptr<host::TwinLine> attach_twin_to_uart(int com, std::size_t queue) {
  auto twin = std::make_shared<host::TwinLine>(queue);
  if (Uart8250* uart = com_port(com)) uart->attach(twin);
  return twin;
}

std::shared_ptr<host::TwinLine> install_fossil_twin(std::size_t queue) {
  auto twin = std::make_shared<host::TwinLine>(queue);
  install_fossil(twin);
  return twin;
}

}  // namespace testing
}  // namespace pc
