"""Who stands where: the caller's line and the sysop's console as the
settings, the command line and the drop file put them.

A BBS that starts the door on a pty and names no line gets a whole visit on
that pty, with no console and no hot keys there; standard input/output that
cannot carry a caller ends the start-up; a local logon keeps its console.
Line settings that name nothing usable end the start-up naming the setting.
REELGATE_TELNET=on speaks telnet on a raw telnet socket, with a scripted
client and with the real telnet program. NAME=VALUE arguments set settings.

Uses the node, screens and visit steps of test_visit.py."""
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import harness
from test_visit import README, REELGATE, Node, Screen, crlf, finish

TIMEOUT = 30  # a guard against a hang, never a measure of speed
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, LINEMODE = 1, 3, 24, 34
STATUS = "Reelgate - by Corvane - Node 1"


def cmd(*codes):
    return bytes(codes)


def door32(comm, handle):
    return crlf([comm, str(handle), "115200", "Test BBS 1.0", "7", "Jane Caller", "jc", "100", "60", "1", "1"])


def serial_devices(pid):
    """The serial devices the process has open."""
    names = []
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        if target.startswith("/dev/ttyS") or target.startswith("/dev/ttyUSB"):
            names.append(target)
    return names


class NoLineNamed(unittest.TestCase):
    """A BBS starts the door on a pty (its controlling terminal, with
    standard error there too) and names no line: the caller is on that pty,
    and nothing of the sysop's is."""

    CASES = [
        ("DOOR.SYS on COM1, FOSSIL", ["BBSTYPE DOORSYS"], None),
        ("DOOR.SYS on COM1, INTERNAL", ["BBSTYPE DOORSYS", "INTERNAL"], None),
        ("DOOR32.SYS with handle -1", ["BBSTYPE DOOR32"], door32("2", -1)),
        ("DOOR32.SYS with comm type 0", ["BBSTYPE DOOR32"], door32("0", 0)),
    ]

    def visit(self, control, door32_sys):
        node = Node()
        self.addCleanup(node.close)
        node.write("HINGEWRK.CTL", crlf(control + ["SYSOPFIRST Test", "SYSOPLAST Sysop"]))
        if door32_sys:
            node.write("DOOR32.SYS", door32_sys)
        node.write("shell.sh", b"#!/bin/sh\ntouch SHELL-RAN\n")
        os.chmod(os.path.join(node.dir, "shell.sh"), 0o755)
        master, slave = harness.open_pty(raw=True)
        self.addCleanup(harness.close_fds, master)
        caller = Screen(master, caller=True)
        env = node.env(SHELL=os.path.join(node.dir, "shell.sh"))
        door = subprocess.Popen([REELGATE], cwd=node.dir, env=env, stdin=slave, stdout=slave, stderr=slave,
                                start_new_session=True, preexec_fn=harness.controlling_terminal)
        self.addCleanup(harness.stop, door)
        os.close(slave)

        caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assertEqual(serial_devices(door.pid), [])
        caller.send("\x1bd")  # Alt-D on a console; from a caller, two ignored keys
        caller.send("\r")
        caller.wait_for("Enter the FILENAME complete")
        caller.send("readme.txt\r")
        caller.wait_for(" Volume # ( 1 - 2)")
        caller.send("1\r")
        caller.wait_for("README.TXT     1")
        self.assertEqual(node.read("RESTORE/README.TXT"), README)
        caller.send("\r")
        caller.wait_for("Leave the Reelgate now (Y/N)")
        caller.send("Y")
        self.assertEqual(finish(door, [caller]), 1)
        self.assertEqual(node.read("FLAG.TXT"), b"FLAG README.TXT \r\x1a\r\n")
        self.assertFalse(node.exists("SHELL-RAN"), "the caller got the sysop's shell")
        for sysops in (STATUS.encode(), b"Sysop dropping", b"\x1b[?1049h", b" node 1: "):
            self.assertNotIn(sysops, caller.raw)

    def test_a_whole_visit_on_the_pty_and_nothing_of_the_sysops(self):
        for name, control, door32_sys in self.CASES:
            with self.subTest(name):
                self.visit(control, door32_sys)


