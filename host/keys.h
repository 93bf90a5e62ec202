// Keys from a terminal's byte stream to PC keys: an ASCII code and a BIOS
// scan code. Escape sequences of the cursor and function keys become
// extended keys (ASCII 0); a sequence that is cut short or unknown is handed
// on byte by byte as ordinary keys.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Key {
  uint8_t ascii;
  uint8_t scan;
  bool operator==(const Key&) const = default;
};

class KeyDecoder {
 public:
  // How long an ESC waits for the rest of a sequence before it counts as a
  // key of its own.
  static constexpr uint64_t ESCAPE_WAIT_MS = 50;

  void feed(uint8_t byte, uint64_t now_ms, std::vector<Key>& out);
  // Hands on a sequence left unfinished for ESCAPE_WAIT_MS.
  void expire(uint64_t now_ms, std::vector<Key>& out);
  bool pending() const { return !sequence_.empty(); }
  uint64_t deadline() const { return since_ + ESCAPE_WAIT_MS; }

 private:
  void finish_csi(std::vector<Key>& out);
  void as_ordinary(std::vector<Key>& out);

  std::string sequence_;
  uint64_t since_ = 0;
};

// An ordinary key for a byte (127 is Backspace).
Key ordinary_key(uint8_t byte);

}  // namespace host
