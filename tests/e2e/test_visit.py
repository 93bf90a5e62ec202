"""Whole visits with the built programs, as a BBS runs the door: the caller
on a pty served by the FOSSIL driver (REELGATE_FOSSIL=stdio), their screen
rendered with pyte, real tar volumes restored by Tape, the restore directory
emptied by dlz.com, and the sysop watching on a second pty.

The node layout and the screens are shared with test_visit_local.py."""
import io
import os
import shutil
import socket
import subprocess
import tarfile
import tempfile
import unittest

import harness

REELGATE = harness.built("app", "reelgate")
TOOLS = [harness.built("tools", "tape", "Tape"), harness.built("tools", "dlz", "dlz.com")]
TIMEOUT = 30  # a guard against a hang, never a measure of speed

BOARD = "Reelgate Test BBS"
README = b"The readme, back from tape.\r\n"
TOOLS_ARC = bytes(range(256)) * 8


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


class Node:
    """A scratch BBS node: the door's files, two tar volumes, the tools, a
    call log and a restore directory with leftovers of an earlier visit."""

    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="reelgate-visit-")
        self.dir = self.tmp.name
        self.restore = os.path.join(self.dir, "RESTORE")
        os.mkdir(self.restore)
        os.mkdir(os.path.join(self.dir, "volumes"))
        self.volume(1, {"ARCHIVE/README.TXT": README, "ARCHIVE/GAMES.ZIP": b"PK-games"})
        self.volume(2, {"archive/tools.arc": TOOLS_ARC}, compress=True)
        self.write("reelgate.cfg", crlf([BOARD, "1 to 2", "ARCHIVE", "RESTORE", "2", "CALLS.LOG", "2", "60",
                                         "FLAG.TXT", "ZIP", "TXT", "ARC"]))
        self.write("HINGEWRK.CTL", crlf(["BBSTYPE DOORSYS", "SYSOPFIRST Test", "SYSOPLAST Sysop"]))
        door_sys = [""] * 20
        door_sys[0], door_sys[4], door_sys[9] = "COM1:", "19200", "Jane Caller"
        door_sys[14], door_sys[18], door_sys[19] = "100", "60", "GR"
        self.write("DOOR.SYS", crlf(door_sys))
        self.write("CALLS.LOG", b"")
        for leftover in ["OLD.ZIP", "old.txt", "KEEP.DAT"]:
            self.write(os.path.join("RESTORE", leftover), b"from an earlier visit")
        for tool in TOOLS:
            shutil.copy(tool, self.dir)

    def volume(self, n, members, compress=False):
        path = os.path.join(self.dir, "volumes", "VOL%d.TAR" % n)
        with tarfile.open(path, "w:gz" if compress else "w") as tar:
            for name, data in members.items():
                info = tarfile.TarInfo(name)
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    def env(self, **settings):
        env = {k: v for k, v in os.environ.items() if not k.startswith("REELGATE_")}
        env.pop("COMSPEC", None)
        env.update(DLZ_ACCESS_WORD="Marigold", TAPE_VOLUMES=os.path.join(self.dir, "volumes"),
                   TAPE_CATALOGS=os.path.join(self.dir, "catalogs"), TERM="xterm")
        env.update(settings)
        return env

    def log_line(self, text):
        line = ("  " + text).encode("cp437")
        return line + b" " * (60 - len(line)) + b"\r\n"

    def close(self):
        self.tmp.cleanup()


class Screen(harness.Terminal):
    """A terminal on the master side of a pty, rendered as it is drawn. The
    caller's terminal speaks code page 437 and clears on a form feed, as BBS
    terminals do; the sysop's gets UTF-8 from the door's console."""

    def __init__(self, master, caller):
        super().__init__(master, cp437=caller, step=0.05, timeout=TIMEOUT, name="screen")
        self.caller = caller

    def row(self, n):
        """Row n, 1-based, as the door counts."""
        return self.screen.display[n - 1]

    def at(self, column, row, length):
        return self.row(row)[column - 1:column - 1 + length]

    def cell(self, column, row):
        return self.screen.buffer[row - 1][column - 1]


