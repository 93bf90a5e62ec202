// Plain file access on Linux by file descriptor. Errors come back as
// negative errno values so the machine can turn them into DOS numbers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace host {

int open_read(const std::string& path);                 // fd or -errno
int open_write(const std::string& path, bool append);   // create/truncate, or append to an existing file
long read_some(int fd, char* buffer, std::size_t size); // bytes, 0 at end, or -errno
int write_all(int fd, const char* data, std::size_t size);  // 0 or -errno, one write() when it can
int close_fd(int fd);                                   // 0 or -errno
bool fd_is_directory(int fd);
// Removes a Ctrl-Z the file ends with, so appended lines stay readable.
void drop_trailing_ctrl_z(int fd);
int remove_file(const std::string& path);               // 0 or -errno
int rename_path(const std::string& from, const std::string& to);
bool is_directory(const std::string& path);
bool same_file(int fd_a, int fd_b);  // both open on the same file, socket or device
bool fd_is_path(int fd, const std::string& path);  // fd is open on that file or device
// Appends `line` to the file in one write() (created when missing), and
// never blocks on a FIFO or device nobody reads. False when it failed.
bool append_line(const std::string& path, const std::string& line);
// Opens a file for reading only when it is a regular file: a directory
// gives -EISDIR, a FIFO or device -EACCES; neither is ever read.
int open_read_regular(const std::string& path);
bool is_executable_file(const std::string& path);
// The directory of the running program's file (/proc/self/exe), "" when
// it can't be read.
std::string own_program_directory();
// Names in a directory (no "." or ".."); empty when it can't be read.
std::vector<std::string> list_directory(const std::string& path);

}  // namespace host
