// The local ANSI interpreter. ANSI_WRITE_STR is the byte-at-a-time collector;
// EVAL_STRING carries out one complete sequence and CHANGE_COLOR one colour
// parameter. Positions in a collected sequence are counted from 1, as the
// sequence's own parameters are: position 1 holds the "[".
#include "ansi/hwansi.h"

#include "pc/crt.h"

namespace hwansi {

bool ESCAPE = false;
bool BBB = false;
util::Str<255> ANSI_STRING;
bool HIGH = false;
bool BLINK = false;
bool NORM = false;
bool ANY = false;
bool ANY2 = false;
bool FFLAG = false;
bool GFLAG = false;
int16_t CURCOLOR = 0;
int16_t RESTX = 0, RESTY = 0;

namespace {

constexpr char CTRL_N = 14;  // ends a music string
constexpr int SCREEN_COLUMNS = 80;

bool IS_DIGIT(char c) { return c >= '0' && c <= '9'; }

// The character at a 1-based position, or 0 past the end.
char AT(std::string_view s, std::size_t pos) { return pos >= 1 && pos <= s.size() ? s[pos - 1] : 0; }

// A music string ("[M" and the string) is ended only by Ctrl-N: its notes
// A to D would otherwise end it early as a cursor move.
bool IN_MUSIC(std::string_view collected) {
  return collected.size() >= 2 && collected[0] == '[' && collected[1] == 'M';
}

bool IS_TERMINATOR(std::string_view collected, char x) {
  if (x == CTRL_N) return true;
  if (IN_MUSIC(collected)) return false;
  switch (x) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'f': case 'k': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

// A count of one or two digits at pos, 1 when there is no digit there.
// next is where the text after it begins (the separator is skipped).
int16_t READ_COUNT(std::string_view s, std::size_t pos, std::size_t& next) {
  if (!IS_DIGIT(AT(s, pos))) {
    next = pos + 1;
    return 1;
  }
  if (IS_DIGIT(AT(s, pos + 1))) {
    next = pos + 3;
    return static_cast<int16_t>((AT(s, pos) - '0') * 10 + (AT(s, pos + 1) - '0'));
  }
  next = pos + 2;
  return static_cast<int16_t>(AT(s, pos) - '0');
}

// Moves stop at the screen's edges: a move that would leave it is not made.
void MOVE_CURSOR(char t, int n) {
  int x = pc::wherex(), y = pc::wherey();
  switch (t) {
    case 'A': if (y - n >= 1) pc::gotoxy(x, y - n); break;
    case 'B': if (y + n <= pc::screen_rows()) pc::gotoxy(x, y + n); break;
    case 'C': if (x + n <= SCREEN_COLUMNS) pc::gotoxy(x + n, y); break;
    case 'D': if (x - n >= 1) pc::gotoxy(x - n, y); break;
  }
}

// "H" and "f": row, then column after one separator; a column missing up to
// the terminator is column 1.
void POSITION_CURSOR(std::string_view s) {
  std::size_t column_pos = 0;
  int16_t row = READ_COUNT(s, 2, column_pos);
  int16_t column = 1;
  if (column_pos < s.size()) {
    std::size_t ignored = 0;
    column = READ_COUNT(s, column_pos, ignored);
  }
  pc::gotoxy(column, row);
}

void SET_FORE(int v) { pc::textcolor(v); }  // 16 and above blink
void SET_BACK(int v) { pc::textbackground(v % 8); }

// "m" and "J": every parameter of one or two digits, then the rules that
// settle the foreground from what the parameters set.
void EVAL_COLORS(std::string_view s) {
  for (std::size_t p = 2; p < s.size(); ++p) {
    if (!IS_DIGIT(AT(s, p))) continue;
    int16_t v = AT(s, p) - '0';
    if (IS_DIGIT(AT(s, p + 1))) {
      ++p;
      v = static_cast<int16_t>(v * 10 + (AT(s, p) - '0'));
    }
    CHANGE_COLOR(v);
  }
  if (NORM) {
    if (!FFLAG && !GFLAG) {
      SET_FORE(7);
      SET_BACK(0);
      CURCOLOR = 7;
    }
    if (!FFLAG && GFLAG) {
      SET_FORE(7);
      CURCOLOR = 7;
    }
    if (HIGH && !FFLAG) SET_FORE(SCALEH[CURCOLOR]);
    if (BLINK && !FFLAG) SET_FORE(SCALE[CURCOLOR] + 128);
    if (BLINK && HIGH && !FFLAG) SET_FORE(SCALEH[CURCOLOR] + 128);
    if (FFLAG && !GFLAG) SET_BACK(0);
  }
  if (!ANY) SET_FORE(SCALEH[CURCOLOR]);
  if (HIGH && !ANY2) SET_FORE(SCALEH[CURCOLOR]);
  NORM = ANY = ANY2 = FFLAG = GFLAG = false;
}

void PLAY_SEQUENCE(std::string_view s) {
  // "[M", the music, Ctrl-N.
  PLAYMUSIC(s.size() > 3 ? s.substr(2, s.size() - 3) : std::string_view{});
}

void TAB() {
  // Bounded, so that a window narrower than 8 columns cannot trap it.
  for (int n = 0; n < 8; ++n) {
    pc::write(' ');
    if (pc::wherex() % 8 == 0) break;
  }
}

void IDLE() {
  ESCAPE = false;
  ANSI_STRING.clear();
}

// One character while a sequence is being collected.
void COLLECT(char x) {
  if (BBB && x != '[') {
    // The ESC started no sequence: show its glyph and drop this character.
    BLINK = false;
    HIGH = false;
    IDLE();
    pc::write(static_cast<char>(27));
    return;
  }
  BBB = false;
  bool terminator = IS_TERMINATOR(ANSI_STRING, x);
  if (ANSI_STRING.length() < ANSI_STRING.capacity) {
    ANSI_STRING += x;
  } else if (terminator) {
    // Full: the terminator still has to end what was kept.
    ANSI_STRING[ANSI_STRING.capacity - 1] = x;
  }
  if (x == '\r') {
    IDLE();
  } else if (terminator) {
    util::Str<255> sequence = ANSI_STRING;
    IDLE();
    EVAL_STRING(sequence);
  }
}

}  // namespace

void CHANGE_COLOR(int16_t v) {
  if (v == 0) {
    ANY = true;
    BLINK = false;
    HIGH = false;
    NORM = true;
  } else if (v == 1) {
    HIGH = true;
  } else if (v == 2) {
    pc::clrscr();
    ANY = true;
  } else if (v == 5) {
    BLINK = true;
    ANY = true;
  } else if (v >= 30 && v <= 37) {
    ANY = true;
    ANY2 = true;
    CURCOLOR = static_cast<int16_t>(v - 30);
    SET_FORE((HIGH ? SCALEH : SCALE)[CURCOLOR] + (BLINK ? 128 : 0));
    FFLAG = true;
  } else if (v >= 40 && v <= 47) {
    ANY = true;
    SET_BACK(SCALE[v - 40]);
    GFLAG = true;
  }
}

void EVAL_STRING(std::string_view s) {
  if (s.empty()) return;
  char t = s.back();
  std::size_t ignored = 0;
  switch (t) {
    case 'K': case 'k':
      pc::clreol();
      break;
    case 's':
      RESTX = static_cast<int16_t>(pc::wherex());
      RESTY = static_cast<int16_t>(pc::wherey());
      break;
    case 'u':
      pc::gotoxy(RESTX, RESTY);
      break;
    case 'A': case 'B': case 'C': case 'D':
      MOVE_CURSOR(t, READ_COUNT(s, 2, ignored));
      break;
    case 'H': case 'f':
      POSITION_CURSOR(s);
      break;
    case 'm': case 'J':
      EVAL_COLORS(s);
      break;
    case CTRL_N:
      PLAY_SEQUENCE(s);
      break;
  }
}

void ANSI_WRITE_STR(std::string_view s) {
  for (char x : s) {
    if (x == 12) {
      pc::clrscr();
    } else if (x == 9) {
      TAB();
    } else if (x == 27) {
      ESCAPE = true;
      BBB = true;
      ANSI_STRING.clear();
    } else if (ESCAPE) {
      COLLECT(x);
    } else {
      pc::write(x);
    }
  }
}

void startup() {
  pc::writeln(" ANSI-BBS driver routines installed.");
  pc::writeln("   Colour, cursor and music sequences of display files are shown");
  pc::writeln("   on this console as the caller's terminal shows them.");
  PLAYMUSICSET();
  IDLE();
  BLINK = false;
  HIGH = false;
  BBB = false;
  NORM = ANY = ANY2 = FFLAG = GFLAG = false;
  CURCOLOR = 0;
  RESTX = RESTY = 0;
}

}  // namespace hwansi
