/*
 * Names each error number the door knows, builds an error's one-line message from that name and a
 * detail, and writes member numbers with thousands commas.
 */
#include "outcome.h"

namespace tape {

const char* error_text(int error) {
  switch (error) {
    case FILE_EXISTS: return "File Exists";
    case FILE_ERROR: return "File Error";
    case BAD_COMMAND: return "Bad Command";
    case INVALID_PATH: return "Invalid Path";
    case INVALID_VOL: return "Invalid Vol";
    case NO_FILE_MATCH: return "No File Match";
    case WRONG_PASSWORD: return "Wrong Passwrd";
    case NO_TAPE_IN: return "No Tape In";
    case NO_DRIVE: return "No Drive";
    case DISK_FULL: return "Disk Full";
    // Any number not named above, OK among them, reads as "Failed".
    default: return "Failed";
  }
}

Outcome fail(int error, const std::string& detail) {
  return {error, std::string(error_text(error)) + " - " + detail};
}

std::string with_commas(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits from it to the end: for
    // "2311" (size 4), i = 1 leaves 3, giving "2,311"; i = 0 never takes one, so "123" stays as it
    // is.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace tape
