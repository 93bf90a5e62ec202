// Any bytes as the control file: settings taken, or "Invalid parameter".
#include "handoff_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace handoff_fuzz;
  write("HINGEWRK.CTL", data, size);
  boot();
  if (halted([] { hwovr2::LOADCONFIG(scratch() + "/HINGEWRK.CTL"); })) {
    if (pc::testing::console_output() != "\a\aERROR: Invalid parameter\r\n\a\a") std::abort();
    return 0;
  }
  // The command line is empty, so the type comes from the file alone.
  uint8_t code = hingewrk::BBS_SOFTWARE;
  if (code == 3 || code == 6 || code > 13) std::abort();
  return 0;
}
