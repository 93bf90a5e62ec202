// What the start-up and shell tests share: a scratch directory as the
// current directory (control file and drop file in it), a fresh machine
// started with the program's arguments and every unit set up as a program
// does, the caller's line as an in-memory twin behind the FOSSIL driver or
// a UART, and a record of every FOSSIL request the door makes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/hwansi.h"
#include "handoff/caller.h"
#include "door/input.h"
#include "door/output.h"
#include "door/soutput.h"
#include "door/startup.h"
#include "door/status.h"
#include "handoff/hwovr.h"
#include "handoff/hwovr2.h"
#include "host/twin_line.h"
#include "pc/bus.h"
#include "pc/fossil.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "serial/comio.h"
#include "tests/support/support.h"
#include "util/hwutil.h"

namespace startup_test {

namespace fs = std::filesystem;

// A file of tests/door/fixtures/startup.
inline std::string fixture(const std::string& name) {
  fs::path path = test_support::source_file("door/fixtures/startup/" + name);
  EXPECT_TRUE(fs::exists(path)) << "missing fixture " << path;
  return test_support::read_file(path);
}

// DOOR.SYS for a caller on COM1 at 2400 bits per second, with colour.
inline std::string remote_doorsys(bool colour = true) {
  std::string text = fixture("DOOR.SYS");
  if (!colour) text.replace(text.rfind("GR"), 2, "NG");
  return text;
}

enum class Line { NONE, FOSSIL, UART };

class DoorStart : public ::testing::Test {
 protected:
  void TearDown() override { hingewrk::soutput_startup(); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // A fresh machine with the program's arguments and the caller's line,
  // every unit started as a program starts them.
  void boot(std::vector<std::string> args, Line line = Line::NONE) {
    pc::testing::VirtualOptions options;
    options.args = std::move(args);
    options.hour = 13;
    options.minute = 45;
    options.second = 10;
    options.local_keyboard = keyboard_;
    pc::testing::boot_virtual(options);
    caller_.reset();
    if (line == Line::FOSSIL) caller_ = pc::testing::install_fossil_twin();
    if (line == Line::UART) caller_ = pc::testing::attach_twin_to_uart(1);
    fossil_calls_.clear();
    hingewrk::START_UNITS();
    console_seen_ = pc::testing::console_output().size();
  }

  // Every INT 14h request from here on is recorded (its AH) on its way to
  // the resident driver, or answered as the plain BIOS would not: AX = 0.
  void record_fossil_calls() {
    pc::testing::set_serial_service([this](pc::Registers& r) {
      fossil_calls_.push_back(r.ah());
      if (pc::FossilDriver* driver = pc::fossil())
        driver->call(r);
      else
        r.ax = 0;
    });
  }

  std::optional<int> run(const std::function<void()>& way) {
    try {
      way();
    } catch (const pc::testing::Halted& halted) {
      return halted.code;
    }
    return std::nullopt;
  }

  // The door's start-up on "HINGEWRK.CTL" after boot().
  std::optional<int> init() {
    return run([] { hingewrk::INITHINGEWORKS("HINGEWRK.CTL"); });
  }
  std::optional<int> start(const std::string& control, std::vector<std::string> args,
                           Line line = Line::NONE, const std::string& keys = "") {
    write("HINGEWRK.CTL", control);
    boot(std::move(args), line);
    pc::testing::type(keys);
    return init();
  }

  // Local console output since the last call.
  std::string local_written() {
    std::string all = pc::testing::console_output();
    std::string fresh = all.substr(std::min(console_seen_, all.size()));
    console_seen_ = all.size();
    return fresh;
  }
  std::string caller_received() { return caller_ ? caller_->take_sent() : std::string(); }

  test_support::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  std::shared_ptr<host::TwinLine> caller_;
  std::vector<uint8_t> fossil_calls_;
  std::size_t console_seen_ = 0;
  bool keyboard_ = true;  // false: the node has no sysop's console
};

using test_support::hex;

}  // namespace startup_test
