// What every hand-off fuzz target shares: a scratch directory for the file
// under test, a fresh virtual machine per input, and the checks that any
// bytes end either in a caller record in its uniform form or in the error
// display.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "handoff/caller.h"
#include "handoff/hwovr.h"
#include "handoff/hwovr2.h"
#include "pc/testing/machine.h"

namespace handoff_fuzz {

// Made once per process and removed at its exit; the name is kept on the
// heap so that it outlives the exit handler that uses it.
inline const std::string& scratch() {
  static const std::string* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "reelgate-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(scratch()); });
    return new std::string(pattern);
  }();
  return *dir;
}

inline void write(const std::string& name, const uint8_t* data, std::size_t size) {
  std::ofstream out(scratch() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void boot() {
  pc::testing::boot_virtual();
  hingewrk::RESET_CALLER_RECORD();
  hingewrk::NODE_NUM = 1;
  hwovr2::startup();
  hwovr::startup();
}

inline bool showed_error() {
  return pc::testing::console_output().find("\a\aERROR: ") != std::string::npos;
}

// Runs a routine that may end the program; true when it did.
template <class F>
bool halted(F&& routine) {
  try {
    routine();
  } catch (const pc::testing::Halted& h) {
    if (h.code != 0) std::abort();
    return true;
  }
  return false;
}

// One drop file read by the reader of the BBS type code, then shown on the
// information screen.
inline int drop_file(const uint8_t* data, std::size_t size, uint8_t code, const char* name) {
  using namespace hingewrk;
  write(name, data, size);
  boot();
  MAXTIME = 30;
  COM_PORT = 1;
  DOORFILEPATH = scratch() + "/";
  if (halted([code] { hwovr::GETBBSINFO(code); })) {
    if (!showed_error()) std::abort();
    return 0;
  }
  if (NODE_NUM == 0 || COLOR_CHG != (GRAPHICS >= 3) || BBS_TIME_LEFT > 30) std::abort();
  if (USER_FIRST_NAME.str() != hwovr::STU(USER_FIRST_NAME) ||
      USER_LAST_NAME.str() != hwovr::STU(USER_LAST_NAME))
    std::abort();
  hwovr::DISPLAYINFO(code);
  return 0;
}

}  // namespace handoff_fuzz