def start_door(node, args, env, stdin, stdout):
    return subprocess.Popen([REELGATE] + args, cwd=node.dir, env=env, stdin=stdin, stdout=stdout,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def finish(process, screens, timeout=TIMEOUT):
    return harness.wait_end(process, screens, timeout, step=0.02, settle=0.2, kill=True)


class RemoteVisit(unittest.TestCase):
    def setUp(self):
        self.node = Node()
        self.line_master, line_slave = harness.open_pty(raw=True)
        self.console_master, console_slave = harness.open_pty(raw=True)
        self.caller = Screen(self.line_master, caller=True)
        self.sysop = Screen(self.console_master, caller=False)
        env = self.node.env(REELGATE_FOSSIL="stdio", REELGATE_CONSOLE=os.ttyname(console_slave))
        self.door = start_door(self.node, [], env, line_slave, line_slave)
        os.close(line_slave)
        self.console_slave = console_slave

    def tearDown(self):
        harness.stop(self.door)
        harness.close_fds(self.line_master, self.console_master, self.console_slave)
        self.node.close()

    def wait(self, text):
        self.caller.wait_for(text, others=[self.sysop])

    def welcome_and_enter(self):
        self.wait('Hit "Q" to quit now or ENTER to continue.')
        c = self.caller
        spaces = 37 - len(BOARD) // 2
        self.assertEqual(c.row(2), " " * spaces + BOARD + " " * (80 - spaces - len(BOARD)))
        self.assertEqual(c.at(8, 4, 60), "Welcomes you to the Restore DOOR for the Vantrel Tape Drive.")
        half = "-=≡=" * 8 + "-"
        self.assertEqual(c.at(2, 7, 74), " " + half + " V.2.2 " + half)
        self.assertEqual(c.cell(2, 7).bg, "red")
        self.assertEqual(c.at(28, 23, 43), ' Hit "Q" to quit now or ENTER to continue. ')
        self.assertEqual(c.cell(28, 23).bg, "blue")
        c.send("x ")  # ignored
        c.send("\r")
        self.wait("Enter the FILENAME complete")

    def request(self, name, volume, then):
        self.caller.send(name + "\r")
        self.wait(" Volume # ( 1 - 2)")
        self.assertEqual(self.caller.at(7, 20, 18), " Volume # ( 1 - 2)")
        self.caller.send(volume + "\r")
        self.wait(then)

    def test_whole_visit(self):
        self.welcome_and_enter()
        # The clean-up took the configured kinds and left the rest.
        self.assertEqual(sorted(os.listdir(self.node.restore)), ["KEEP.DAT"])
        c = self.caller
        self.assertEqual(c.at(8, 12, 27), " Filename \u2502" + " " * 15 + "\u2502")

        self.request("readme.txt", "1", "README.TXT     1")
        self.assertEqual(self.node.read("RESTORE/README.TXT"), README)
        self.assertEqual(c.at(50, 4, 21), "╔" + "═" * 19 + "╗")
        self.assertEqual(c.at(57, 5, 8), "Restored")
        self.assertEqual(c.at(52, 10, 16), "README.TXT     1")
        self.assertEqual(c.row(23).strip(), "")

        self.request("nope.zip", "2", "No File Match")
        error = " ERROR:  -=≡ #46 No File Match  of NOPE.ZIP     on volume 2 ≡=-"
        self.assertEqual(c.at(6, 23, len(error)), error)
        self.assertTrue(c.cell(6, 23).bold)  # 31: bright white, blinking, on red
        self.assertEqual(c.cell(6, 23).bg, "red")
        self.assertIn(b"\x1b[23;6f\x1b[1;37m\x1b[5m\x1b[41m ERROR: ", c.raw)

        c.send("bad.exe\r")
        self.wait(" Invalid Filename ")
        self.assertEqual(c.at(11, 14, 18), " Invalid Filename ")
        self.assertEqual(c.at(6, 23, len(error)), error)  # the last error stays
        c.send(" ")
        self.wait("Enter the FILENAME complete")

        self.request("tools.arc", "2", "TOOLS.ARC      2")
        self.assertEqual(self.node.read("RESTORE/TOOLS.ARC"), TOOLS_ARC)
        self.assertEqual(c.at(52, 11, 16), "TOOLS.ARC      2")
        self.assertEqual(c.row(23).strip(), "", "a success takes the error line away")

        c.send("\r")
        self.wait("Leave the Reelgate now (Y/N)")
        self.assertEqual(c.at(25, 24, 28), "Leave the Reelgate now (Y/N)")
        # The sysop saw the same visit, with the status line under it.
        self.assertIn("JANE CALLER", self.sysop.row(25))
        self.assertIn("Reelgate - by Corvane - Node 1", self.sysop.row(25))
        self.assertIn("TOOLS.ARC      2", self.sysop.text())
        c.send("Y")
        self.assertEqual(finish(self.door, [self.caller, self.sysop]), 1)

        self.assertEqual(self.node.read("FLAG.TXT"), b"FLAG README.TXT TOOLS.ARC \r\x1a\r\n")
        self.assertEqual(self.node.read("CALLS.LOG"),
                         self.node.log_line('-=≡ "README.TXT  " Restored from Volume# "1" ≡=-')
                         + self.node.log_line("-=≡ ERR: 46  No File Match  NOPE.ZIP     V2 ≡=-")
                         + self.node.log_line('-=≡ "BAD.EXE     " is not a valid Filename! ≡=-')
                         + self.node.log_line('-=≡ "TOOLS.ARC   " Restored from Volume# "2" ≡=-'))
        self.assertEqual(c.text().strip(), "", "the caller is left a cleared screen")
        self.assertTrue(c.raw.endswith(b"\x1b[0;37m\x1b[40m\x0c"), c.raw[-40:])
        self.assertFalse(self.node.exists("FLAG.TXT.NEW"))

    def test_carrier_drop_mid_visit(self):
        self.welcome_and_enter()
        self.request("readme.txt", "1", "README.TXT     1")
        self.caller.send("gam")
        self.wait("GAM")
        os.close(self.line_master)
        self.line_master = -1
        self.assertEqual(finish(self.door, [self.sysop]), 0)
        self.assertFalse(self.node.exists("FLAG.TXT"))
        self.assertEqual(self.node.read("CALLS.LOG"),
                         self.node.log_line('-=≡ "README.TXT  " Restored from Volume# "1" ≡=-'))

    def test_quit_at_the_welcome_screen(self):
        self.wait('Hit "Q" to quit now or ENTER to continue.')
        self.caller.send("q")
        self.assertEqual(finish(self.door, [self.caller, self.sysop]), 1)
        self.assertEqual(sorted(os.listdir(self.node.restore)), ["KEEP.DAT", "OLD.ZIP", "old.txt"])
        self.assertFalse(self.node.exists("FLAG.TXT"))


class LeftBehind(unittest.TestCase):
    """What earlier visits left: a scratch directory of a restore cut short
    (partial file and all) goes at the clean-up, and no flag file of an
    earlier visit outlives a visit that restored nothing."""

    def test_a_cut_restores_scratch_and_an_old_flag_file_are_gone(self):
        node = Node()
        line_master, line_slave = harness.open_pty(raw=True)
        door = None
        try:
            scratch = os.path.join(node.restore, ".Tape-k3Xq9Z")
            os.makedirs(os.path.join(scratch, "ARCHIVE"))
            node.write(os.path.join(scratch, "ARCHIVE", "BIG.ZIP"), b"half a file" * 1000)
            node.write("FLAG.TXT", b"FLAG OLD.ZIP \r\x1a\r\n")
            caller = Screen(line_master, caller=True)
            door = start_door(node, [], node.env(REELGATE_FOSSIL="stdio", REELGATE_CONSOLE="none"),
                              line_slave, line_slave)
            caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
            caller.send("\r")
            caller.wait_for("Enter the FILENAME complete")
            self.assertEqual(sorted(os.listdir(node.restore)), ["KEEP.DAT"])
            caller.send("\r")
            caller.wait_for("Leave the Reelgate now (Y/N)")
            caller.send("Y")
            self.assertEqual(finish(door, [caller]), 1)
            self.assertFalse(node.exists("FLAG.TXT"), "an earlier visit's flag file outlived this one")
            self.assertIn(b"Removed RESTORE\\.Tape-k3Xq9Z, left by a restore cut short", node.read("reelgate.log"))
        finally:
            harness.stop(door)
            harness.close_fds(line_master, line_slave)
            node.close()


class TinyDisk:
    """A 64 KiB tmpfs mounted in `where` (as root), unmounted by close()."""

    def __init__(self, where):
        self.where = where
        os.mkdir(where)
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", where],
                                      capture_output=True).returncode == 0

    def fill(self):
        """Takes every byte left, in a file of its own."""
        fd = os.open(os.path.join(self.where, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(fd, b"f" * 512) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)

    def free(self):
        os.remove(os.path.join(self.where, "filler"))

    def close(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.where], capture_output=True)


