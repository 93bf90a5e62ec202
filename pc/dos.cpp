// DOS services: arguments, environment, exit procedures and Halt, the
// runtime-error report, and INT 21h.
#include "pc/dos.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "pc/crt.h"
#include "pc/serial_boot.h"
#include "pc/state.h"
#include "pc/services.h"
#include "pc/trace.h"

namespace pc {
namespace detail {

constexpr uint8_t DOS_MAJOR_VERSION = 5, DOS_MINOR_VERSION = 0;

void dos_services(Registers& r) {
  if (r.ax == 0x3000) {  // get version: AL major, AH minor
    r.ax = uint16_t((DOS_MINOR_VERSION << 8) | DOS_MAJOR_VERSION);
    r.bx = 0;
    r.cx = 0;
  }
}

}  // namespace detail

using namespace detail;

int param_count() { return int(machine().args.size()); }

std::string param_str(int index) {
  const Machine& m = machine();
  if (index == 0) return m.program_name;
  if (index < 0 || index > int(m.args.size())) return {};
  return m.args[std::size_t(index - 1)];
}

std::string get_env(std::string_view name) {
  const Machine& m = machine();
  auto it = m.env.find(std::string(name));
  if (it != m.env.end()) return it->second;
  // Without a COMSPEC of the host's, the machine's own interpreter answers.
  if (name == "COMSPEC") return "C:\\COMMAND.COM";
  return {};
}

namespace {

// A command tail as the trace shows it: the sysop's access word, which the
// clean-up passes to dlz.com, never stands in a trace file in the clear.
std::string traced_tail(std::string_view tail) {
  std::string shown(tail);
  std::string word = get_env("DLZ_ACCESS_WORD");
  if (word.empty()) return shown;
  for (std::size_t at = shown.find(word); at != std::string::npos; at = shown.find(word, at + 8))
    shown.replace(at, word.size(), "********");
  return shown;
}

}  // namespace

int exec(std::string_view program, std::string_view tail) {
  full_machine_point();
  flush_serial_lines();  // the caller sees everything shown before the run
  forget_interruption();
  if (!trace::on()) return host().run_program(program, tail);
  trace::idle();
  std::string shown = traced_tail(tail);
  trace::event("run    %.*s tail \"%s\"", int(program.size()), program.data(), shown.c_str());
  int error = host().run_program(program, tail);
  trace::event("run    ended: DOS error %d, exit code %d", error, machine().child_exit_code);
  return error;
}

int exit_code() { return machine().child_exit_code; }

// The machine's vectors are its own; nothing of the host's is taken over,
// so there is nothing to hand back.
void swap_vectors() {}

void add_exit_proc(ExitProc proc) {
  if (proc) machine().exit_procs.push_back(proc);
}

namespace detail {

bool ending_at_exit = false;

void run_exit_procs() {
  Machine& m = machine();
  // Each procedure leaves the chain before it runs, so one that halts again
  // goes on with the rest instead of starting over.
  while (!m.exit_procs.empty()) {
    ExitProc proc = m.exit_procs.back();
    m.exit_procs.pop_back();
    proc();
  }
}

}  // namespace detail

void Halt(int code) {
  Machine& m = machine();
  m.halting = true;
  stop_running_child();
  run_exit_procs();
  if (trace::on()) {
    trace::idle();
    trace::event("halt   exit code %d", code);
  }
  shutdown_serial_devices();
  host().halt(code);
  std::abort();  // a host's halt never returns
}

void runtime_error(int code) {
  std::string message = "Runtime error " + std::to_string(code);
  writeln(message);
  std::string file = last_failed_file();
  sysop_log(file.empty() ? message : message + " on file " + file);
  Halt(code);
}

uint8_t* get_mem(std::size_t size) {
  std::size_t& left = detail::machine().heap_free;
  if (size > left) return nullptr;
  uint8_t* block = new (std::nothrow) uint8_t[size];
  if (block) left -= size;
  return block;
}

void free_mem(uint8_t* block, std::size_t size) {
  if (!block) return;
  delete[] block;
  std::size_t& left = detail::machine().heap_free;
  left = std::min(left + size, detail::HEAP_SIZE);
}

}  // namespace pc
