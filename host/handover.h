// Lines a BBS hands over by other means than the environment's fd:N: a
// descriptor number it writes into its drop file, and a port where it
// listens for the door to connect back.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "host/line.h"

namespace host {

// What stands behind a descriptor number the door inherited.
enum class Handle { NOT_OPEN, SOCKET, TERMINAL, OTHER };
Handle handle_kind(int fd);
// The line behind a handle of SOCKET or TERMINAL kind (nullptr otherwise).
std::shared_ptr<Line> open_handle(int fd, Handle& kind);

// "HOST:PORT" ("[ADDRESS]:PORT" for IPv6): connects within timeout_ms and
// gives the connection as a line (a hang-up is carrier loss, as with an
// inherited socket). On failure the line is null and `error` says why.
struct Connection {
  std::shared_ptr<Line> line;
  std::string error;
};
Connection connect_back(std::string_view target, int timeout_ms);

}  // namespace host
