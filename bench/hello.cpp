// The floor for process start and memory: a C++ hello-world. It writes one
// line and then waits for a byte on standard input before it ends, so that
// its peak memory can be read from /proc while it is still there.
#include <unistd.h>

#include <iostream>

int main() {
  std::cout << "hello" << std::endl;
  char byte;
  (void)!read(0, &byte, 1);
}
