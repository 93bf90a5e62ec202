// Any bytes as PCBOARD.SYS: a caller record or the error display.
#include "handoff_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return handoff_fuzz::drop_file(data, size, 10, "PCBOARD.SYS");
}
