"""A caller on a real line to a door on the door layer: what start-up sends
them, and a chat the sysop starts from the console, each side's text in its
own colour; then the door ends its own way.

Runs tests/e2e/progs/minidoor.cpp as a BBS would for a caller described in
DOOR.SYS: once on the FOSSIL back end over a socket pair (an inherited
descriptor), once on the built-in UART driver with COM1 on a pty. The
sysop's console is another pty, rendered with pyte.
"""
import os
import pty
import select
import socket
import subprocess
import sys
import tempfile
import time
import tty
import unittest

import pyte

BUILD = os.environ.get("REELGATE_BUILD", "build")
PROGRAM = os.path.abspath(os.path.join(BUILD, "tests", "e2e", "e2e_minidoor"))
TIMEOUT = 20

CREDITS = (b"Hingeworks door layer of Reelgate\r\n"
           b"Drop files, status line, serial line and sysop hot keys for BBS doors\r\n")
DOOR_SYS = ["COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "mary ann jones", "Anytown",
            "555-1212", "555-1213", "", "30", "12", "01/01/90", "2700", "45", "GR"]

ESC = b"\x1b"
LIGHT_RED, LIGHT_BLUE, YELLOW = ESC + b"[1;31m", ESC + b"[1;34m", ESC + b"[1;33m"
GREY, BLACK_BACKGROUND = ESC + b"[0;37m", ESC + b"[40m"


class Console:
    """The sysop's terminal: a pty whose screen is rendered as it is drawn."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

    def pump(self, seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            ready, _, _ = select.select([self.master], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.stream.feed(data)

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, text, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while text not in self.text():
            if time.monotonic() > end:
                raise AssertionError("console never showed %r:\n%s" % (text, self.text()))
            self.pump(0.05)

    def colour_of(self, text):
        for y, row in enumerate(self.screen.display):
            x = row.find(text)
            if x >= 0:
                return self.screen.buffer[y][x].fg
        raise AssertionError("%r not on the console" % text)

    def type(self, keys, settle=0.3):
        os.write(self.master, keys)
        self.pump(settle)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class CallerEnd:
    """The caller's end of the line: what the door sent, and typing."""

    def __init__(self, fd, console):
        self.fd = fd
        self.console = console
        self.received = b""

    def read_until(self, wanted, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while wanted not in self.received:
            if time.monotonic() > end:
                raise AssertionError("caller never got %r, got %r" % (wanted, self.received))
            self.console.pump(0)
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                data = os.read(self.fd, 4096)
                if not data:
                    raise AssertionError("line closed before %r, got %r" % (wanted, self.received))
                self.received += data

    def take(self):
        """What arrived since the last take."""
        got, self.received = self.received, b""
        return got

    def send(self, data, settle=0.3):
        os.write(self.fd, data)
        self.console.pump(settle)


class CallerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.console = Console()
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.console.close()
        self.dir.cleanup()

    def start(self, control, env_extra, **popen):
        for name, text in (("HINGEWRK.CTL", control), ("DOOR.SYS", "\r\n".join(DOOR_SYS) + "\r\n")):
            with open(os.path.join(self.dir.name, name), "w", newline="") as f:
                f.write(text)
        env = dict(os.environ)
        env.pop("REELGATE_FOSSIL", None)
        env.update({"REELGATE_CONSOLE": self.console.path, "TERM": "xterm"})
        env.update(env_extra)
        self.process = subprocess.Popen([PROGRAM], cwd=self.dir.name, env=env,
                                        start_new_session=True, **popen)

    def finish(self, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > end:
                raise AssertionError("the door did not end:\n" + self.console.text())
            self.console.pump(0.05)
        self.console.pump(0.2)
        return self.process.returncode

    def visit(self, caller):
        # Start-up: the door's colours, then the credit lines; the information
        # screen stays on the console.
        caller.read_until(b"Minidoor ready\r\n")
        self.assertEqual(caller.take(), GREY + BLACK_BACKGROUND + b"\r\n" + CREDITS + b"\r\n"
                         + b"Minidoor ready\r\n")
        self.console.wait_for("Current System Information")
        self.console.wait_for("MARY ANNJONES")

        # The sysop breaks in; each side's text comes in its own colour.
        self.console.type(b"\x1bc")
        caller.read_until(b"ESC exits.\r\n" + LIGHT_BLUE)
        self.assertEqual(caller.take(), b"\r\n" + LIGHT_RED + b"Chat mode enabled. ESC exits.\r\n"
                         + LIGHT_BLUE)
        self.console.type(b"hi there")
        caller.read_until(b"hi there")
        caller.send(b"hello")
        caller.read_until(b"hello")
        self.console.type(b" ok")
        caller.read_until(b" ok")
        self.console.type(ESC, settle=0.5)
        caller.read_until(GREY)
        self.assertEqual(caller.take(), b"hi there" + YELLOW + b"hello" + LIGHT_BLUE + b" ok"
                         + ESC + GREY)
        self.console.wait_for("hello")
        self.assertEqual(self.console.colour_of("hi there"), "blue")
        self.assertEqual(self.console.colour_of("hello"), "brown")

        # Back in the door, which ends its own way.
        caller.send(b"q")
        caller.read_until(b"key 113\r\n")
        self.assertEqual(self.finish(), 1)

    def test_fossil_driver_over_a_socket(self):
        door_end, caller_end = socket.socketpair()
        try:
            self.start("BBSTYPE DOORSYS\r\n", {"REELGATE_FOSSIL": "fd:%d" % door_end.fileno()},
                       pass_fds=[door_end.fileno()], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
            door_end.close()
            self.visit(CallerEnd(caller_end.fileno(), self.console))
            self.assertNotIn("Fossil was not initialized", self.console.text())
        finally:
            caller_end.close()

    def test_uart_driver_over_a_pty(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        try:
            self.start("BBSTYPE DOORSYS\r\nINTERNAL\r\n", {"REELGATE_COM1": os.ttyname(slave)},
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            self.visit(CallerEnd(master, self.console))
        finally:
            os.close(master)
            os.close(slave)

    def hang_up_in_a_chat(self, caller, hang_up):
        caller.read_until(b"Minidoor ready\r\n")
        self.console.type(b"\x1bc")
        caller.read_until(b"ESC exits.\r\n")
        caller.send(b"bye")
        caller.read_until(b"bye")
        # Queued output the caller will never read must not hold the door.
        self.console.type(b"x" * 60)
        hang_up()
        self.assertEqual(self.finish(), 0)

    def test_caller_hangs_up_in_a_chat_on_a_socket(self):
        door_end, caller_end = socket.socketpair()
        try:
            self.start("BBSTYPE DOORSYS\r\n", {"REELGATE_FOSSIL": "fd:%d" % door_end.fileno()},
                       pass_fds=[door_end.fileno()], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
            door_end.close()
            self.hang_up_in_a_chat(CallerEnd(caller_end.fileno(), self.console), caller_end.close)
        finally:
            caller_end.close()

    def test_caller_hangs_up_in_a_chat_on_a_uart(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        self.start("BBSTYPE DOORSYS\r\nINTERNAL\r\n", {"REELGATE_COM1": os.ttyname(slave)},
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

        def hang_up():
            os.close(master)
            os.close(slave)
        self.hang_up_in_a_chat(CallerEnd(master, self.console), hang_up)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
