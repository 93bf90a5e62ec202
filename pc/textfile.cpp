// DOS text files and whole-file access, with the DOS name rules.
#include <cerrno>

#include "host/files.h"
#include "pc/dos.h"
#include "pc/dosname.h"

namespace pc {

using detail::dos_error;
using detail::host_name;

namespace {

// Size of each read into a file's buffer, the buffered output that forces a flush, and read_file's
// stack buffer.
constexpr std::size_t CHUNK = 4096;
// peek treats this byte as the end of the text, so read_line and eof stop there even when bytes
// follow it.
constexpr char CTRL_Z = 26;

// Only noted writes this, and only on failure, so a later success leaves the name of the last
// failure in place.
std::string last_failed_name;

// The error of an operation on the named file; a failure remembers the name
// for the runtime-error report.
int noted(std::string_view name, int error) {
  if (error != DOS_OK) last_failed_name = name;
  return error;
}

// Opens an existing file for reading. Only a regular file is one: a
// directory, a FIFO or a device (that could be read for ever, or block
// until someone writes) cannot be opened.
int open_existing(std::string_view name, int& fd) {
  // An error from host_name is returned as it is; callers pass the result through noted
  // themselves.
  detail::HostName h = host_name(name);
  if (h.error) return h.error;
  if (!h.exists) return FILE_NOT_FOUND;
  int result = host::open_read_regular(h.path);
  // The host call gives a descriptor or a negated errno, so a directory or a refused permission
  // becomes ACCESS_DENIED before the general mapping.
  if (result == -EISDIR || result == -EACCES) return ACCESS_DENIED;
  if (result < 0) return dos_error(result, FILE_NOT_FOUND);
  fd = result;
  return DOS_OK;
}

}  // namespace

namespace detail {
std::string last_failed_file() { return last_failed_name; }
}  // namespace detail

// Closing flushes any buffered output, but the destructor has no way to return a write error.
TextFile::~TextFile() {
  if (is_open()) close();
}

// Closing first flushes output still buffered from an earlier rewrite or append before the state
// is cleared.
int TextFile::reset() {
  if (is_open()) close();
  buffer_.clear();
  pos_ = 0;
  at_end_ = false;
  writing_ = false;
  return noted(name_, open_existing(name_, handle_));
}

// The state is cleared before the name is checked, so a failed open leaves the file closed: later
// writes return FILE_NOT_OPEN.
int TextFile::open_for_writing(bool append) {
  if (is_open()) close();
  buffer_.clear();
  pos_ = 0;
  at_end_ = false;
  writing_ = true;
  appending_ = append;
  detail::HostName h = host_name(name_);
  if (h.error) return h.error;
  if (append && !h.exists) return FILE_NOT_FOUND;
  if (!append && host::is_directory(h.path)) return ACCESS_DENIED;
  int fd = host::open_write(h.path, append);
  if (fd < 0) return dos_error(fd, ACCESS_DENIED);
  // peek stops at a Ctrl-Z, so appended text must not follow one or it could never be read back.
  if (append) host::drop_trailing_ctrl_z(fd);
  handle_ = fd;
  return DOS_OK;
}

int TextFile::rewrite() { return noted(name_, open_for_writing(false)); }
int TextFile::append() { return noted(name_, open_for_writing(true)); }

// The host is read only once every buffered byte is used. A read error also sets at_end_, so later
// calls do not read again and peek returns -1.
int TextFile::fill() {
  if (pos_ < buffer_.size() || at_end_) return DOS_OK;
  buffer_.resize(CHUNK);
  long n = host::read_some(handle_, buffer_.data(), CHUNK);
  buffer_.resize(n > 0 ? std::size_t(n) : 0);
  pos_ = 0;
  if (n < 0) {
    at_end_ = true;
    return noted(name_, DISK_READ_ERROR);
  }
  if (n == 0) at_end_ = true;
  return DOS_OK;
}

// pos_ is not moved past a Ctrl-Z, so every later peek stops at the same byte.
int TextFile::peek() {
  if (fill() != DOS_OK || pos_ >= buffer_.size()) return -1;
  char c = buffer_[pos_];
  return c == CTRL_Z ? -1 : static_cast<unsigned char>(c);
}

// A line ends at LF, CR or CR LF: "AB\r\nC" gives "AB", then "C". Bytes beyond limit are consumed
// but dropped. At the end of the text the result is an empty line with DOS_OK, so callers use eof
// to tell it from a blank line.
int TextFile::read_line(std::string& line, std::size_t limit) {
  line.clear();
  if (!is_open()) return FILE_NOT_OPEN;
  if (writing_) return FILE_NOT_OPEN_FOR_INPUT;
  for (;;) {
    int error = fill();
    if (error != DOS_OK) return error;
    int c = peek();
    if (c < 0) return DOS_OK;
    ++pos_;
    if (c == '\n') return DOS_OK;
    if (c == '\r') {
      // Refilling here keeps a CR LF pair split across two chunks as one line end, for example CR
      // as byte 4095 and LF as the first byte of the next read.
      if (fill() != DOS_OK) return DISK_READ_ERROR;
      if (peek() == '\n') ++pos_;
      return DOS_OK;
    }
    if (line.size() < limit) line += char(c);
  }
}

// A closed file or one open for output reads as at its end. Otherwise peek may read the next chunk
// to decide.
bool TextFile::eof() {
  if (!is_open() || writing_) return true;
  return peek() < 0;
}

int TextFile::flush() {
  if (buffer_.empty()) return DOS_OK;
  // A line appended to a log that several nodes share goes in whole or not
  // at all, never interleaved with another node's line nor left half
  // written on a full disk.
  int result = appending_ ? host::append_whole(handle_, buffer_.data(), buffer_.size())
                          : host::write_all(handle_, buffer_.data(), buffer_.size());
  // The buffer is cleared even when the write failed, so those bytes are lost and only the error
  // is kept.
  buffer_.clear();
  return noted(name_, result == 0 ? DOS_OK : DISK_WRITE_ERROR);
}

int TextFile::write(std::string_view text) {
  if (!is_open()) return FILE_NOT_OPEN;
  if (!writing_) return FILE_NOT_OPEN_FOR_OUTPUT;
  buffer_ += text;
  // Text is held until CHUNK bytes have gathered. For example, 4000 bytes stay buffered, and 100
  // more flush all 4100 at once.
  return buffer_.size() >= CHUNK ? flush() : DOS_OK;
}

int TextFile::writeln(std::string_view text) {
  if (!is_open()) return FILE_NOT_OPEN;
  if (!writing_) return FILE_NOT_OPEN_FOR_OUTPUT;
  buffer_ += text;
  buffer_ += "\r\n";
  return flush();  // whole lines reach the disk even if the program dies later
}

int TextFile::close() {
  if (!is_open()) return FILE_NOT_OPEN;
  int error = writing_ ? flush() : DOS_OK;
  // An error from flush takes precedence. A failing close counts only for output and only when
  // nothing failed before it.
  if (host::close_fd(handle_) != 0 && error == DOS_OK && writing_) error = DISK_WRITE_ERROR;
  handle_ = -1;
  buffer_.clear();
  pos_ = 0;
  at_end_ = false;
  writing_ = false;
  return error;
}

int read_file(std::string_view name, std::string& bytes) {
  bytes.clear();
  int fd = -1;
  // The file is read in CHUNK-sized pieces until the host reports 0 bytes.
  if (int error = open_existing(name, fd)) return noted(name, error);
  char chunk[CHUNK];
  for (;;) {
    long n = host::read_some(fd, chunk, sizeof chunk);
    if (n < 0) {
      host::close_fd(fd);
      return noted(name, DISK_READ_ERROR);
    }
    if (n == 0) break;
    bytes.append(chunk, std::size_t(n));
  }
  host::close_fd(fd);
  return DOS_OK;
}

int write_file(std::string_view name, std::string_view bytes) {
  detail::HostName h = host_name(name);
  if (h.error) return noted(name, h.error);
  // The file is opened for writing without appending. A close failure counts as a write error as
  // much as a failed write.
  int fd = host::open_write(h.path, false);
  if (fd < 0) return noted(name, dos_error(fd, ACCESS_DENIED));
  int result = host::write_all(fd, bytes.data(), bytes.size());
  int closed = host::close_fd(fd);
  return noted(name, (result == 0 && closed == 0) ? DOS_OK : DISK_WRITE_ERROR);
}

int erase_file(std::string_view name) {
  detail::HostName h = host_name(name);
  if (h.error) return noted(name, h.error);
  if (!h.exists) return FILE_NOT_FOUND;
  if (host::is_directory(h.path)) return noted(name, ACCESS_DENIED);
  int result = host::remove_file(h.path);
  return noted(name, result == 0 ? DOS_OK : dos_error(result, ACCESS_DENIED));
}

int rename_file(std::string_view from, std::string_view to) {
  // Failures about the target name, including the final host call, are remembered under `to`.
  detail::HostName a = host_name(from), b = host_name(to);
  if (a.error) return noted(from, a.error);
  if (!a.exists) return noted(from, FILE_NOT_FOUND);
  if (b.error) return noted(to, b.error);
  if (b.exists) return noted(to, ACCESS_DENIED);  // DOS never renames over a file
  int result = host::rename_path(a.path, b.path);
  return noted(to, result == 0 ? DOS_OK : dos_error(result, ACCESS_DENIED));
}

bool is_directory(std::string_view name) {
  detail::HostName h = host_name(name);
  return h.error == 0 && h.exists && host::is_directory(h.path);
}

namespace {

// The host path of a DOS directory name ("" is the current one); empty
// when there is no such directory.
std::string directory_path(std::string_view directory) {
  // Trailing separators are stripped first, so "\\" becomes the root "/", "" becomes ".", and
  // "DOORS\\" is looked up as "DOORS".
  bool root = !directory.empty() && (directory.front() == '/' || directory.front() == '\\');
  while (!directory.empty() && (directory.back() == '/' || directory.back() == '\\'))
    directory.remove_suffix(1);
  if (directory.empty()) return root ? "/" : ".";
  detail::HostName h = host_name(directory);
  if (h.error || !h.exists) return {};
  return h.path;
}

}  // namespace

std::vector<std::string> directory_files(std::string_view directory) {
  std::string path = directory_path(directory);
  std::vector<std::string> files;
  if (path.empty()) return files;
  for (std::string& name : host::list_directory(path))
    if (!host::is_directory(path + "/" + name)) files.push_back(std::move(name));
  return files;
}

std::vector<std::string> directory_subdirectories(std::string_view directory) {
  std::string path = directory_path(directory);
  std::vector<std::string> found;
  if (path.empty()) return found;
  for (std::string& name : host::list_directory(path))
    if (host::is_real_directory(path + "/" + name)) found.push_back(std::move(name));
  return found;
}

int remove_tree(std::string_view name) {
  detail::HostName h = host_name(name);
  if (h.error) return noted(name, h.error);
  // A missing tree returns PATH_NOT_FOUND without the name being remembered.
  if (!h.exists) return PATH_NOT_FOUND;
  int result = host::remove_tree(h.path);
  return noted(name, result == 0 ? DOS_OK : dos_error(result, ACCESS_DENIED));
}

}  // namespace pc
