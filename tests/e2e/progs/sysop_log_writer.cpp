// Many sysop-log lines from one node, for the test of nodes sharing a log:
//
//   sysop_log_writer NODE COUNT
//
// writes COUNT long lines as node NODE through the real machine's sysop
// log (REELGATE_LOG names the file), as fast as it can.
#include <cstdlib>
#include <string>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/services.h"

int main(int argc, char** argv) {
  pc::boot(argc, argv);
  int node = argc > 1 ? std::atoi(argv[1]) : 1;
  int count = argc > 2 ? std::atoi(argv[2]) : 100;
  pc::set_sysop_log_node(node);
  // Long enough that a torn write would show: 300 characters of the node's
  // own letter between a start and an end mark.
  std::string body(300, char('A' + node % 26));
  for (int i = 0; i < count; ++i) pc::sysop_log("<" + std::to_string(i) + " " + body + ">");
  pc::Halt(0);
}
