// Any bytes as DOOR32.SYS: a caller record or the error display. A handle
// the bytes name is refused unless it is a socket or terminal, and one that
// is taken becomes the driver's line without harm.
#include "handoff_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return handoff_fuzz::drop_file(data, size, 14, "DOOR32.SYS");
}
