// Plain file access on Linux by file descriptor. Errors come back as
// negative errno values so the machine can turn them into DOS numbers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace host {

std::string error_text(int error);  // strerror's words for an errno value
int open_read(const std::string& path);                 // fd or -errno
int open_write(const std::string& path, bool append);   // create/truncate, or append to an existing file
long read_some(int fd, char* buffer, std::size_t size); // bytes, 0 at end, or -errno
int write_all(int fd, const char* data, std::size_t size);  // 0 or -errno, one write() when it can
// Appends to a file opened for appending in one piece or not at all: under
// a record lock on the whole file (fcntl locks also hold between machines
// sharing the file over NFS), and on any failure the file is cut back to
// where it ended, so a full disk leaves no half line for the next writer to
// glue onto. On a network filesystem the bytes are synced before the lock
// goes, as its errors come only then. 0 or -errno.
int append_whole(int fd, const char* data, std::size_t size);
int close_fd(int fd);                                   // 0 or -errno
bool fd_is_directory(int fd);
// Removes a Ctrl-Z the file ends with, so appended lines stay readable.
void drop_trailing_ctrl_z(int fd);
int remove_file(const std::string& path);               // 0 or -errno
int rename_path(const std::string& from, const std::string& to);
bool is_directory(const std::string& path);
bool same_file(int fd_a, int fd_b);  // both open on the same file, socket or device
bool fd_is_path(int fd, const std::string& path);  // fd is open on that file or device
// Appends `line` to the file whole or not at all (append_whole; the file
// is created when missing), and never blocks on a FIFO or device nobody
// reads. 0 or -errno.
int append_line(const std::string& path, const std::string& line);
// Opens a file for reading only when it is a regular file: a directory
// gives -EISDIR, a FIFO or device -EACCES; neither is ever read.
int open_read_regular(const std::string& path);
bool is_executable_file(const std::string& path);
// The directory of the running program's file (/proc/self/exe), "" when
// it can't be read.
std::string own_program_directory();
// Names in a directory (no "." or ".."); empty when it can't be read.
std::vector<std::string> list_directory(const std::string& path);
// Whether the path is a directory itself, not a link to one.
bool is_real_directory(const std::string& path);
// Removes a directory and everything in it. Links inside are removed,
// never followed, so nothing outside the tree is touched. 0 or -errno (the
// last failure; what could be removed is gone).
int remove_tree(const std::string& path);

}  // namespace host
