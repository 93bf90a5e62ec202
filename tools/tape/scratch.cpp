/*
 * Keeps the names of everything Tape creates while it works (the scratch directory, the file
 * inside it and a catalog's temporary file) in fixed buffers, so the signal handlers can remove
 * them without allocating. Hold blocks the stop signals while a name is written. guard() installs
 * the handlers, and clean() removes the same names on a normal exit.
 */
#include "scratch.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tape::scratch {

namespace {

// Fixed buffers: the signal handler may only read, never allocate.
char directory[PATH_MAX];
char file[PATH_MAX];
char catalog[PATH_MAX];

constexpr int STOPS[] = {SIGTERM, SIGHUP, SIGINT};

// Blocks the stop signals while a name is changed, so the handler never
// sees half a name.
struct Hold {
  sigset_t old;
  Hold() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : STOPS) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~Hold() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void set(char* slot, const std::string& path) {
  Hold hold;
  // A name of PATH_MAX bytes or more is not noted at all.
  if (path.size() >= PATH_MAX) return;
  std::memcpy(slot, path.c_str(), path.size() + 1);
}

void remove_all() {
  // The file is unlinked before the directory, because rmdir only removes an empty directory.
  if (catalog[0]) unlink(catalog);
  if (file[0]) unlink(file);
  if (directory[0]) rmdir(directory);
  catalog[0] = file[0] = directory[0] = '\0';
}

void on_stop(int sig) {
  remove_all();
  signal(sig, SIG_DFL);
  // The default action is restored and the signal raised again, so the process ends with that
  // signal's status.
  raise(sig);
}

// The door reads standard output for one line; say why there is no file.
void on_bus(int) {
  static const char said[] = "Error 14: File Error - the volume was cut short while it was read\n";
  remove_all();
  // One line goes to standard output, because that is where the door reads the error.
  ssize_t ignored = write(STDOUT_FILENO, said, sizeof said - 1);
  (void)ignored;
  // _exit is used because it is safe in a signal handler, where exit() is not.
  _exit(1);
}

}  // namespace

void guard() {
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  // While a handler runs, the other stop signals are blocked, so remove_all is never entered twice
  // at once.
  for (int sig : STOPS) sigaddset(&sa.sa_mask, sig);
  for (int sig : STOPS) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_bus;
  sigaction(SIGBUS, &sa, nullptr);
}

bool make_directory(const std::string& dir, std::string& made) {
  std::string pattern = dir + ".Tape-XXXXXX";
  if (pattern.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  Hold hold;
  std::memcpy(directory, pattern.c_str(), pattern.size() + 1);
  // mkdtemp replaces the XXXXXX inside directory itself, so the noted name is the real one from
  // the start.
  if (!mkdtemp(directory)) {
    int saved = errno;
    directory[0] = '\0';
    errno = saved;
    return false;
  }
  made = directory;
  return true;
}

void note_file(const std::string& path) { set(file, path); }
int make_catalog_file(std::string& path) {
  std::string pattern = path + ".XXXXXX";
  if (pattern.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  Hold hold;
  std::memcpy(catalog, pattern.c_str(), pattern.size() + 1);
  int fd = mkstemp(catalog);
  // errno is saved so that clearing the name cannot change what the caller sees.
  int saved = errno;
  if (fd < 0) catalog[0] = '\0';
  path = fd < 0 ? std::string() : std::string(catalog);
  errno = saved;
  return fd;
}
void forget_catalog() { set(catalog, ""); }

void clean() {
  Hold hold;
  remove_all();
}

}  // namespace tape::scratch
