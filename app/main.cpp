// reelgate: the restore door. The machine starts from the host, the door
// layer's units set themselves up, and the visit runs until one of its ways
// out ends the program. --help and --version, given alone, answer before
// any of that.
#include <cstdio>
#include <string_view>

#include "app/visit.h"
#include "door/startup.h"
#include "pc/machine.h"

namespace {

// Laid out as tables so that a new setting, file or exit code is one line.
constexpr const char* USAGE = R"(Usage: reelgate [NAME=VALUE]... [/L | /S | /M] [/Nn] [/Pdir] [?]
       reelgate --help | --version

Reelgate is a BBS door: started by the BBS for one caller, it restores an
archived file from a tape volume into the restore directory and leaves a
flag file listing the restored files for the BBS to offer.
Start it from the node's own working directory.

Options:
  /L        local logon: asks the sysop's console for a name (no drop file)
  /S        sysop fast logon as the sysop named in HINGEWRK.CTL
  /M        maintenance logon (SYSTEM MAINT)
  /Nn       node number n (picks DORINFOn.DEF; default 1)
  /Pdir     the directory that holds the BBS's drop file
  ? or /?   show the sysop's hot-key screen on the console and end
  NAME=VALUE  one of the settings below (REELGATE_..., DLZ_ACCESS_WORD,
            TAPE_...) for this run, as if in the environment
  --help    this text;  --version  the program's version

Settings (environment, or NAME=VALUE arguments):
  REELGATE_FOSSIL       the caller's line for the FOSSIL back end: stdio,
                        fd:N (an inherited socket, terminal, pipe or FIFO),
                        tcp:HOST:PORT (connect to a BBS listening there;
                        [ADDRESS]:PORT for IPv6; closing it is a hang-up),
                        a serial device path, or none (default: the
                        DOOR32.SYS handle, -1 meaning standard
                        input/output; else, for a drop-file visit, standard
                        input/output: nothing to set for a pty or pipes)
  REELGATE_COM1..4      host devices behind the door's own UART driver
                        (INTERNAL in HINGEWRK.CTL): a device path or fd:N
                        (default: none; the drop file's port is then
                        standard input/output when nothing else names the
                        caller's line)
  REELGATE_CONSOLE      the sysop's console: none, tty, stdio or a terminal
                        device (default: standard input/output for /L, /S,
                        /M and ? at a terminal; none for a drop-file visit:
                        watch a node with reelgate-spy). Standard
                        input/output named here is never a caller's line
  REELGATE_TELNET       on: the caller's line is a raw telnet socket (fd:N,
                        tcp: or a DOOR32.SYS handle): the door speaks
                        telnet on it; default off (a BBS that bridges
                        telnet itself)
  REELGATE_LOG          the sysop log file, or none (default: reelgate.log
                        in the working directory)
  REELGATE_SPY          the socket where reelgate-spy attaches to watch and
                        join the node (mode 0600, removed at the end), or
                        none (default: reelgate.spy)
  DLZ_ACCESS_WORD       access word passed to dlz.com for the restore
                        directory's clean-up; unset, the clean-up is refused
  TAPE_VOLUMES          directory of the volumes VOL1.TAR, VOL2.TAR, ...
  TAPE_VOLUME_n         volume n elsewhere (a file or a tape device)
  SHELL                 the shell of the Alt-D hot key (default /bin/sh)
  PATH                  where Tape and dlz.com are looked for after the
                        working directory and the door's program directory
  REELGATE_TRACE        a file the door appends one line per machine event
                        to (UART and PIC ports, interrupts, INT 14h calls,
                        carrier, byte counts, program runs, exit code);
                        unset or none: no trace

Files (in the working directory unless a path is given):
  Tape, dlz.com         run from the working directory, else from the
                        door's program directory (PREFIX/libexec/reelgate,
                        found from the door's own location), else PATH
  reelgate.cfg          the door's configuration, see reelgate.cfg(5)
  HINGEWRK.CTL          the door layer's control file, see HINGEWRK.CTL(5)
  drop file             DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, PCBOARD.SYS,
                        CHAIN.TXT, INFO.BBS, CALLINFO.BBS, SFDOORS.DAT or
                        JUMPER.DAT as BBSTYPE says, in the /P directory
                        (read)
  TAPETEMP              the Tape program's output (written, then read)
  reelgate.spy          the spy socket (REELGATE_SPY), while the door runs
  reelgate.spy.lock     the door's lock on the spy path, while it runs
  call log              reelgate.cfg line 6 (appended to, whole lines only)
  flag file             reelgate.cfg line 9 (removed at the start, written
                        when the caller leaves with files restored)
  restore directory     reelgate.cfg line 4 (emptied of the listed
                        extensions and of scratch directories that cut
                        restores left at the start, filled by Tape)
  trace file            REELGATE_TRACE (appended to, when set)
  reelgate.log          the sysop log, or REELGATE_LOG (appended to): one
                        whole line per start-up failure, runtime error,
                        hang-up, stop signal, cut or failed program run,
                        refused clean-up and missing spy socket, also on
                        standard error unless that is the caller's line

Exit codes:
  0     carrier dropped, time limit reached, SIGHUP, SIGTERM or SIGQUIT
        while a caller's line is in use, a start-up error (missing
        control or drop file, bad parameter, a line setting that names
        no usable line, no line named and standard input/output no
        terminal, socket, pipe or FIFO, a tcp: target that cannot be
        reached, a local caller without a console; the reason is in
        the sysop log), ?, --help, --version
  1     the caller left (the flag file lists the restored files; none
        when nothing was restored), or TAPETEMP could not be read back;
        read the flag file after this code only
  255   with no caller's line in use, ended by SIGTERM, SIGQUIT or SIGINT,
        or the console hung up; SIGINT always
  2-5, 100-105  "Runtime error N": a file could not be opened, read or
        written (N is the DOS error number)