class StartUpEnds(unittest.TestCase):
    """Start-ups that cannot serve a caller end at once, exit code 0, saying
    why on standard error and in the sysop log."""

    def setUp(self):
        self.node = Node()
        self.addCleanup(self.node.close)

    def run_door(self, env, args=(), **popen):
        door = subprocess.Popen([REELGATE] + list(args), cwd=self.node.dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                **popen)
        self.addCleanup(harness.stop, door)
        _, err = door.communicate(timeout=TIMEOUT)
        log = self.node.read("reelgate.log").decode("latin-1") if self.node.exists("reelgate.log") else ""
        return door.returncode, err.decode("latin-1"), log

    def assert_said(self, said, env, args=(), **popen):
        code, err, log = self.run_door(env, args, **popen)
        self.assertEqual(code, 0, err)
        self.assertIn(said, err)
        self.assertIn("Start-up failed: " + said, log)
        self.assertFalse(self.node.exists("FLAG.TXT"))

    def test_standard_io_on_dev_null_with_no_line_named(self):
        self.assert_said("No caller's line is named and standard input/output is not a terminal, socket, "
                         "pipe or FIFO: set REELGATE_FOSSIL", self.node.env())

    def test_line_settings_that_name_nothing_usable(self):
        regular = os.path.join(self.node.dir, "CALLS.LOG")
        cases = [
            ("REELGATE_FOSSIL", "fd:3", "descriptor 3 is not open"),
            ("REELGATE_FOSSIL", "fd:99", "descriptor 99 is not open"),
            ("REELGATE_FOSSIL", "fd:abc", '"abc" is not a descriptor number'),
            ("REELGATE_FOSSIL", "/nonexistent/tty", "No such file or directory"),
            ("REELGATE_COM2", "/nonexistent/tty", "No such file or directory"),
            ("REELGATE_FOSSIL", "stdio", "standard input is not a terminal, socket, pipe or FIFO"),
            ("REELGATE_FOSSIL", "fd:0", "descriptor 0 is not a socket, terminal, pipe or FIFO"),
        ]
        for name, value, why in cases:
            with self.subTest(name=name, value=value):
                self.assert_said("%s=%s: %s" % (name, value, why), self.node.env(**{name: value}))
        with self.subTest("a regular file on a descriptor"), open(regular, "rb") as f:
            said = "REELGATE_FOSSIL=fd:%d: descriptor %d is not a socket, terminal, pipe or FIFO" % (
                f.fileno(), f.fileno())
            self.assert_said(said, self.node.env(REELGATE_FOSSIL="fd:%d" % f.fileno()), pass_fds=[f.fileno()])

    def test_a_door32_handle_never_given_is_not_open(self):
        self.node.write("HINGEWRK.CTL", crlf(["BBSTYPE DOOR32"]))
        for handle in (3, 4, 5):
            with self.subTest(handle=handle):
                self.node.write("DOOR32.SYS", door32("2", handle))
                self.assert_said("DOOR32.SYS names handle %d, which is not open" % handle, self.node.env())

    def test_a_setting_given_as_an_argument(self):
        self.assert_said("REELGATE_FOSSIL=fd:99: descriptor 99 is not open", self.node.env(),
                         args=["REELGATE_FOSSIL=fd:99"])


class LocalLogon(unittest.TestCase):
    def test_the_sysop_at_a_terminal_keeps_console_and_hot_keys(self):
        node = Node()
        self.addCleanup(node.close)
        term = harness.Terminal.on_pty(window=True, timeout=TIMEOUT)
        self.addCleanup(term.close)
        door = subprocess.Popen([REELGATE, "/L"], cwd=node.dir, env=node.env(), stdin=term.slave,
                                stdout=term.slave, stderr=term.slave, start_new_session=True,
                                preexec_fn=harness.controlling_terminal)
        self.addCleanup(harness.stop, door)
        term.wait_for("Local Logon")
        term.type(b"\r")
        term.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assertIn(STATUS, term.screen.display[24])
        term.type(b"\x1bh")
        term.wait_for("Hingeworks Hot-Key Help Info")
        term.type(b"x")
        term.wait_gone("Hingeworks Hot-Key Help Info")
        term.type(b"q")
        self.assertEqual(finish(door, [term]), 1)


class ConsoleNamedOnStdio(unittest.TestCase):
    """REELGATE_CONSOLE=stdio: the terminal is the sysop's, so a drop file
    that reads as local gives a local caller there, and one with a remote
    caller but no line named ends the start-up."""

    def start(self, port):
        node = Node()
        self.addCleanup(node.close)
        door_sys = [""] * 20
        door_sys[0], door_sys[4], door_sys[9], door_sys[18], door_sys[19] = port, "19200", "Jane Caller", "60", "GR"
        node.write("DOOR.SYS", crlf(door_sys))
        term = harness.Terminal.on_pty(window=True, timeout=TIMEOUT)
        self.addCleanup(term.close)
        door = subprocess.Popen([REELGATE], cwd=node.dir, env=node.env(REELGATE_CONSOLE="stdio"), stdin=term.slave,
                                stdout=term.slave, stderr=subprocess.PIPE, start_new_session=True,
                                preexec_fn=harness.controlling_terminal)
        self.addCleanup(door.stderr.close)
        self.addCleanup(harness.stop, door)
        return door, term

    def test_a_local_drop_file_gives_a_local_caller_at_the_console(self):
        door, term = self.start("COM0:")
        term.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assertIn(STATUS, term.screen.display[24])
        term.type(b"q")
        self.assertEqual(finish(door, [term]), 1)

    def test_a_remote_caller_with_no_line_named_ends_the_start_up(self):
        door, term = self.start("COM1:")
        _, err = door.communicate(timeout=TIMEOUT)
        self.assertEqual(door.returncode, 0)
        self.assertIn(b"No caller's line is named and standard input/output is the sysop's console", err)


