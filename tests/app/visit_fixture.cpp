/*
 * Shared fixture for the visit tests. Each test gets a freshly booted virtual machine with door
 * state set for a local caller and reset program state. An exec handler records every run and can
 * supply a tape capture. Files are read and written under dir_ in binary mode, and config plus
 * load_config write reelgate.cfg and then pass it through the program's own loading steps.
 */
#include "visit_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/visit.h"
#include "door/hingewrk.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "tests/support/support.h"

namespace visittest {

namespace fs = std::filesystem;

// Door state is set before reelgate's own startup and INITALIZE, so those see a local colour
// caller with BBS_TIME_LEFT at 120.
void VisitTest::SetUp() {
  pc::testing::boot_virtual();
  hingewrk::START_UNITS();
  hingewrk::RESET_CALLER_RECORD();
  hingewrk::LOCAL = true;
  hingewrk::GRAPHICS = 3;
  hingewrk::COLOR_CHG = true;
  hingewrk::LOCALCOL = true;
  hingewrk::STATLINE = false;
  hingewrk::BBS_TIME_LEFT = 120;
  hingewrk::ST_HR = 12;
  hingewrk::ST_MN = 0;
  hingewrk::ST_SC = 0;
  reelgate::visit_startup();
  reelgate::INITALIZE();

  pc::testing::set_env("DLZ_ACCESS_WORD", "Marigold");
  pc::testing::set_env("COMSPEC", "C:\\COMMAND.COM");
  pc::testing::set_exec_handler([this](std::string_view program, std::string_view tail) {
    runs_.push_back({std::string(program), std::string(tail)});
    // Only tape runs write capture_, and only while write_capture_ is set. Other runs just return
    // 0.
    if (tail.find("Tape RESTORE") != std::string_view::npos && write_capture_) put("TAPETEMP", capture_);
    return 0;
  });
}

void VisitTest::TearDown() {
  // Clearing the handler stops later tests from calling into this fixture after it is gone.
  pc::testing::set_exec_handler(nullptr);
  reelgate::visit_startup();
}

void VisitTest::put(const std::string& name, std::string_view bytes) {
  // Binary mode keeps CR LF pairs exactly as the tests give them.
  std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

std::string VisitTest::get(const std::string& name) {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool VisitTest::exists(const std::string& name) { return fs::exists(dir_ / name); }

void VisitTest::put_fixture(const std::string& fixture, const std::string& name) {
  fs::copy_file(test_support::source_file("app/fixtures/" + fixture), dir_ / name,
                fs::copy_options::overwrite_existing);
}

void VisitTest::config(const std::vector<std::string>& lines) {
  std::string text;
  // Each line is ended with CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  put("reelgate.cfg", text);
}

void VisitTest::load_config() {
  // Reading, checking and converting run in this order, and ONE is closed afterwards.
  reelgate::GETCONFIG();
  reelgate::CHECKCONFIG();
  reelgate::CONVERTCFG();
  reelgate::ONE.close();
}

std::string VisitTest::row(int r) { return pc::testing::screen_row(r); }
uint8_t VisitTest::attr(int column, int row) { return pc::testing::attr_at(column, row); }

}  // namespace visittest
