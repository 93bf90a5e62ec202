// Music strings on the recording speaker with the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/hwansi.h"
#include "pc/clock.h"
#include "pc/testing/machine.h"

namespace {

// One sounded note: frequency and how long it sounded.
struct Note {
  // The frequency in hertz and the virtual milliseconds between the tone switching on and off.
  unsigned hz;
  uint64_t ms;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of notes.
  bool operator==(const Note&) const = default;
};

// Lets gtest print a Note in failure messages.
std::ostream& operator<<(std::ostream& out, const Note& n) { return out << n.hz << " Hz " << n.ms << " ms"; }

struct Played {
  std::vector<Note> notes;
  uint64_t total_ms;     // from the call to its return
  uint64_t silence_ms;   // after the last tone stopped
};

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::testing::boot_virtual();
    hwansi::startup();
  }
  // Runs PLAYMUSIC on the virtual clock and keeps only the tones recorded during this call.
  // silence_ms starts as the whole time, so a string with no tone counts all of it as silence;
  // otherwise it ends as the gap after the last tone.
  Played play(std::string_view s) {
    std::size_t first = pc::testing::tones().size();
    uint64_t start = pc::milliseconds();
    hwansi::PLAYMUSIC(s);
    uint64_t end = pc::milliseconds();
    Played p{{}, end - start, end - start};
    const auto& tones = pc::testing::tones();
    for (std::size_t i = first; i < tones.size(); ++i) {
      p.notes.push_back({tones[i].hz, tones[i].off_ms - tones[i].on_ms});
      p.silence_ms = end - tones[i].off_ms;
    }
    return p;
  }
};

struct Case {
  const char* music;
  std::vector<Note> notes;
  uint64_t total_ms;
};

TEST_F(Music, NotesAndTheirTimes) {
  // With the start settings a note takes about 500 ms: 437 sounding and 62 resting, 375 sounding
  // under MS and all 500 under ML. L2 doubles the note, and a note beyond the table or N0 still
  // spends its time in silence.
  const Case cases[] = {
      {"C", {{1048, 437}}, 499},
      {"c", {{1048, 437}}, 499},
      {"T60 L8 A", {{1760, 437}}, 499},
      {"A4.", {{1760, 655}}, 717},            // the dot lengthens only the tone
      {"C..", {{1048, 983}}, 1045},
      {"C8", {{1048, 218}}, 249},
      {"C0", {{1048, 437}}, 499},             // a length of 0 is ignored
      {"MS C", {{1048, 375}}, 500},
      {"ML C", {{1048, 500}}, 500},
      {"MS mn C", {{1048, 375}}, 500},        // lower-case n changes nothing
      {"MS MF MB C", {{1048, 375}}, 500},
      {"MS mN C", {{1048, 437}}, 499},        // the command letter may be small
      {"O9 C", {{1048, 437}}, 499},
      {"O2 OX C", {{1048, 437}}, 499},
      {"O0 < C", {{65, 437}}, 499},
      {"O6 > C", {{4192, 437}}, 499},
      {"O3 > C < < C", {{1048, 437}, {262, 437}}, 998},
      {"C# C+ C-", {{1112, 437}, {1112, 437}, {988, 437}}, 1497},
      {"O6 B#", {}, 499},                     // above the table: silent, timed
      {"O0 C-", {}, 499},
      {"L2 C", {{1048, 875}}, 1000},
      {"L0 C", {{1048, 437}}, 499},
      {"T0 C", {{1048, 437}}, 499},
      {"T40000 C", {{1048, 437}}, 499},       // wrapped below zero: unchanged
      {"T", {}, 0},
      {"N34", {{440, 437}}, 499},
      {"N84", {{7904, 437}}, 499},
      {"N1 N", {{65, 437}}, 936},             // "N" alone is N0
      {"N0", {}, 437},
      {"N85", {}, 499},
      {"N65536", {}, 437},                    // low 16 bits: N0
      {"P0", {}, 2000},
      {"P", {}, 2000},
      {"P1", {}, 2000},
      {"P64", {}, 31},
      {"P100", {}, 31},
      {"XYZ!C", {{1048, 437}}, 499},          // not commands: skipped
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Played p = play(c.music);
    EXPECT_EQ(p.notes, c.notes) << '"' << c.music << '"';
    EXPECT_EQ(p.total_ms, c.total_ms) << '"' << c.music << '"';
  }
}

