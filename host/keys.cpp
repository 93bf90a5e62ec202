/*
 * Turns a terminal's input bytes into PC keys, one byte at a time. While an ESC sequence is
 * incomplete, feed keeps it in sequence_ and stamps since_ with each byte's time. A known cursor
 * or function sequence becomes one extended key, ESC followed by a letter or digit becomes an Alt
 * key, and anything else is handed on byte by byte through as_ordinary. The caller must call
 * expire once deadline() passes, or a lone ESC would never be delivered.
 */
#include "host/keys.h"

#include <cstring>

namespace host {

namespace {

constexpr uint8_t ESC = 0x1B;
// A parameter run longer than this is given up and handed on as ordinary bytes.
constexpr std::size_t LONGEST_SEQUENCE = 16;

// BIOS scan codes of the extended keys.
enum Scan : uint8_t {
  // F2 to F10 take the values after F1 (0x3C to 0x44), which is what finish_csi relies on for F1 +
  // offset.
  SHIFT_TAB = 0x0F, F1 = 0x3B, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D,
  END = 0x4F, DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53,
  F11 = 0x85, F12 = 0x86,
};

Key extended(uint8_t scan) { return {0, scan}; }

// Alt with a letter or a digit, as the BIOS reports it.
int alt_scan(uint8_t c) {
  // The index of a letter in its keyboard row is added to that row's first scan code: 'S' becomes
  // 's', at index 1 of "asdfghjkl", giving 0x1E + 1 = 0x1F.
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t first[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
  for (int r = 0; r < 3; ++r)
    if (const char* p = std::strchr(rows[r], c); p && c) return first[r] + int(p - rows[r]);
  if (c >= '1' && c <= '9') return 0x78 + (c - '1');
  if (c == '0') return 0x81;
  return -1;
}

int letter_final(char c) {
  switch (c) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    default: return -1;
  }
}

int tilde_key(int n) {
  switch (n) {
    case 1: case 7: return HOME;
    case 2: return INS;
    case 3: return DEL;
    case 4: case 8: return END;
    case 5: return PGUP;
    case 6: return PGDN;
    case 11: return F1;
    case 12: return F2;
    case 13: return F3;
    case 14: return F4;
    case 15: return F5;
    case 17: return F6;
    case 18: return F7;
    case 19: return F8;
    case 20: return F9;
    case 21: return F10;
    case 23: return F11;
    case 24: return F12;
    default: return -1;
  }
}

}  // namespace

Key ordinary_key(uint8_t byte) {
  switch (byte) {
    // 127 and 8 both give Backspace, with ASCII 8 and scan 0x0E.
    case 127: return {8, 0x0E};  // the terminal's Backspace
    case 8: return {8, 0x0E};
    case 13: return {13, 0x1C};
    case 9: return {9, 0x0F};
    case ESC: return {ESC, 0x01};
    default: return {byte, 0};
  }
}

void KeyDecoder::as_ordinary(std::vector<Key>& out) {
  for (char c : sequence_) out.push_back(ordinary_key(uint8_t(c)));
  sequence_.clear();
}

void KeyDecoder::finish_csi(std::vector<Key>& out) {
  // ESC [ params final; modifier parameters after ";" are let go.
  const std::string& s = sequence_;
  char final = s.back();
  int key = -1;
  // Exactly ESC [ [ and a final letter, so the third byte is the second '['.
  if (s.size() == 4 && s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (final >= 'A' && final <= 'E') key = F1 + (final - 'A');
  } else {
    int first = 0;
    bool has_param = false;
    // Digits are read up to the first ';' or the final byte: ESC [ 1 5 ~ gives 15, which is F5,
    // and ESC [ 1 ; 5 A gives 1, so its letter still maps to UP.
    for (std::size_t i = 2; i + 1 < s.size() && s[i] != ';'; ++i) {
      if (first < 1000) first = first * 10 + (s[i] - '0');  // no key has a longer number
      has_param = true;
    }
    if (final == '~')
      key = has_param ? tilde_key(first) : -1;
    else if (final == 'Z')
      key = SHIFT_TAB;
    else if (!has_param || first == 1)
      key = letter_final(final);
  }
  // An unknown final hands on every byte gathered, ESC included.
  if (key < 0) {
    as_ordinary(out);
    return;
  }
  out.push_back(extended(uint8_t(key)));
  sequence_.clear();
}

void KeyDecoder::feed(uint8_t byte, uint64_t now_ms, std::vector<Key>& out) {
  if (sequence_.empty()) {
    if (byte == ESC) {
      sequence_ = char(ESC);
      since_ = now_ms;
    } else {
      out.push_back(ordinary_key(byte));
    }
    return;
  }
  // Each byte restarts the wait, so the deadline counts from the last byte, not the first.
  since_ = now_ms;
  if (byte == ESC && sequence_.size() > 1) {  // a new sequence cuts the old one short
    as_ordinary(out);
    sequence_ = char(ESC);
    return;
  }
  if (sequence_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      sequence_ += char(byte);
      return;
    }
    // ESC ESC hands on the first ESC, while sequence_ keeps a single ESC pending for the second.
    if (byte == ESC) {  // the first ESC was a key of its own
      out.push_back(ordinary_key(ESC));
      return;
    }
    // Any other byte after a lone ESC either makes an Alt key or hands on ESC and then decodes the
    // byte afresh from an empty sequence, so ESC then Enter gives ESC, Enter.
    int alt = alt_scan(byte);
    sequence_.clear();
    if (alt >= 0) {
      out.push_back(extended(uint8_t(alt)));
    } else {
      out.push_back(ordinary_key(ESC));
      feed(byte, now_ms, out);
    }
    return;
  }
  sequence_ += char(byte);
  if (sequence_[1] == 'O') {  // ESC O final
    int key = letter_final(char(byte));
    if (key < 0) {
      as_ordinary(out);
    } else {
      out.push_back(extended(uint8_t(key)));
      sequence_.clear();
    }
    return;
  }
  // ESC [ ...
  bool linux_f_key = sequence_.size() >= 3 && sequence_[2] == '[';
  // After ESC [ [ only the final letter is awaited.
  if (linux_f_key && sequence_.size() == 3) return;
  if (!linux_f_key && ((byte >= '0' && byte <= '9') || byte == ';')) {
    if (sequence_.size() > LONGEST_SEQUENCE) as_ordinary(out);
    return;
  }
  // A byte from 0x40 to 0x7E ends a CSI sequence. Any other byte breaks the sequence off.
  if (byte >= 0x40 && byte <= 0x7E)
    finish_csi(out);
  else
    as_ordinary(out);
}

void KeyDecoder::expire(uint64_t now_ms, std::vector<Key>& out) {
  // Only a sequence that has sat unchanged for ESCAPE_WAIT_MS is handed on.
  if (!sequence_.empty() && now_ms >= deadline()) as_ordinary(out);
}

}  // namespace host
