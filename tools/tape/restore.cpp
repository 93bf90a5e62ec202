/*
 * Restores one member of a volume into the restore directory. restore() checks the name and the
 * directory, then Job::run opens the volume and tries its catalog first: the bytes straight from a
 * mapped volume, or a Reader started at the member's own header. Failing that, it reads the volume
 * from its start. A read that reaches the end without a match writes a fresh catalog from what it
 * saw. Every write goes through land: a scratch directory, an exclusive create, the fill, the
 * mtime, then rename or link into place.
 */
#include "restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "catalog.h"
#include "dospath.h"
#include "reader.h"
#include "scratch.h"
#include "volume.h"

namespace tape {

namespace {

// The member's key and the name it gets in the restore directory, or false
// when the path names no file or climbs out with "..".
bool member_name(const std::string& backup_path, std::string& key, std::string& name) {
  std::string path = dospath::to_slashes(backup_path);
  // An empty path names nothing, and a trailing separator names a directory.
  if (path.empty() || path.back() == '/') return false;
  key = member_key(path);
  if (key.empty()) return false;
  // The name keeps the path's own letter case, while the key is upper case: "dir/a.zip" gives key
  // "DIR/A.ZIP" and name "a.zip".
  name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  // member_key drops "." parts, so "a/." gets the key "A" but the name "."; that case is refused
  // here.
  return name != "." && name != "..";
}

// A quota running out is reported as Disk Full, the same as a full file system.
bool full(int e) { return e == ENOSPC || e == EDQUOT; }

// One restore's work: the file is written in a scratch directory inside the
// restore directory and arrives by rename, so the BBS never sees half a file.
struct Job {
  // Only a reference to the request is kept, so the request must outlive the Job.
  explicit Job(const RestoreRequest& r) : request(r) {}
  const RestoreRequest& request;
  std::string key, name, dir, target, volume;
  Medium medium;
  std::string n() const { return std::to_string(request.volume); }

  Outcome refuse(const Member& m) const {
    const char* what = m.kind == Kind::DIRECTORY ? "a directory"
                       : m.kind == Kind::SYMLINK ? "a symbolic link"
                       : m.kind == Kind::HARDLINK ? "a hard link"
                                                  : "a device, FIFO or socket";
    return fail(NO_FILE_MATCH, m.path + " on volume " + n() + " is " + what + ", not a file");
  }

  Outcome not_there() const { return fail(NO_FILE_MATCH, request.backup_path + " is not on volume " + n()); }

  Outcome write_failed(int e) const {
    if (full(e)) return fail(DISK_FULL, dir + ": " + std::strerror(e));
    return fail(FILE_ERROR, dir + ": " + std::strerror(e));
  }

  // Checks what can be told before any byte is written.
  Outcome admit(const Member& m) const {
    // Each refusal here comes before a scratch file exists, so nothing needs cleaning up.
    if (m.kind != Kind::FILE) return refuse(m);
    if (m.encrypted) return fail(WRONG_PASSWORD, m.path + " on volume " + n() + " is encrypted");
    struct statvfs fs;
    // The room check is skipped for an empty member, for a size of -1 (not set on the volume), and
    // when statvfs fails. Free space is f_bavail blocks of f_frsize bytes each.
    if (m.size > 0 && statvfs(dir.c_str(), &fs) == 0 &&
        std::uint64_t(m.size) > std::uint64_t(fs.f_bavail) * fs.f_frsize)
      return fail(DISK_FULL, dir + " has no room for " + std::to_string(m.size) + " bytes");
    return {};
  }

