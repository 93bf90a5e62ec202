// Whole visits of a remote caller on both roads to the caller's line: the
// FOSSIL driver and the door's own UART driver. The caller's line behaves
// as a descriptor does: what the caller types waits on the host side until
// the line is looked at.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/visit.h"
#include "door/hingewrk.h"
#include "host/twin_line.h"
#include "pc/clock.h"
#include "pc/testing/machine.h"
#include "pc/testing/serial.h"
#include "tests/support/support.h"
#include "visit_fixture.h"

using namespace reelgate;

namespace {

enum class Road { FOSSIL, UART };

struct Received {
  uint64_t at_ms;
  std::string bytes;
};

class Roads : public visittest::VisitTest {
 protected:
  // A node set up for a remote caller from DOOR.SYS, on `road`.
  void start(Road road) {
    pc::testing::boot_virtual({});
    hingewrk::START_UNITS();
    visit_startup();
    put_fixture_from_door("DOOR.SYS");
    put("HINGEWRK.CTL", road == Road::UART ? "BBSTYPE DOORSYS\r\nINTERNAL\r\n" : "BBSTYPE DOORSYS\r\n");
    config({"The Board", "5", "BACKUP", "RESTORE", "3", "CALLS.LOG", "0", "0", "FLAG.TXT", "ZIP", "ARC"});
    put("CALLS.LOG", "");
    pc::testing::set_env("DLZ_ACCESS_WORD", "Marigold");
    pc::testing::set_env("COMSPEC", "C:\\COMMAND.COM");
    pc::testing::set_exec_handler([this](std::string_view program, std::string_view tail) {
      runs_.push_back({std::string(program), std::string(tail)});
      if (tail.find("Tape RESTORE") != std::string_view::npos) put("TAPETEMP", "Restored\r\n");
      return 0;
    });
    caller_ = road == Road::UART ? pc::testing::attach_twin_to_uart(1) : pc::testing::install_fossil_twin();
    caller_->arrive_on_look(true);
    received_.clear();
    hook_ = pc::testing::add_machine_point_hook([this] {
      std::string fresh = caller_->take_sent();
      if (!fresh.empty()) received_.push_back({pc::milliseconds(), std::move(fresh)});
    });
  }

  void TearDown() override {
    pc::testing::remove_machine_point_hook(hook_);
    pc::testing::remove_machine_point_hook(clock_hook_);
    VisitTest::TearDown();
  }

  void put_fixture_from_door(const std::string& name) {
    put(name, test_support::read_file(test_support::source_file("door/fixtures/startup/" + name)));
  }

  // The caller types `bytes` at `at_ms` of the virtual clock.
  void caller_types(uint64_t at_ms, std::string bytes) {
    auto caller = caller_;
    pc::testing::at(at_ms, [caller, bytes] { caller->type(bytes); });
  }
  void caller_hangs_up(uint64_t at_ms) {
    auto caller = caller_;
    pc::testing::at(at_ms, [caller] { caller->hang_up(); });
  }

  // When `text` first reached the caller at or after `from_ms`.
  uint64_t reached(const std::string& text, uint64_t from_ms) const {
    for (const Received& r : received_)
      if (r.at_ms >= from_ms && r.bytes.find(text) != std::string::npos) return r.at_ms;
    return ~uint64_t(0);
  }

  // The program's end, and when it came.
  std::pair<int, uint64_t> run_visit() {
    int code = exit_code_of([] { REELGATE(); });
    // What the door sent last leaves as the line is given back, as a real
    // line's queue is drained then.
    caller_->flush();
    if (std::string rest = caller_->take_sent(); !rest.empty()) received_.push_back({pc::milliseconds(), rest});
    return {code, pc::milliseconds()};
  }

  // Programs run for real from the node's directory: `name` is a shell
  // script. While one runs with `RUNNING` in place, every round of the
  // door's wait moves the virtual clock on by five minutes, so the caller's
  // time runs out during the run.
  void real_program(const std::string& name, const std::string& script) {
    put(name, "#!/bin/sh\n" + script);
    std::filesystem::permissions(dir_ / name, std::filesystem::perms::owner_all);
    pc::testing::set_exec_handler(nullptr);
    pc::testing::set_env("PATH", ".:/usr/bin:/bin");
    clock_hook_ = pc::testing::add_machine_point_hook([this] {
      if (exists("RUNNING")) pc::testing::advance(5 * 60 * 1000);
    });
  }

  std::string everything_received() const {
    std::string all;
    for (const Received& r : received_) all += r.bytes;
    return all;
  }

