// Lines a BBS hands over by other means than the environment's fd:N: a
// descriptor number it writes into its drop file, and a port where it
// listens for the door to connect back.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "host/line.h"

namespace host {

// The descriptors open when the program started, noted before it opens
// any of its own: a number the BBS names is looked up there, so that a
// descriptor it never gave is "not open" even once the door's own has
// taken that number. Until noted, every open descriptor counts.
void note_inherited_descriptors();

// What stands behind a descriptor number the door inherited.
enum class Handle { NOT_OPEN, SOCKET, TERMINAL, PIPE, OTHER };  // PIPE: a pipe or a FIFO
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