  // Makes the scratch file, lets `fill` write it, and puts it in place.
  template <class Fill>
  Outcome land(const Member& m, Fill fill) {
    std::string scratch_dir;
    // dir ends in '/', so the scratch directory is made inside the restore directory and is named
    // ".Tape-XXXXXX".
    if (!scratch::make_directory(dir, scratch_dir)) return write_failed(errno);
    std::string file = scratch_dir + "/" + name;
    // The name is noted before open, so a stop signal that comes between creating the file and
    // clean() still removes it.
    scratch::note_file(file);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      Outcome o = write_failed(errno);
      scratch::clean();
      return o;
    }
    Outcome filled = fill(fd);
    if (filled.error == OK) {
      // The access time is left as it is, and the modified time is set to the member's. A failure
      // here does not fail the restore.
      struct timespec times[2] = {{0, UTIME_OMIT}, {m.mtime, 0}};
      futimens(fd, times);
    }
    // A close error counts only when the fill succeeded, so an earlier error is not masked.
    if (close(fd) != 0 && filled.error == OK) filled = write_failed(errno);
    // After a link, clean() removes the scratch name and leaves the target. After a rename, the
    // scratch name no longer exists.
    if (filled.error == OK) filled = place(file);
    scratch::clean();
    if (filled.error != OK) return filled;
    struct stat done;
    // The size reported is the one found on disk, or 0 when stat fails.
    long long size = stat(target.c_str(), &done) == 0 ? (long long)done.st_size : 0;
    return {OK, "Restored " + request.backup_path + " from volume " + n() + " to " + target + " (" +
                    std::to_string(size) + " bytes)"};
  }

  Outcome place(const std::string& from) const {
    if (request.overwrite) {
      // With /O, rename replaces an existing target in one step.
      if (rename(from.c_str(), target.c_str()) != 0) return fail(FILE_ERROR, target + ": " + std::strerror(errno));
    } else if (link(from.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) return fail(FILE_EXISTS, target + " exists and /O was not given");
      return fail(FILE_ERROR, target + ": " + std::strerror(errno));
    }
    return {};
  }

  // The member's bytes straight from where they lie in the volume.
  Outcome copy_in_place(const Member& m) {
    return land(m, [&](int fd) -> Outcome {
      const unsigned char* from = medium.base() + m.data_at;
      std::int64_t left = m.size;
      while (left > 0) {
        // Writes go out at most 1 MiB at a time. A zero-byte write is taken as ENOSPC.
        ssize_t w = write(fd, from, std::size_t(std::min<std::int64_t>(left, 1 << 20)));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return write_failed(w < 0 ? errno : ENOSPC);
        from += w;
        left -= w;
      }
      return {};
    });
  }

  Outcome copy_out(Reader& reader, const Member& m) {
    return land(m, [&](int fd) -> Outcome {
      int e = 0;
      switch (reader.copy(fd, m.size, e)) {
        case Copied::OK: return {};
        case Copied::WRITE_FAILED: return write_failed(e);
        case Copied::BOMB:
          return fail(FILE_ERROR, m.path + " on volume " + n() + " expands over 200 times its stored size: a zip bomb");
        case Copied::DAMAGED: break;
      }
      // Copied::DAMAGED leaves the switch and reports damage at this member's number.
      return fail(FILE_ERROR, "volume " + n() + " " + reader.damage(m.index));
    });
  }

  Outcome take(Reader& reader, const Member& m) {
    Outcome admitted = admit(m);
    if (admitted.error != OK) return admitted;
    return copy_out(reader, m);
  }

  // Reads the volume from its start up to the first member of the name.
  // A volume read to its end without a match leaves a catalog behind.
  Outcome scan(const std::string& catalog) {
    Reader reader;
    // A Reader that fails to open has read no member, so damage() gives "is not a volume Tape can
    // read".
    if (!reader.open(medium)) return fail(FILE_ERROR, "volume " + n() + " " + reader.damage(1));
    std::vector<Member> seen;
    for (Member m;;) {
      switch (reader.next(m)) {
        case Reader::END:
          // The catalog lists every member read before the end. It is written only when a catalog
          // path was given.
          if (!catalog.empty()) Catalog::write(catalog, medium.status(), reader.compressed(), seen);
          return not_there();
        // The member that could not be read is the one after the last one counted.
        case Reader::DAMAGED: return fail(FILE_ERROR, "volume " + n() + " " + reader.damage(reader.count() + 1));
        case Reader::MEMBER: break;
      }
      // The first member with the key is taken, and any later members with the same key are never
      // reached.
      if (m.key == key) return take(reader, m);
      // When a catalog is being built, locate records where each member's bytes lie; otherwise the
      // member is only skipped.
      if (catalog.empty() ? !reader.skip() : !reader.locate(m)) return fail(FILE_ERROR, "volume " + n() + " " + reader.damage(m.index));
      seen.push_back(std::move(m));
    }
  }