class SocketCaller(unittest.TestCase):
    """A caller on a socket the door inherits (REELGATE_FOSSIL=fd:N)."""

    def start(self, settings, args=(), board=None):
        self.node = Node()
        self.addCleanup(self.node.close)
        if board:
            cfg = self.node.read("reelgate.cfg").split(b"\r\n")
            cfg[0] = board
            self.node.write("reelgate.cfg", b"\r\n".join(cfg))
        door_end, self.sock = socket.socketpair()
        self.addCleanup(self.sock.close)
        self.caller = Screen(self.sock.fileno(), caller=True)
        settings = {k: v.replace("{fd}", str(door_end.fileno())) for k, v in settings.items()}
        args = [a.replace("{fd}", str(door_end.fileno())) for a in args]
        with door_end:
            self.door = subprocess.Popen([REELGATE] + args, cwd=self.node.dir, env=self.node.env(**settings),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True,
                                         pass_fds=[door_end.fileno()])
        self.addCleanup(harness.stop, self.door)

    def leave_at_the_welcome(self):
        self.caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.caller.send("q")
        self.assertEqual(finish(self.door, [self.caller]), 1)

    def test_a_line_setting_as_an_argument_works_as_in_the_environment(self):
        self.start({}, args=["REELGATE_FOSSIL=fd:{fd}", "REELGATE_CONSOLE=none"])
        self.leave_at_the_welcome()

    def test_without_telnet_the_bytes_go_as_they_are(self):
        self.start({"REELGATE_FOSSIL": "fd:{fd}"}, board=b"Real\xffworld BBS")
        self.caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assertIn(b"Real\xffworld", self.caller.raw)
        self.assertNotIn(b"Real\xff\xffworld", self.caller.raw)
        self.caller.send("q")
        self.assertEqual(finish(self.door, [self.caller]), 1)


class RawTelnetSocket(SocketCaller):
    """REELGATE_TELNET=on: the socket is a raw telnet socket."""

    def telnet_caller(self):
        self.start({"REELGATE_FOSSIL": "fd:{fd}", "REELGATE_TELNET": "on"}, board=b"Real\xffworld BBS")

    def test_a_visit_with_telnet_spoken_both_ways(self):
        self.telnet_caller()
        c = self.caller
        c.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assertTrue(c.raw.startswith(cmd(IAC, WILL, ECHO, IAC, WILL, SGA)), c.raw[:12])
        self.assertIn(b"Real\xff\xffworld", c.raw)
        # What a client says when it starts: confirmations, offers the door
        # refuses, a subnegotiation; none of it is the caller's typing.
        c.raw = b""
        self.sock.sendall(cmd(IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, LINEMODE, IAC, WILL, TTYPE, IAC, DO, TTYPE)
                          + cmd(IAC, SB, TTYPE, 0) + b"VT100" + cmd(IAC, SE) + b"\r\x00")
        c.wait_for("Enter the FILENAME complete")
        self.assertIn(cmd(IAC, DONT, LINEMODE), c.raw)
        self.assertIn(cmd(IAC, WONT, TTYPE), c.raw)
        self.assertNotIn(cmd(IAC, WILL, ECHO), c.raw, "a confirmation was answered")
        self.sock.sendall(b"read" + cmd(IAC, 246) + b"me" + cmd(IAC, DO, LINEMODE) + b".txt\r\x00")
        c.wait_for(" Volume # ( 1 - 2)")
        self.sock.sendall(b"1\r\n")
        c.wait_for("README.TXT     1")
        self.assertEqual(self.node.read("RESTORE/README.TXT"), README)
        c.send("\r")
        c.wait_for("Leave the Reelgate now (Y/N)")
        c.send("Y")
        self.assertEqual(finish(self.door, [c]), 1)
        self.assertEqual(self.node.read("FLAG.TXT"), b"FLAG README.TXT \r\x1a\r\n")


