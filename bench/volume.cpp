// The yardsticks for Tape's volume figures, timed by scripts/bench as Tape is:
//
//   bench_volume read VOLUME               one full read of the volume by
//                                          libarchive: every header and every
//                                          member's bytes, as a plain reader
//                                          would do it
//   bench_volume floor VOLUME AT SIZE OUT  the physical floor of a restore:
//                                          open the volume, seek to the
//                                          member, copy its bytes into OUT
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int read_volume(const char* path) {
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_lz4(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_iso9660(a);
  if (archive_read_open_filename(a, path, 1 << 16) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s: %s\n", path, archive_error_string(a));
    return 1;
  }
  archive_entry* e;
  long long members = 0, bytes = 0;
  int r;
  while ((r = archive_read_next_header(a, &e)) >= ARCHIVE_WARN) {
    ++members;
    const void* block;
    size_t size;
    la_int64_t offset;
    while (archive_read_data_block(a, &block, &size, &offset) == ARCHIVE_OK) bytes += (long long)size;
  }
  archive_read_free(a);
  std::printf("%lld members, %lld bytes\n", members, bytes);
  return r == ARCHIVE_EOF ? 0 : 1;
}

int floor_copy(const char* path, long long at, long long size, const char* out) {
  int in = open(path, O_RDONLY);
  int to = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || to < 0 || lseek(in, at, SEEK_SET) != at) return 1;
  static char buffer[1 << 16];
  while (size > 0) {
    ssize_t n = read(in, buffer, size < (long long)sizeof buffer ? size_t(size) : sizeof buffer);
    if (n <= 0 || write(to, buffer, size_t(n)) != n) return 1;
    size -= n;
  }
  return close(to) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return read_volume(argv[2]);
  if (argc == 6 && std::strcmp(argv[1], "floor") == 0)
    return floor_copy(argv[2], std::atoll(argv[3]), std::atoll(argv[4]), argv[5]);
  std::fprintf(stderr, "usage: bench_volume read VOLUME | floor VOLUME AT SIZE OUT\n");
  return 2;
}
