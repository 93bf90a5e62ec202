// The music string player.
#include "ansi/music.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "pc/crt.h"
#include "util/text.h"

namespace hwansi {

int16_t NOTE_OCTAVE = 4;
double NOTE_LENGTH = 0.25;
double NOTE_QUARTER = 500;
double NOTE_FRACTION = 0.875;

void PLAYMUSICSET() {
  NOTE_OCTAVE = 4;
  NOTE_LENGTH = 0.25;
  NOTE_QUARTER = 500;
  NOTE_FRACTION = 0.875;
}

namespace {

// A duration in whole milliseconds, truncated. Very slow tempos with many
// dots would overflow the 16-bit durations; they stop at the longest one
// instead of wrapping round to a short note.
uint16_t MS(double ms) {
  if (!(ms > 0)) return 0;
  return static_cast<uint16_t>(std::min(std::trunc(ms), 65535.0));
}

bool IS_DIGIT(char c) { return c >= '0' && c <= '9'; }

// A note number outside the table (a sharp above the top B, "N" above 84)
// is silent but still takes its time.
uint16_t FREQ_OF(int index) {
  return index >= 0 && index < static_cast<int>(NOTE_FREQS.size()) ? NOTE_FREQS[index] : 0;
}

void SOUND_NOTE(uint16_t play_freq, uint16_t play_duration, uint16_t rest_duration) {
  if (play_freq != 0) pc::sound(play_freq);
  pc::delay(play_duration);
  pc::nosound();
  pc::delay(rest_duration);
}

// The whole time of a note at the current length, in milliseconds.
double NOTE_TIME() { return NOTE_QUARTER * (NOTE_LENGTH / 0.25); }

// A letter A to G at s[i]; sharp, flat, length and dots follow it.
void PLAY_LETTER(char letter, std::string_view s, std::size_t& i) {
  int k = 12 * NOTE_OCTAVE + NOTE_OFFSET[letter - 'A'] + 1;
  uint16_t play_freq = FREQ_OF(k);
  double xn = NOTE_TIME();
  uint16_t play_duration = MS(xn * NOTE_FRACTION);
  uint16_t rest_duration = MS((1 - NOTE_FRACTION) * xn);

  if (s[i + 1] == '#' || s[i + 1] == '+') {
    ++i;
    play_freq = FREQ_OF(k + 1);
  } else if (s[i + 1] == '-') {
    ++i;
    play_freq = FREQ_OF(k - 1);
  }
  if (IS_DIGIT(s[i + 1])) {
    ++i;
    int16_t n = GETINT(s, i);
    if (n >= 1) {
      xn = 4.0 / n;
      play_duration = MS(NOTE_FRACTION * NOTE_QUARTER * xn);
      rest_duration = MS((1 - NOTE_FRACTION) * xn * NOTE_QUARTER);
    }
  }
  if (s[i + 1] == '.') {
    double factor = 1;
    while (s[i + 1] == '.') {
      ++i;
      factor *= 1.5;
    }
    play_duration = MS(play_duration * factor);
  }
  SOUND_NOTE(play_freq, play_duration, rest_duration);
}

// "N" with its number: a note by number at the current length, 0 a rest.
void PLAY_NUMBER(int16_t n) {
  if (n == 0) {
    pc::delay(MS((NOTE_LENGTH / 0.25) * NOTE_FRACTION * NOTE_QUARTER));
    return;
  }
  double xn = NOTE_TIME();
  SOUND_NOTE(n > 0 ? FREQ_OF(n) : 0, MS(xn * NOTE_FRACTION), MS((1 - NOTE_FRACTION) * xn));
}

void PAUSE(int16_t n) {
  int count = std::clamp(static_cast<int>(n), 1, 64);
  pc::delay(MS(NOTE_QUARTER * (4.0 / count)));
}

// "M" and the character after it; only upper-case N, L and S mean anything.
void ARTICULATION(char c) {
  if (c == 'N') NOTE_FRACTION = 0.875;
  else if (c == 'L') NOTE_FRACTION = 1.0;
  else if (c == 'S') NOTE_FRACTION = 0.75;
}

void OCTAVE(char c) {
  NOTE_OCTAVE = (c >= '0' && c <= '6') ? c - '0' : 4;
}

// Reads the number after a command letter at s[i]; i ends on its last digit.
int16_t NUMBER_AFTER(std::string_view s, std::size_t& i) {
  ++i;
  return GETINT(s, i);
}

}  // namespace

int16_t GETINT(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !IS_DIGIT(s[i])) {
    --i;
    return 0;
  }
  uint16_t n = 0;
  while (true) {
    n = static_cast<uint16_t>(n * 10 + (s[i] - '0'));
    if (i + 1 >= s.size() || !IS_DIGIT(s[i + 1])) break;
    ++i;
  }
  return static_cast<int16_t>(n);
}

void PLAYMUSIC(std::string_view music) {
  // The trailing blank lets every command look one character ahead.
  std::string s(music);
  s += ' ';
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    char c = util::upcase(s[i]);
    switch (c) {
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
        PLAY_LETTER(c, s, i);
        break;
      case 'O':
        OCTAVE(s[++i]);
        break;
      case '<':
        if (NOTE_OCTAVE > 0) --NOTE_OCTAVE;
        break;
      case '>':
        if (NOTE_OCTAVE < 6) ++NOTE_OCTAVE;
        break;
      case 'L': {
        int16_t n = NUMBER_AFTER(s, i);
        if (n >= 1) NOTE_LENGTH = 1.0 / n;
        break;
      }
      case 'T': {
        // A negative tempo can only come from a wrapped long number.
        int16_t n = NUMBER_AFTER(s, i);
        if (n >= 1) NOTE_QUARTER = (60.0 / n) * 1000;
        break;
      }
      case 'M':
        ARTICULATION(s[++i]);
        break;
      case 'N':
        PLAY_NUMBER(NUMBER_AFTER(s, i));
        break;
      case 'P':
        PAUSE(NUMBER_AFTER(s, i));
        break;
      default:
        break;  // not a command
    }
  }
  pc::nosound();
}

}  // namespace hwansi
