// Telnet on a raw telnet socket: what the door reads of a client's bytes,
// what it answers, and what the client gets of the door's bytes.
#include <gtest/gtest.h>

#include <string>

#include "host/telnet.h"

namespace {

using host::Telnet;

// `data` is what the door passes on of the client's bytes; `reply` is what it owes the client
// back.
struct Read {
  std::string data, reply;
};

// One byte at a time, so every test relies on the codec keeping its place between calls.
Read feed(Telnet& t, const std::string& bytes) {
  Read r;
  for (char c : bytes) t.take(uint8_t(c), r.data, r.reply);
  return r;
}

// A telnet after its greeting, as every line has it.
Telnet greeted() {
  // After the greeting the door has offered ECHO and SGA, so a client's DO for either is a
  // confirmation and gets no answer.
  Telnet t;
  t.greeting();
  return t;
}

// Three bytes: IAC, the verb, then the option.
std::string cmd(uint8_t verb, uint8_t opt) { return {char(Telnet::IAC), char(verb), char(opt)}; }

TEST(Telnet, GreetingOffersEchoAndSuppressGoAhead) {
  Telnet t;
  EXPECT_EQ(t.greeting(), cmd(Telnet::WILL, Telnet::ECHO_OPT) + cmd(Telnet::WILL, Telnet::SGA_OPT));
}

TEST(Telnet, DataComesThroughWithCommandsTakenOut) {
  const std::string IAC(1, char(255));
  struct Case {
    const char* name;
    std::string in, data;
  } cases[] = {
      {"plain bytes", "abc", "abc"},
      {"IAC IAC is one 0xFF", "a" + IAC + IAC + "b", "a\xff" "b"},
      {"AYT, NOP and GA vanish", "a" + IAC + "\xf6" + IAC + "\xf1" + IAC + "\xf9" + "b", "ab"},
      {"a subnegotiation vanishes", "a" + IAC + "\xfa\x18\x00VT100" + IAC + "\xf0" + "b", "ab"},
      {"IAC IAC inside a subnegotiation stays in it", "a" + IAC + "\xfa\x1f" + IAC + IAC + "x" + IAC + "\xf0" + "b",
       "ab"},
      {"a subnegotiation cut by a command", IAC + "\xfa\x18x" + IAC + "\xf6" + "b", "b"},
      {"CR NUL is CR", std::string("a\r\0b", 4), "a\rb"},
      {"CR LF is CR", "a\r\nb", "a\rb"},
      {"CR CR is two line ends", "\r\r\n", "\r\r"},
      {"LF alone stays", "a\nb", "a\nb"},
      {"CR then a command", "\r" + IAC + "\xf1" + "x", "\rx"},
  };
  // A fresh codec per case, so no option state carries from one case to the next.
  for (const Case& c : cases) {
    Telnet t = greeted();
    EXPECT_EQ(feed(t, c.in).data, c.data) << c.name;
  }
}

TEST(Telnet, CommandsSplitAcrossReadsAreStillTakenOut) {
  Telnet t = greeted();
  std::string in = "x" + cmd(Telnet::DO, 24) + "y";
  Read r;
  // Each byte is its own read; the WONT 24 reply comes only once the option byte arrives, and the
  // command's bytes never reach `data`.
  for (char c : in) {
    Read one = feed(t, std::string(1, c));
    r.data += one.data;
    r.reply += one.reply;
  }
  EXPECT_EQ(r.data, "xy");
  EXPECT_EQ(r.reply, cmd(Telnet::WONT, 24));
}

// Answers come only when an option's state changes: a second WILL SGA gets nothing, the second
// DONT ECHO finds echo already off, and the second DO ECHO finds it already back on.
TEST(Telnet, Negotiation) {
  constexpr uint8_t LINEMODE = 34, NAWS = 31, TTYPE = 24;
  struct Case {
    const char* name;
    std::string in, reply;
  } cases[] = {
      {"our offers confirmed: no answer", cmd(Telnet::DO, Telnet::ECHO_OPT) + cmd(Telnet::DO, Telnet::SGA_OPT), ""},
      {"DO for what the door does not do: WONT", cmd(Telnet::DO, TTYPE), cmd(Telnet::WONT, TTYPE)},
      {"WILL LINEMODE refused", cmd(Telnet::WILL, LINEMODE), cmd(Telnet::DONT, LINEMODE)},
      {"WILL NAWS refused", cmd(Telnet::WILL, NAWS), cmd(Telnet::DONT, NAWS)},
      {"the client's SGA_OPT accepted once", cmd(Telnet::WILL, Telnet::SGA_OPT) + cmd(Telnet::WILL, Telnet::SGA_OPT),
       cmd(Telnet::DO, Telnet::SGA_OPT)},
      {"DONT ECHO_OPT answered once, then DO ECHO_OPT agreed to once",
       cmd(Telnet::DONT, Telnet::ECHO_OPT) + cmd(Telnet::DONT, Telnet::ECHO_OPT) + cmd(Telnet::DO, Telnet::ECHO_OPT) +
           cmd(Telnet::DO, Telnet::ECHO_OPT),
       cmd(Telnet::WONT, Telnet::ECHO_OPT) + cmd(Telnet::WILL, Telnet::ECHO_OPT)},
      {"WONT for what the client never had: no answer", cmd(Telnet::WONT, LINEMODE) + cmd(Telnet::WONT, Telnet::SGA_OPT),
       ""},
      {"DONT for what the door never offered: no answer", cmd(Telnet::DONT, TTYPE), ""},
  };
  for (const Case& c : cases) {
    Telnet t = greeted();
    Read r = feed(t, c.in);
    EXPECT_EQ(r.reply, c.reply) << c.name;
    // Negotiation bytes never show up as data.
    EXPECT_EQ(r.data, "") << c.name;
  }
}

// Two ends that answer each other with this codec: whatever one starts,
// the talk dies down.
TEST(Telnet, TwoEndsNeverLoop) {
  Telnet a, b;
  // The extra WILL SGA and DONT ECHO give `b` changes to answer on top of the greeting.
  std::string to_b = a.greeting() + cmd(Telnet::WILL, Telnet::SGA_OPT) + cmd(Telnet::DONT, Telnet::ECHO_OPT);
  std::string to_a = b.greeting();
  int rounds = 0;
  // Each round hands each end the other's latest replies; fewer than 20 rounds means both went
  // quiet.
  while ((!to_a.empty() || !to_b.empty()) && rounds < 20) {
    Read at_b = feed(b, to_b);
    Read at_a = feed(a, to_a);
    to_a = at_b.reply;
    to_b = at_a.reply;
    ++rounds;
  }
  EXPECT_LT(rounds, 20);
}

TEST(Telnet, EscapeDoublesIacOnly) {
  std::string out;
  const uint8_t bytes[] = {'R', 0xFF, 'T', 0xFE, 0xFF, 0xFF};
  // Only 0xFF is doubled: R, FF FF, T, FE, then FF FF twice; 0xFE passes as it is.
  Telnet::escape(bytes, sizeof bytes, out);
  EXPECT_EQ(out, std::string("R\xff\xffT\xfe\xff\xff\xff\xff"));
}

}  // namespace
