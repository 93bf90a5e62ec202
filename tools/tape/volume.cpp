#include "volume.h"

#include <cstdlib>

#include "dospath.h"

namespace tape {

namespace {

std::string setting(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace

std::string volume_path(int number) {
  std::string n = std::to_string(number);
  std::string named = setting("TAPE_VOLUME_" + n);
  if (!named.empty()) return named;
  std::string dir = setting("TAPE_VOLUMES");
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';
  return dospath::resolve(dir + "VOL" + n + ".TAR");
}

}  // namespace tape