TEST_F(Music, RestFollowsTheTone) {
  EXPECT_EQ(play("C").silence_ms, 62u);
  EXPECT_EQ(play("A4.").silence_ms, 62u);
  EXPECT_EQ(play("ML C").silence_ms, 0u);
  EXPECT_EQ(play("MS C").silence_ms, 125u);
}

TEST_F(Music, SettingsCarryOverToTheNextString) {
  play("T60 O2 MS");
  // T60, O2 and MS from the string before still apply: C in octave 2 is 262 Hz, sounding 3/4 of a
  // 1000 ms note.
  EXPECT_EQ(play("C").notes, (std::vector<Note>{{262, 750}}));
  EXPECT_EQ(hwansi::NOTE_OCTAVE, 2);
  // PLAYMUSICSET puts the start settings back.
  hwansi::PLAYMUSICSET();
  EXPECT_EQ(play("C").notes, (std::vector<Note>{{1048, 437}}));
}

TEST_F(Music, VerySlowNotesStopAtTheLongestDuration) {
  // Two hundred dots would stretch the tone far past 16 bits, so it stops at 65535 ms, and the
  // rest after it is 30000.
  Played p = play("T1 L1 C" + std::string(200, '.'));
  EXPECT_EQ(p.notes, (std::vector<Note>{{1048, 65535}}));
  EXPECT_EQ(p.silence_ms, 30000u);
}

TEST_F(Music, TheToneStopsAtTheEnd) {
  play("ML CDE");
  ASSERT_EQ(pc::testing::tones().size(), 3u);
  const auto& last = pc::testing::tones().back();
  // The last tone switches off exactly when PLAYMUSIC returns, so no sound is left running.
  EXPECT_EQ(last.off_ms - last.on_ms, 500u);
  EXPECT_EQ(last.off_ms, pc::milliseconds());
}

TEST(NoteTable, KnownEntries) {
  // Index 0 is silence and 1 the lowest C at 65 Hz; 49 is the C a plain "C" plays, at 1048. Each
  // entry from 25 to 84 is twice the one an octave below.
  EXPECT_EQ(hwansi::NOTE_FREQS[0], 0);
  EXPECT_EQ(hwansi::NOTE_FREQS[1], 65);
  EXPECT_EQ(hwansi::NOTE_FREQS[12], 123);
  EXPECT_EQ(hwansi::NOTE_FREQS[13], 131);
  EXPECT_EQ(hwansi::NOTE_FREQS[34], 440);
  EXPECT_EQ(hwansi::NOTE_FREQS[49], 1048);
  EXPECT_EQ(hwansi::NOTE_FREQS[84], 7904);
  for (int n = 25; n <= 84; ++n) EXPECT_EQ(hwansi::NOTE_FREQS[n], 2 * hwansi::NOTE_FREQS[n - 12]) << n;
}

TEST(GetInt, ReadsDigitsFromThePosition) {
  struct {
    const char* s;
    std::size_t i;
    int16_t value;
    std::size_t end;
  } cases[] = {
      {"L12 ", 1, 12, 2},
      {"L8", 1, 8, 1},
      {"Lx ", 1, 0, 0},        // no digit: one before
      {"T70000 ", 1, 4464, 5}, // low 16 bits
      {"N40000 ", 1, -25536, 5},
  };
  for (const auto& c : cases) {
    // i must point at the first digit. GETINT leaves i on the last digit read, or one before the
    // start when there is none. It keeps the low 16 bits as a signed value, so 70000 becomes 4464
    // and 40000 becomes -25536.
    std::size_t i = c.i;
    EXPECT_EQ(hwansi::GETINT(c.s, i), c.value) << c.s;
    EXPECT_EQ(i, c.end) << c.s;
  }
}

}  // namespace
