// The serial devices of the machine: four UARTs, the interrupt controller
// and the resident FOSSIL driver (or the plain BIOS serial service).
#pragma once

namespace pc {

struct Uart8250;

// Attach the devices to host lines per REELGATE_COM1..4 and REELGATE_FOSSIL
// (`from_environment`), or start with no host line behind the UARTs and no
// FOSSIL driver (a virtual machine: its lines are attached by the test).
void boot_serial_devices(bool from_environment);
Uart8250* com_port(int com);  // COM1..COM4, nullptr before boot
// The devices' part of every machine point: bytes move between the host
// lines and the UARTs or the FOSSIL driver, interrupts are delivered.
void serial_machine_point();
// The trace's byte counts of every line that moved.
void trace_line_counts();
// Release every host line (DTR and RTS stay raised on serial devices).
void shutdown_serial_devices();
// A UART or the FOSSIL driver took or gave back a host line: the machine's
// idle wait needs the new list of descriptors.
void serial_lines_changed();
// Before the machine waits, pauses or runs a program: every line hands the
// host what is queued for the caller. After a wait: the lines look for input
// at the next chance. True when a line that had no room for more output
// has room now: whoever waited for that room need not sleep.
bool flush_serial_lines();
void serial_lines_waited();
// A line the environment gave the machine has hung up (or a stop signal
// came while one is in use), whether or not the door drives it: a door in
// a local mode ends too when that caller is gone.
bool caller_line_gone();

}  // namespace pc
