// Bad input for the music player on the virtual clock: any string of up to
// 255 characters, played after any earlier one. No crash, no hang; every
// tone is a note of the table, and the settings stay in their ranges.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ansi/hwansi.h"
#include "pc/clock.h"
#include "pc/testing/machine.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool in_table(unsigned hz) {
  return std::find(hwansi::NOTE_FREQS.begin() + 1, hwansi::NOTE_FREQS.end(), hz) != hwansi::NOTE_FREQS.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  pc::testing::boot_virtual();
  hwansi::PLAYMUSICSET();
  while (input.remaining_bytes() > 0) {
    std::string music = input.ConsumeRandomLengthString(255);
    uint64_t start = pc::milliseconds();
    hwansi::PLAYMUSIC(music);
    // A character plays at most one note: its tone and its rest are each
    // at most the longest duration.
    check(pc::milliseconds() - start <= uint64_t(music.size()) * 2 * 65535);
    check(hwansi::NOTE_OCTAVE >= 0 && hwansi::NOTE_OCTAVE <= 6);
    check(hwansi::NOTE_LENGTH > 0 && hwansi::NOTE_LENGTH <= 1);
    check(hwansi::NOTE_QUARTER > 0);
    check(hwansi::NOTE_FRACTION == 0.75 || hwansi::NOTE_FRACTION == 0.875 || hwansi::NOTE_FRACTION == 1.0);
  }
  for (const auto& tone : pc::testing::tones()) {
    check(in_table(tone.hz));
    check(tone.off_ms >= tone.on_ms && tone.off_ms - tone.on_ms <= 65535);
  }
  return 0;
}
