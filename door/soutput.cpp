// The stream driver behind SOUTPUT. Writes go to both sides through SWRITE
// one character at a time and are flushed after every output operation;
// reads take a line from the local keyboard with echo and backspace.
#include "door/soutput.h"

#include "door/output.h"
#include "pc/crt.h"

namespace hingewrk {

TEXTREC SOUTPUT;

NEWCRTBUF::NEWCRTBUF() { NEWCRTOPEN(); }

void NEWCRTBUF::NEWCRTOPEN() {
  setp(out_.data(), out_.data() + out_.size());
  setg(in_.data(), in_.data(), in_.data());
  last_out_ = 0;
}

int NEWCRTBUF::NEWCRTOUTPUT() {
  for (char* p = pbase(); p != pptr(); ++p) {
    // A C++ line end leaves as a DOS one: carriage return, line feed.
    if (*p == '\n' && last_out_ != '\r') SWRITE("\r");
    SWRITE(std::string_view(p, 1));
    last_out_ = *p;
  }
  setp(out_.data(), out_.data() + out_.size());
  return 0;
}

NEWCRTBUF::int_type NEWCRTBUF::overflow(int_type c) {
  NEWCRTOUTPUT();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int NEWCRTBUF::sync() { return NEWCRTOUTPUT(); }

int NEWCRTBUF::NEWCRTINPUT() {
  // Right after a line's carriage return the reader hands back nothing, so
  // a line read ends there instead of waiting for another key.
  if (NCLASTCHAR == '\r') {
    NCLASTCHAR = ' ';
    return 0;
  }
  std::size_t n = 0;
  while (n < in_.size() - 1) {
    char c = pc::readkey();
    if (c == 0) {
      // An extended key has no place in a typed line: drop its scan code.
      pc::readkey();
      continue;
    }
    NCLASTCHAR = c;
    if (c == '\b') {
      // Nothing to take back at the start of the line: the prompt stays.
      if (n > 0) {
        pc::write("\b \b");
        --n;
      }
      continue;
    }
    pc::write(c);
    if (c == '\r') {
      pc::write('\n');
      in_[n++] = '\n';  // the line end as C++ readers expect it
      break;
    }
    in_[n++] = c;
  }
  return int(n);
}

NEWCRTBUF::int_type NEWCRTBUF::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  int n = 0;
  while (n == 0) n = NEWCRTINPUT();
  setg(in_.data(), in_.data(), in_.data() + n);
  return traits_type::to_int_type(*gptr());
}

void HWASSIGNSOUTPUT(TEXTREC& f) {
  f.driver().NEWCRTOPEN();
  f.rdbuf(&f.driver());
  f.clear();
  f.setf(std::ios::unitbuf);
}

void soutput_startup() {
  SOUTPUT.rdbuf(nullptr);
  SOUTPUT.driver().NEWCRTOPEN();
  NCLASTCHAR = 0;
}

}  // namespace hingewrk
