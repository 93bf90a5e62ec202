// Music strings on the PC speaker, in the command language of the classic
// PLAY statement: notes A to G with sharps, flats, lengths and dots, "N" by
// number, pauses, octave, length, tempo and articulation. The settings carry
// over from one string to the next. Tones and pauses run on the machine
// clock, so a string takes its full time even where no speaker sounds.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hwansi {

// Player settings (PLAYMUSICSET gives the defaults).
extern int16_t NOTE_OCTAVE;    // 0 to 6
extern double NOTE_LENGTH;     // fraction of a whole note
extern double NOTE_QUARTER;    // milliseconds per quarter note
extern double NOTE_FRACTION;   // part of a note that sounds

// Semitones above C for the letters A to G.
inline constexpr std::array<int16_t, 7> NOTE_OFFSET{9, 11, 0, 2, 4, 5, 7};

// 7 octaves of 12 semitones from the lowest C, in hertz. Each octave above
// the first two doubles the one below it.
using FREQ_TABLE = std::array<std::array<uint16_t, 12>, 7>;
inline constexpr FREQ_TABLE FREQ = [] {
  FREQ_TABLE f{{{65, 69, 73, 78, 82, 87, 92, 98, 104, 110, 116, 123},
                {131, 139, 147, 156, 165, 175, 185, 196, 208, 220, 233, 247}}};
  for (std::size_t octave = 2; octave < f.size(); ++octave)
    for (std::size_t note = 0; note < 12; ++note) f[octave][note] = f[octave - 1][note] * 2;
  return f;
}();

// The same notes by number 1 to 84; entry 0 is silence.
inline constexpr std::array<uint16_t, 85> NOTE_FREQS = [] {
  std::array<uint16_t, 85> n{};
  for (std::size_t i = 1; i < n.size(); ++i) n[i] = FREQ[(i - 1) / 12][(i - 1) % 12];
  return n;
}();

void PLAYMUSICSET();
void PLAYMUSIC(std::string_view s);  // returns when the last note has ended
// The decimal number starting at s[i], as 16 bits (longer numbers keep their
// low 16 bits); i is left on its last digit, or one before when s[i] is no
// digit (the result is then 0).
int16_t GETINT(std::string_view s, std::size_t& i);

}  // namespace hwansi