class TelnetInChat(unittest.TestCase):
    """The sysop chats with a telnet caller: the caller's telnet never shows
    on the sysop's screen, IAC IAC is one character, and the sysop's 0xFF
    reaches the caller doubled."""

    def test_chat(self):
        node = Node()
        self.addCleanup(node.close)
        door_end, sock = socket.socketpair()
        self.addCleanup(sock.close)
        caller = Screen(sock.fileno(), caller=True)
        console = harness.Terminal.on_pty(window=True, timeout=TIMEOUT)
        self.addCleanup(console.close)
        env = node.env(REELGATE_FOSSIL="fd:%d" % door_end.fileno(), REELGATE_TELNET="on",
                       REELGATE_CONSOLE=console.path)
        with door_end:
            door = subprocess.Popen([REELGATE], cwd=node.dir, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                                    pass_fds=[door_end.fileno()])
        self.addCleanup(harness.stop, door)
        caller.wait_for('Hit "Q" to quit now or ENTER to continue.', others=[console])
        console.type(b"\x1bc")
        caller.wait_for("Chat mode enabled", others=[console])
        console.wait_for("Chat mode enabled")
        sock.sendall(b"x" + cmd(IAC, 246) + cmd(IAC, WILL, LINEMODE) + cmd(IAC, SB, 31, 0, 80, 0, 25, IAC, SE)
                     + b"y" + cmd(IAC, IAC) + b"z")
        console.wait_for("xy\u00a0z")  # 0xFF is code page 437's no-break space
        self.assertNotIn("\u25a0", console.text())  # 0xFE (SB's neighbour) never drawn
        caller.raw = b""
        console.type(b"\xffw")  # the sysop's 0xFF, then a w
        caller.wait_raw(b"\xff\xffw")
        console.type(b"\x1b", settle=0.5)
        sock.close()
        self.assertEqual(finish(door, [console]), 0)


@unittest.skipUnless(shutil.which("telnet"), "the telnet client is not installed")
class RealTelnetClient(unittest.TestCase):
    """The real telnet program, in character mode on a pty, on a socket the
    BBS accepted and handed to the door: a whole visit."""

    def test_visit(self):
        node = Node()
        self.addCleanup(node.close)
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        port = listener.getsockname()[1]
        term = harness.Terminal.on_pty(window=True, timeout=TIMEOUT)
        self.addCleanup(term.close)
        client = subprocess.Popen(["telnet", "127.0.0.1", str(port)], stdin=term.slave, stdout=term.slave,
                                  stderr=term.slave, start_new_session=True, preexec_fn=harness.controlling_terminal,
                                  env=harness.env_without((), TERM="xterm"))
        self.addCleanup(harness.stop, client)
        listener.settimeout(TIMEOUT)
        conn, _ = listener.accept()
        self.addCleanup(conn.close)
        node.write("HINGEWRK.CTL", crlf(["BBSTYPE DOOR32"]))
        node.write("DOOR32.SYS", door32("2", conn.fileno()))
        door = subprocess.Popen([REELGATE, "REELGATE_TELNET=on"], cwd=node.dir, env=node.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, pass_fds=[conn.fileno()])
        self.addCleanup(harness.stop, door)
        conn.close()
        term.wait_for("continue.")
        term.type(b"\r")
        term.wait_for("Enter the FILENAME complete")
        term.type(b"readme.txt\r")
        term.wait_for("Volume #")
        term.type(b"1\r")
        term.wait_for("README.TXT     1")
        self.assertEqual(node.read("RESTORE/README.TXT"), README)
        term.type(b"\r")
        term.wait_for("Leave the Reelgate now")
        term.type(b"Y")
        self.assertEqual(finish(door, [term]), 1)
        self.assertEqual(node.read("FLAG.TXT"), b"FLAG README.TXT \r\x1a\r\n")


class PtyHangUp(unittest.TestCase):
    def test_a_hang_up_says_nothing_of_the_lines_settings(self):
        node = Node()
        self.addCleanup(node.close)
        master, slave = harness.open_pty(raw=True)
        caller = Screen(master, caller=True)
        door = subprocess.Popen([REELGATE], cwd=node.dir, env=node.env(REELGATE_FOSSIL="stdio"), stdin=slave,
                                stdout=slave, stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(harness.stop, door)
        os.close(slave)
        caller.wait_for('Hit "Q" to quit now or ENTER to continue.')
        os.close(master)
        _, err = door.communicate(timeout=TIMEOUT)
        self.assertEqual(door.returncode, 0)
        self.assertNotIn(b"could not be put back", err)


if __name__ == "__main__":
    unittest.main()