See reelgate(1), reelgate.cfg(5), HINGEWRK.CTL(5), Tape(1), dlz.com(1) and
reelgate-spy(1).
)";

}  // namespace

// Handles --help, -h and --version only when one of them is the sole argument. Every other command
// line goes through boot, the units and the visit, in that order.
int main(int argc, char** argv) {
  // Only as the sole argument: a BBS never passes them, and the door reads
  // any other argument without a "/" as no option at all.
  std::string_view only = argc == 2 ? argv[1] : "";
  // "-h" is accepted here as well as "--help", even though the usage text names only "--help".
  // With two or more arguments, such as "reelgate --help /L", argc is 3, so only is empty and the
  // door starts as usual. With no argument, argc is 1 and neither test matches.
  if (only == "--help" || only == "-h") {
    // fputs adds no newline, but the raw string already ends with one because its closing
    // delimiter sits on a line of its own.
    std::fputs(USAGE, stdout);
    // Returns before pc::boot is called, so no line, console, log or spy socket is opened for this
    // request. The exit code 0 matches the "?, --help, --version" case in the usage's own
    // exit-code table.
    return 0;
  }
  if (only == "--version") {
    // The version text is joined to "reelgate " at compile time, so REELGATE_VERSION must be
    // defined by the build as a string literal. puts adds the newline; for example, a version of
    // 1.2 prints "reelgate 1.2".
    std::puts("reelgate " REELGATE_VERSION);
    return 0;
  }
  // The machine is started from the full argument list and the environment the host provides. This
  // happens before the door layer's units, which run on that machine.
  pc::boot(argc, argv);
  // Every unit of the door layer sets itself up here, before the visit starts using them.
  hingewrk::START_UNITS();
  // The visit's ways out end the program themselves, with the exit codes listed in the usage text.
  // If REELGATE ever returns, main falls off its end, and the language then gives an exit code of
  // 0.
  reelgate::REELGATE();
}
