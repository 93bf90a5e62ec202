// SOUTPUT: a text stream bound to the door's output. Whatever the program
// writes to it reaches both sides at once through SWRITE, one character at a
// time; reading from it reads a line typed on the local keyboard.
#pragma once
#include <array>
#include <iostream>
#include <streambuf>

namespace hingewrk {

// The stream driver behind SOUTPUT. Output: a 128-byte buffer, flushed after
// every write, each character passed to SWRITE (a C++ line end '\n' goes out
// as carriage return and line feed). Input: NEWCRTINPUT's line reader.
class NEWCRTBUF : public std::streambuf {
 public:
  NEWCRTBUF();
  void NEWCRTOPEN();   // both buffers empty, ready for either direction
  int NEWCRTOUTPUT();  // pass the buffered characters on; returns 0
  int NEWCRTINPUT();   // read keys into the buffer; returns the count read
  static int NEWCRTIGNORE() { return 0; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  int_type underflow() override;

 private:
  std::array<char, 128> out_{};
  std::array<char, 128> in_{};
  char last_out_ = 0;
};

// A door text stream: an iostream with its own NEWCRTBUF once assigned.
class TEXTREC : public std::iostream {
 public:
  TEXTREC() : std::iostream(nullptr) {}
  NEWCRTBUF& driver() { return buf_; }

 private:
  NEWCRTBUF buf_;
};

inline char NCLASTCHAR = 0;  // the last key the line reader took
extern TEXTREC SOUTPUT;

// Binds F to the door output driver and opens it: writes flush at once.
void HWASSIGNSOUTPUT(TEXTREC& f);

void soutput_startup();  // unbinds SOUTPUT, NCLASTCHAR back to 0

}  // namespace hingewrk