class FullDisk(unittest.TestCase):
    """The call log on a full filesystem: a line that does not fit is taken
    back, the visit ends by the runtime-error path (not a frozen screen),
    and once there is room again the next line follows the last whole one."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small filesystem")
        self.node = Node()
        self.disk = TinyDisk(os.path.join(self.node.dir, "DISK"))
        if not self.disk.mounted:
            self.node.close()
            self.skipTest("cannot mount a tmpfs here")
        self.node.write("reelgate.cfg", crlf([BOARD, "1 to 2", "ARCHIVE", "RESTORE", "2", "DISK\\CALLS.LOG", "2",
                                               "60", "FLAG.TXT", "ZIP", "TXT", "ARC"]))
        # Whole lines up to 4 bytes short of a page: the next line would
        # fit only in part.
        self.earlier = self.node.log_line("-=≡ an earlier visit ≡=-") * 66
        self.node.write("DISK/CALLS.LOG", self.earlier)

    def tearDown(self):
        self.disk.close()
        self.node.close()

    def visit(self, leave):
        """One restore, then (with `leave`) Y to the leave question; the
        door's exit code."""
        line_master, line_slave = harness.open_pty(raw=True)
        door = None
        try:
            caller = Screen(line_master, caller=True)
            door = start_door(self.node, [], self.node.env(REELGATE_FOSSIL="stdio", REELGATE_CONSOLE="none"),
                              line_slave, line_slave)
            caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
            caller.send("\r")
            caller.wait_for("Enter the FILENAME complete")
            caller.send("readme.txt\r")
            caller.wait_for(" Volume # ( 1 - 2)")
            caller.send("1\r")
            if leave:
                caller.wait_for("README.TXT     1")
                caller.send("\rY")
            return finish(door, [caller])
        finally:
            harness.stop(door)
            harness.close_fds(line_master, line_slave)

    def test_a_call_log_line_is_whole_or_absent(self):
        self.disk.fill()
        self.assertEqual(self.visit(leave=False), 101)
        self.assertEqual(self.node.read("DISK/CALLS.LOG"), self.earlier, "half a line was left")
        self.assertIn(b"Runtime error 101 on file DISK\\CALLS.LOG", self.node.read("reelgate.log"))
        self.assertFalse(self.node.exists("FLAG.TXT"))

        self.disk.free()
        self.assertEqual(self.visit(leave=True), 1)
        self.assertEqual(self.node.read("DISK/CALLS.LOG"),
                         self.earlier + self.node.log_line('-=≡ "README.TXT  " Restored from Volume# "1" ≡=-'))
        self.assertEqual(self.node.read("FLAG.TXT"), b"FLAG README.TXT \r\x1a\r\n")


