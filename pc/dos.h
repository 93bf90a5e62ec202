// DOS services: program arguments and environment, running programs, exit
// procedures and Halt, and files. File names follow DOS rules on Linux: an
// open finds a file whose name differs only in case (the exact spelling
// wins), a trailing dot names the file without it, "\" is a separator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// DOS error numbers, as the run time reports them.
enum DosError : int {
  DOS_OK = 0,
  FILE_NOT_FOUND = 2,
  PATH_NOT_FOUND = 3,
  TOO_MANY_OPEN_FILES = 4,
  ACCESS_DENIED = 5,
  NOT_ENOUGH_MEMORY = 8,
  DISK_READ_ERROR = 100,
  DISK_WRITE_ERROR = 101,
  FILE_NOT_OPEN = 103,
  FILE_NOT_OPEN_FOR_INPUT = 104,
  FILE_NOT_OPEN_FOR_OUTPUT = 105,
};

int param_count();
std::string param_str(int index);  // 1-based; 0 is the program's name
std::string get_env(std::string_view name);  // empty when unset

// Run a program with a command tail and wait. Returns a DOS error number
// (0 when it ran); exit_code() is then its exit code.
int exec(std::string_view program, std::string_view tail);
int exit_code();
// The run time's heap: a block of `size` bytes, or nullptr when the heap
// has no room left for it; free_mem gives a block back with its size.
uint8_t* get_mem(std::size_t size);
void free_mem(uint8_t* block, std::size_t size);
// Hand the run time's interrupt hooks back to the system around exec.
void swap_vectors();

// Exit procedures run in reverse order of installation on every Halt.
using ExitProc = void (*)();
void add_exit_proc(ExitProc proc);
[[noreturn]] void Halt(int code);
// "Runtime error N" on the local console, then Halt(N).
[[noreturn]] void runtime_error(int code);
// For files used without error handling: any error ends the program.
inline void check(int error) {
  if (error != DOS_OK) runtime_error(error);
}

// A DOS text file. Each operation returns a DOS error number (0 = success).
// Lines end at CR, CR LF or a bare LF; Ctrl-Z ends the file; written lines
// end with CR LF. A line written to a file opened with append() reaches it
// whole or not at all (locked against other nodes, cut back on a full
// disk).
class TextFile {
 public:
  TextFile() = default;
  explicit TextFile(std::string_view name) : name_(name) {}
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void assign(std::string_view name) { name_ = name; }
  int reset();    // open for reading
  int rewrite();  // create or truncate for writing
  int append();   // open an existing file for writing at its end
  // Reads the next line; a line longer than limit keeps its first limit
  // characters and the rest of it is skipped.
  int read_line(std::string& line, std::size_t limit = 255);
  bool eof();
  int write(std::string_view text);
  int writeln(std::string_view text = {});
  int close();
  bool is_open() const { return handle_ >= 0; }

 private:
  int open_for_writing(bool append);
  int fill();   // read ahead when the buffer is used up; DOS error
  int peek();   // next byte, or -1 at the end (Ctrl-Z included)
  int flush();

  std::string name_;
  int handle_ = -1;
  bool writing_ = false;
  bool appending_ = false;  // each flush goes in whole or not at all
  std::string buffer_;  // read-ahead or pending output
  std::size_t pos_ = 0;
  bool at_end_ = false;
};

// Whole-file byte access (binary drop files, record files).
int read_file(std::string_view name, std::string& bytes);
int write_file(std::string_view name, std::string_view bytes);
int erase_file(std::string_view name);
int rename_file(std::string_view from, std::string_view to);
bool is_directory(std::string_view name);
// The names of the files in a directory ("" is the current one), as DOS
// finds them with "*.*"; empty when it cannot be read.
std::vector<std::string> directory_files(std::string_view directory);
// The names of the directories in a directory, "." and ".." left out (a
// link to a directory is none).
std::vector<std::string> directory_subdirectories(std::string_view directory);
// Removes a directory with everything in it, as DELTREE does; links inside
// are removed, never followed. A DOS error number.
int remove_tree(std::string_view name);

}  // namespace pc
