// Telnet on a raw telnet socket (REELGATE_TELNET=on): the caller's client
// speaks telnet, the door speaks plain bytes. Data byte 0xFF goes out as
// IAC IAC; what comes in loses its commands and subnegotiations, IAC IAC is
// one 0xFF, and CR NUL or CR LF is one CR, as the door reads a line end.
//
// The door echoes and never sends go-aheads: it offers WILL ECHO and
// WILL SUPPRESS-GO-AHEAD, which puts a client in character mode, accepts
// the client's SUPPRESS-GO-AHEAD and refuses everything else. An answer is
// sent only when an option's state changes, so a confirmation is never
// answered and no negotiation can loop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class Telnet {
 public:
  static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  static constexpr uint8_t ECHO_OPT = 1, SGA_OPT = 3;  // ECHO and SUPPRESS-GO-AHEAD

  // The offer made when the line opens.
  std::string greeting();
  // One byte from the client: a data byte is appended to `data`, an answer
  // the client is owed to `reply`.
  void take(uint8_t byte, std::string& data, std::string& reply);
  // Bytes for the client, with 0xFF doubled.
  static void escape(const uint8_t* bytes, std::size_t n, std::string& out);

 private:
  enum class State { DATA, CR, IAC, OPTION, SUB, SUB_IAC };
  void option(uint8_t verb, uint8_t opt, std::string& reply);
  static void send(std::string& reply, uint8_t verb, uint8_t opt);

  State state_ = State::DATA;
  uint8_t verb_ = 0;
  bool echo_ = false, sga_ = false;  // our side: the door echoes, sends no go-aheads
  bool their_sga_ = false;           // the client sends no go-aheads
};

}  // namespace host