class TracedVisit(unittest.TestCase):
    """A visit on the door's own UART driver over an inherited socket, with
    REELGATE_TRACE set: the trace tells the sysop what the door did to the
    UART, the interrupt controller and the line, what it wrote on its
    console and what it ran."""

    def setUp(self):
        self.node = Node()
        self.node.write("HINGEWRK.CTL", crlf(["BBSTYPE DOORSYS", "SYSOPFIRST Test", "SYSOPLAST Sysop", "INTERNAL"]))
        door_end, caller_end = socket.socketpair()
        self.caller_end = caller_end
        self.caller = Screen(caller_end.fileno(), caller=True)
        env = self.node.env(REELGATE_COM1="fd:%d" % door_end.fileno(), REELGATE_CONSOLE="none",
                            REELGATE_TRACE="trace.log")
        with door_end:
            self.door = subprocess.Popen([REELGATE], cwd=self.node.dir, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True, pass_fds=[door_end.fileno()])

    def tearDown(self):
        harness.stop(self.door)
        self.caller_end.close()
        self.node.close()

    def test_a_trace_is_written_for_the_visit(self):
        self.caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.caller.send("\r")
        self.caller.wait_for("Enter the FILENAME complete")
        self.caller.send("readme.txt\r")
        self.caller.wait_for(" Volume # ( 1 - 2)")
        self.caller.send("1\r")
        self.caller.wait_for("README.TXT     1")
        self.caller_end.close()
        self.assertEqual(finish(self.door, []), 0)
        trace = self.node.read("trace.log").decode()
        lines = trace.splitlines()
        events = "\n".join(line for line in lines if line[12:15] not in ("COM", "PIC", "irq", "con"))
        self.assertTrue(lines[0].endswith(" trace start"), lines[0])
        self.assertTrue(lines[-1].endswith(" trace end"), lines[-1])
        for expected in ["COM1   out 3FC MCR  <- 0B", "PIC    out 021 IMR  <- ",
                         "irq    4 served by vector 0Ch", "line   COM1 bytes in ",
                         "run    C:\\COMMAND.COM tail \" /C Tape RESTORE \\ARCHIVE\\README.TXT RESTORE\\ /O/V=1 > TAPETEMP.\"",
                         "run    ended: DOS error 0, exit code 0", "line   COM1 carrier down",
                         "halt   exit code 0"]:
            self.assertIn(expected, trace, events)
        # Each console write is one line, its text quoted and escaped: the
        # quote, CR LF and the box's line-drawing characters included.
        console = [line[12:] for line in lines if line[12:20] == "console "]
        for expected in ['console "Opening \\"DOOR.SYS\\".\\r\\n"',
                         'console "\\xB3 Current System Information \\xB3\\r\\n"',
                         'console "Reelgate Test BBS\\r\\n"']:
            self.assertIn(expected, console, "\n".join(console[:40]))
        # Bytes are counted, not traced one by one: far fewer count lines
        # than bytes sent.
        counts = [line for line in lines if " bytes in " in line]
        sent = int(counts[-1].split("total in ")[1].split(" out ")[1].rstrip(")"))
        self.assertGreater(sent, 1000)
        self.assertLess(len(counts), sent // 20)


if __name__ == "__main__":
    unittest.main()
