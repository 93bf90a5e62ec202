// Test hooks for the serial devices of a virtual machine: an in-memory line
// whose other end the test holds, behind a UART or the FOSSIL driver.
#pragma once
#include <memory>

#include "host/twin_line.h"

namespace pc::testing {

// COM1..COM4: the UART's wire becomes a twin line holding up to `queue`
// bytes the caller has not taken yet.
std::shared_ptr<host::TwinLine> attach_twin_to_uart(int com, std::size_t queue = 4096);
// A FOSSIL driver resident over a twin line (a virtual machine starts with
// the plain BIOS service only).
std::shared_ptr<host::TwinLine> install_fossil_twin(std::size_t queue = 4096);

}  // namespace pc::testing
