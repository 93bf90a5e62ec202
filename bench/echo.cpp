// The floor for key -> echo: a trivial echo program that pauses 20 ms after
// each byte it reads, as the door's key reader does, then writes the byte
// back. Run on a raw pty as standard input and output; ends at end of input.
#include <time.h>
#include <unistd.h>

int main() {
  char byte;
  while (read(0, &byte, 1) == 1) {
    timespec pause{0, 20 * 1000 * 1000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    if (write(1, &byte, 1) != 1) return 1;
  }
}
