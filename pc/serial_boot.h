// The serial devices of the machine: four UARTs, the interrupt controller
// and the resident FOSSIL driver (or the plain BIOS serial service).
#pragma once

#include "pc/host.h"

namespace pc {

struct Uart8250;

// The devices put together, each wired to the line the host made for it.
void boot_serial_devices(const MachineLines& lines);
Uart8250* com_port(int com);  // COM1..COM4, nullptr before boot
// The devices' part of every machine point: bytes move between the host
// lines and the UARTs or the FOSSIL driver, interrupts are delivered.
// True when something moved that the program has not seen yet: a byte
// through a UART, an interrupt taken, input newly reaching a line.
// `lines_too`: the lines look at their host side first.
bool serial_machine_point(bool lines_too);
// A UART has work it could not finish: a byte its line had no room for,
// or a byte waiting on the line for an empty receiver.
bool serial_work_pending();
// The trace's byte counts of every line that moved.
void trace_line_counts();
// Release every host line (DTR and RTS stay raised on serial devices).
void shutdown_serial_devices();
// A UART or the FOSSIL driver took or gave back a host line: the machine's
// idle wait needs the new list of descriptors.
void serial_lines_changed();
// Before the machine waits, pauses or runs a program: every line hands the
// host what is queued for the caller. After a wait: every line looks at its
// host side at once, so what woke the machine reaches the devices now. True when a line that had no room for more output
// has room now: whoever waited for that room need not sleep.
bool flush_serial_lines();
void serial_lines_waited();
// Whether a line's carrier is known only by looking at it now and then.
bool carrier_polled();
// A signal said the caller is gone: every line hangs up.
void cut_serial_lines();

}  // namespace pc
