// Tape's volume reader and catalog on any bytes: the input is a volume in
// memory (first byte even) read through as a restore and a catalog build
// would, its catalog made and every member found again by name; or (first
// byte odd) a catalog file to open, look up and list.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "reader.h"

namespace {

void read_volume(const std::uint8_t* data, std::size_t size) {
  tape::Medium medium;
  medium.borrow(data, size);
  tape::Reader reader;
  if (!reader.open(medium)) return;
  static int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<tape::Member> members;
  for (tape::Member m; reader.next(m) == tape::Reader::MEMBER && members.size() < 1000;) {
    int e = 0;
    bool ok = members.size() % 2 ? reader.locate(m) : reader.copy(sink, -1, e) == tape::Copied::OK;
    if (m.data_at >= 0 && (m.data_at > medium.size() || m.size > medium.size() - m.data_at)) std::abort();
    members.push_back(m);
    if (!ok) break;
  }
  std::string bytes = tape::Catalog::bytes(medium.status(), reader.compressed(), members);
  tape::Catalog catalog;
  if (!catalog.open_bytes(bytes, medium.status())) std::abort();  // a catalog Tape wrote is always believed
  for (const tape::Member& m : members) {
    bool damaged = true;
    auto found = catalog.find(m.key, damaged);
    if (damaged || m.key.empty() != !found) std::abort();
    if (found && found->key != m.key) std::abort();
  }
}

void read_catalog(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  struct stat st {};
  if (size >= 80) {  // the identity the bytes claim, so the parts past it are read
    std::uint64_t v[7];
    for (int i = 0; i < 7; ++i) {
      v[i] = 0;
      for (int b = 7; b >= 0; --b) v[i] = (v[i] << 8) | data[24 + 8 * i + b];
    }
    st.st_size = off_t(v[0]);
    st.st_mtim = {time_t(v[1]), long(v[2])};
    st.st_ctim = {time_t(v[3]), long(v[4])};
    st.st_dev = dev_t(v[5]);
    st.st_ino = ino_t(v[6]);
  }
  tape::Catalog catalog;
  if (!catalog.open_bytes(bytes, st)) return;
  bool damaged = false;
  catalog.find("A.TXT", damaged);
  catalog.find("", damaged);
  std::vector<tape::Member> members;
  catalog.all(members);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    read_catalog(data + 1, size - 1);
  else
    read_volume(data + 1, size - 1);
  return 0;
}
