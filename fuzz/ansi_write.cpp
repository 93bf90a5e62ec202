// Bad input for the local ANSI interpreter: any bytes, split over calls at
// any points, on the normal and the tall screen. The interpreter must not
// crash or hang, and must not write outside the text window: the row below
// it (the status line's) keeps what it held.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "ansi/hwansi.h"
#include "pc/crt.h"
#include "pc/testing/machine.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  pc::testing::boot_virtual();
  if (input.ConsumeBool()) pc::set_text_mode(pc::CO80 + pc::FONT8X8);
  const int rows = pc::screen_rows();
  const std::string status(80 - 1, 'S');
  pc::gotoxy(1, rows);
  pc::write(status);
  pc::window(1, 1, 80, rows - 1);
  hwansi::startup();

  while (input.remaining_bytes() > 0) {
    std::string piece = input.ConsumeRandomLengthString(300);
    hwansi::ANSI_WRITE_STR(piece);
    check(hwansi::ANSI_STRING.length() <= 255);
    check(pc::wherex() >= 1 && pc::wherex() <= 80);
    check(pc::wherey() >= 1 && pc::wherey() <= rows - 1);
    check(pc::testing::screen_row(rows).substr(0, status.size()) == status);
    check(hwansi::CURCOLOR >= 0 && hwansi::CURCOLOR <= 7);
  }
  return 0;
}
