// A door set up by hand, for the programs that drive the key wait without
// a drop file (an end-to-end test door, a benchmark): the units the key
// wait needs started, a remote caller with colour on the FOSSIL driver's
// port 1 at 38400 bits per second, the status line on, no page pause, and
// the visit's clock started now.
#pragma once
#include <cstdint>
#include <string_view>

namespace test_support {

void set_up_door(std::string_view first_name, std::string_view last_name, int16_t minutes);

}  // namespace test_support
