// Telnet on a raw telnet socket: a byte-at-a-time reader and the escaping
// of what the door sends.
#include "host/telnet.h"

namespace host {

std::string Telnet::greeting() {
  std::string offer;
  send(offer, WILL, ECHO_OPT);
  send(offer, WILL, SGA_OPT);
  echo_ = sga_ = true;
  return offer;
}

void Telnet::send(std::string& reply, uint8_t verb, uint8_t opt) {
  reply += char(IAC);
  reply += char(verb);
  reply += char(opt);
}

void Telnet::take(uint8_t byte, std::string& data, std::string& reply) {
  switch (state_) {
    case State::CR:
      state_ = State::DATA;
      if (byte == 0 || byte == '\n') return;  // the rest of a line end already given as CR
      [[fallthrough]];
    case State::DATA:
      if (byte == IAC) {
        state_ = State::IAC;
      } else {
        data += char(byte);
        if (byte == '\r') state_ = State::CR;
      }
      return;
    case State::IAC:
      if (byte == IAC) {
        data += char(IAC);
        state_ = State::DATA;
      } else if (byte >= WILL && byte <= DONT) {
        verb_ = byte;
        state_ = State::OPTION;
      } else {
        // SB opens a subnegotiation; NOP, AYT, GA, BRK and the rest are
        // commands the door has no use for.
        state_ = byte == SB ? State::SUB : State::DATA;
      }
      return;
    case State::OPTION:
      state_ = State::DATA;
      option(verb_, byte, reply);
      return;
    case State::SUB:
      if (byte == IAC) state_ = State::SUB_IAC;
      return;
    case State::SUB_IAC:
      // IAC SE ends it; IAC IAC is a data byte inside it; anything else is
      // a client that forgot the SE, and its command starts here.
      if (byte == SE) {
        state_ = State::DATA;
      } else if (byte == IAC) {
        state_ = State::SUB;
      } else {
        state_ = State::IAC;
        take(byte, data, reply);
      }
      return;
  }
}

// Answers only what changes an option's state: a request the door agrees
// to is confirmed, a request it cannot grant is refused, and a message
// that repeats the state as it stands is a confirmation, left unanswered.
void Telnet::option(uint8_t verb, uint8_t opt, std::string& reply) {
  bool* ours = opt == ECHO_OPT ? &echo_ : opt == SGA_OPT ? &sga_ : nullptr;
  switch (verb) {
    case DO:
      if (!ours) {
        send(reply, WONT, opt);
      } else if (!*ours) {
        *ours = true;
        send(reply, WILL, opt);
      }
      return;
    case DONT:
      if (ours && *ours) {
        *ours = false;
        send(reply, WONT, opt);
      }
      return;
    case WILL:
      if (opt != SGA_OPT) {
        send(reply, DONT, opt);
      } else if (!their_sga_) {
        their_sga_ = true;
        send(reply, DO, opt);
      }
      return;
    case WONT:
      if (opt == SGA_OPT && their_sga_) {
        their_sga_ = false;
        send(reply, DONT, opt);
      }
      return;
    default: return;
  }
}

void Telnet::escape(const uint8_t* bytes, std::size_t n, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    out += char(bytes[i]);
    if (bytes[i] == IAC) out += char(IAC);
  }
}

}  // namespace host
