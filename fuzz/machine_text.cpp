// Bytes from a terminal through the key decoder, and text through the
// number conversion and the hex filter: nothing may crash or hang, every
// key comes out once the escape wait is over, and the filter keeps to 255.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/keys.h"
#include "util/hwutil.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  host::KeyDecoder decoder;
  std::vector<host::Key> keys;
  uint64_t now = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // A byte of 0xFE stands for a pause long enough to end a sequence.
    if (data[i] == 0xFE) {
      now += host::KeyDecoder::ESCAPE_WAIT_MS;
      decoder.expire(now, keys);
      continue;
    }
    decoder.feed(data[i], now, keys);
  }
  decoder.expire(now + host::KeyDecoder::ESCAPE_WAIT_MS, keys);
  if (decoder.pending() || keys.size() > size) __builtin_trap();

  std::string text(reinterpret_cast<const char*>(data), size);
  (void)util::number_value(text);
  util::Str<255> s = text;
  hwutil::HEXFILT(s);
  if (s.length() > 255) __builtin_trap();
  return 0;
}
