// The sysop log: what went wrong or ended a visit, one whole line per event
// ("2026-12-12 21:05:33 node 3: Carrier lost"), for the sysop to read after
// the caller has gone. The file is REELGATE_LOG (default reelgate.log in the
// working directory; "none" switches it off). Each line leaves in a single
// write() on a file opened for appending, so nodes that share a log never
// tear each other's lines. The line also goes to standard error unless that
// is the caller's line. A log that cannot be written is skipped: it never
// stops the visit.
#pragma once
#include <string>
#include <string_view>

namespace pc {

void sysop_log(std::string_view event);
// The node the lines name, once the drop file has told it ("-" before).
void set_sysop_log_node(int node);

}  // namespace pc