  // With a catalog that can be believed: straight to the member.
  Outcome by_catalog(const Catalog& catalog, bool& believed) {
    bool damaged = false;
    std::optional<Member> m = catalog.find(key, damaged);
    believed = !damaged;
    // A damaged catalog leaves believed false, so run() reads the whole volume and writes the
    // catalog anew.
    if (damaged) return {};
    if (!m) return not_there();
    Outcome admitted = admit(*m);
    if (admitted.error != OK) return admitted;
    // The bounds are checked by subtraction, so data_at + size cannot overflow: with a volume of
    // 1000 bytes and data_at 900, a size of 100 passes and 101 fails.
    if (m->data_at >= 0 && medium.mapped() && m->size >= 0 && m->data_at <= medium.size() &&
        m->size <= medium.size() - m->data_at)
      return copy_in_place(*m);
    if (m->header_at >= 0 && medium.mapped() && !catalog.compressed() && m->header_at < medium.size()) {
      Reader reader;  // from the member's own header: nothing before it is read
      Member found;
      // The member found at header_at must have the same key and pass the file and encryption
      // tests again before anything is copied from it.
      if (reader.open(medium, m->header_at) && reader.next(found) == Reader::MEMBER && found.key == key &&
          found.kind == Kind::FILE && !found.encrypted)
        return copy_out(reader, found);
    }
    // The catalog was believed, so this scan passes an empty path and writes no catalog.
    return scan({});
  }

  Outcome run() {
    Outcome opened = open_volume(request.volume, medium, volume);
    if (opened.error != OK) return opened;
    // A tape's status says nothing of the tape in it: only files have catalogs.
    std::string dir_of_catalogs = catalog_directory();
    // Tape devices, and runs without a catalog directory, always read the volume from its start.
    if (!S_ISREG(medium.status().st_mode) || dir_of_catalogs.empty()) return scan({});
    std::string catalog_path = Catalog::path_for(dir_of_catalogs, volume);
    Catalog catalog;
    if (catalog.open(catalog_path, medium.status())) {
      bool believed = false;
      Outcome o = by_catalog(catalog, believed);
      // A catalog that fails to open, or is not believed, leads to a scan that writes one at
      // catalog_path.
      if (believed) return o;
    }
    return scan(catalog_path);
  }
};

}  // namespace

Outcome restore(const RestoreRequest& request) {
  Job job(request);
  if (!member_name(request.backup_path, job.key, job.name))
    return fail(NO_FILE_MATCH, "\"" + request.backup_path + "\" names no file");

  job.dir = dospath::resolve(request.restore_dir);
  // An empty result from resolve stands for the current directory.
  if (job.dir.empty()) job.dir = ".";
  struct stat st;
  if (stat(job.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(INVALID_PATH, request.restore_dir + " is not a directory");
  // The trailing '/' is needed both for target and for the scratch directory's pattern.
  if (job.dir.back() != '/') job.dir += '/';
  job.target = job.dir + job.name;
  // lstat counts even a dangling symbolic link as an existing target. This is checked before the
  // volume is read; place() checks again when the file lands.
  if (!request.overwrite && lstat(job.target.c_str(), &st) == 0)
    return fail(FILE_EXISTS, job.target + " exists and /O was not given");
  return job.run();
}

}  // namespace tape