  std::shared_ptr<host::TwinLine> caller_;
  std::vector<Received> received_;
  int hook_ = 0, clock_hook_ = 0;
};

const std::pair<const char*, Road> ROADS[] = {{"FOSSIL", Road::FOSSIL}, {"UART", Road::UART}};

// The key reader pauses 20 ms after every key for the rest of an escape
// sequence; beyond that a key costs no time on the virtual clock.
constexpr uint64_t KEY_PAUSE_MS = 20;
constexpr uint64_t WELCOME_AT = 5000;  // the welcome screen waits for its key by then
constexpr uint64_t NAME_AT = 10000;    // the name field waits for a key by then

TEST_F(Roads, QuitAtTheWelcomeEndsTheVisitWithinTheKeyPause) {
  for (auto [name, road] : ROADS) {
    SCOPED_TRACE(name);
    start(road);
    caller_types(WELCOME_AT, "Q");
    auto [code, ended_at] = run_visit();
    EXPECT_EQ(code, 1);
    EXPECT_GE(ended_at, WELCOME_AT + KEY_PAUSE_MS);
    EXPECT_LE(ended_at, WELCOME_AT + KEY_PAUSE_MS + 2) << "the key waited for a later wake-up";
    TearDown();
  }
}

TEST_F(Roads, ALetterAtTheNameFieldIsEchoedWithinTheKeyPause) {
  for (auto [name, road] : ROADS) {
    SCOPED_TRACE(name);
    start(road);
    caller_types(WELCOME_AT, "\r");
    caller_types(NAME_AT, "x");
    caller_hangs_up(NAME_AT + 5000);
    EXPECT_EQ(run_visit().first, 0);
    uint64_t echoed = reached("X", NAME_AT);
    EXPECT_GE(echoed, NAME_AT + KEY_PAUSE_MS);
    EXPECT_LE(echoed, NAME_AT + KEY_PAUSE_MS + 2) << "the echo waited for a later wake-up";
    TearDown();
  }
}

const std::string TIME_LIMIT = "(*** Time limit exceeded ***)";

TEST_F(Roads, ARestoreThatOutlastsTheCallersTimeEndsRestoredThenTheTimeLimitEndsTheVisit) {
  for (auto [name, road] : ROADS) {
    SCOPED_TRACE(name);
    start(road);
    real_program("Tape", ": > RUNNING\nsleep 1\nmkdir -p RESTORE && echo text > RESTORE/FILE.ZIP\n"
                         "rm RUNNING\nprintf 'Restored\\r\\n'\n");
    put("dlz.com", "#!/bin/sh\n");
    std::filesystem::permissions(dir_ / "dlz.com", std::filesystem::perms::owner_all);
    caller_types(WELCOME_AT, "\r");
    caller_types(NAME_AT, "FILE.ZIP\r");
    caller_types(NAME_AT + 1000, "1\r");
    EXPECT_EQ(run_visit().first, 0);
    EXPECT_EQ(get("RESTORE/FILE.ZIP"), "text\n") << "the restore was cut short";
    EXPECT_NE(get("CALLS.LOG").find("Restored"), std::string::npos) << get("CALLS.LOG");
    const auto& log = pc::testing::sysop_log_lines();
    auto said = [&](const std::string& text) {
      for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return true;
      return false;
    };
    EXPECT_TRUE(said("Time limit reached"));
    EXPECT_FALSE(said("nterrupted"));
    std::string all = everything_received();
    EXPECT_NE(all.find(TIME_LIMIT), std::string::npos);
    TearDown();
  }
}

TEST_F(Roads, TheSysopsShellOutlivesTheTimeLimitWhichThenReachesTheCaller) {
  for (auto [name, road] : ROADS) {
    SCOPED_TRACE(name);
    start(road);
    real_program("shell.sh", ": > RUNNING\nsleep 1\n: > SHELL.DONE\nrm RUNNING\n");
    pc::testing::set_env("SHELL", "./shell.sh");
    pc::testing::at(WELCOME_AT, [] { pc::testing::type_scan(0x20); });  // Alt-D
    EXPECT_EQ(run_visit().first, 0);
    EXPECT_TRUE(exists("SHELL.DONE")) << "the shell was ended under the sysop's hands";
    for (const std::string& line : pc::testing::sysop_log_lines())
      EXPECT_EQ(line.find("Shell ended"), std::string::npos) << line;
    std::string all = everything_received();
    std::size_t shell = all.find("Sysop dropping to Dos");
    ASSERT_NE(shell, std::string::npos);
    EXPECT_NE(all.find(TIME_LIMIT, shell), std::string::npos) << "the caller never heard why the visit ended";
    TearDown();
  }
}

TEST_F(Roads, AWholeVisitGivesTheCallerTheSameBytesOnBothRoads) {
  std::string seen[2];
  for (int n = 0; n < 2; ++n) {
    auto [name, road] = ROADS[n];
    SCOPED_TRACE(name);
    start(road);
    caller_types(WELCOME_AT, "\r");
    caller_types(NAME_AT, "FILE.ZIP\r");
    caller_types(NAME_AT + 1000, "1\r");
    // Chat: the sysop breaks in, both sides type, the sysop leaves it.
    pc::testing::at(NAME_AT + 5000, [] { pc::testing::type_scan(0x2E); });  // Alt-C
    pc::testing::type_at(NAME_AT + 6000, "Hello there\r");
    caller_types(NAME_AT + 7000, "Hi sysop\r");
    pc::testing::type_at(NAME_AT + 8000, "\x1b");
    // Then the caller waits at the name field until the time runs out.
    EXPECT_EQ(run_visit().first, 0);
    seen[n] = everything_received();
    EXPECT_NE(seen[n].find("Hi sysop"), std::string::npos);
    EXPECT_NE(seen[n].find(TIME_LIMIT), std::string::npos);
    TearDown();
  }
  EXPECT_EQ(test_support::hex(seen[0]), test_support::hex(seen[1]));
}

}  // namespace
