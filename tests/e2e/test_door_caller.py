"""A caller on a real line to a door on the door layer: what start-up sends
them, and a chat the sysop starts from the console, each side's text in its
own colour; then the door ends its own way.

Runs tests/e2e/progs/minidoor.cpp as a BBS would for a caller described in
DOOR.SYS: once on the FOSSIL back end over a socket pair (an inherited
descriptor), once on the built-in UART driver with COM1 on a pty. The
sysop's console is another pty, rendered with pyte.
"""
import os
import socket
import subprocess
import sys
import tempfile
import unittest

import harness

PROGRAM = os.path.abspath(harness.program("minidoor"))
TIMEOUT = 20

CREDITS = (b"Hingeworks door layer of Reelgate\r\n"
           b"Drop files, status line, serial line and sysop hot keys for BBS doors\r\n")
DOOR_SYS = ["COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "mary ann jones", "Anytown",
            "555-1212", "555-1213", "", "30", "12", "01/01/90", "2700", "45", "GR"]

ESC = b"\x1b"
LIGHT_RED, LIGHT_BLUE, YELLOW = ESC + b"[1;31m", ESC + b"[1;34m", ESC + b"[1;33m"
GREY, BLACK_BACKGROUND = ESC + b"[0;37m", ESC + b"[40m"


class Console(harness.Terminal):
    """The sysop's terminal: a pty whose screen is rendered as it is drawn."""

    def colour_of(self, text):
        for y, row in enumerate(self.screen.display):
            x = row.find(text)
            if x >= 0:
                return self.screen.buffer[y][x].fg
        raise AssertionError("%r not on the console" % text)


class CallerEnd(harness.WatchedCallerEnd):
    """The caller's end of the line: what the door sent, and typing."""

    def __init__(self, fd, console):
        super().__init__(fd, console, step=0.05, settle=0.3, timeout=TIMEOUT)


class CallerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.console = Console.on_pty(raw=True, timeout=TIMEOUT, name="console")
        self.process = None

    def tearDown(self):
        harness.stop(self.process)
        self.console.close()
        self.dir.cleanup()

    def start(self, control, env_extra, **popen):
        for name, text in (("HINGEWRK.CTL", control), ("DOOR.SYS", "\r\n".join(DOOR_SYS) + "\r\n")):
            with open(os.path.join(self.dir.name, name), "w", newline="") as f:
                f.write(text)
        env = harness.env_without(("REELGATE_FOSSIL",), REELGATE_CONSOLE=self.console.path, TERM="xterm")
        env.update(env_extra)
        self.process = subprocess.Popen([PROGRAM], cwd=self.dir.name, env=env,
                                        start_new_session=True, **popen)

    def finish(self, timeout=TIMEOUT):
        return harness.wait_end(self.process, [self.console], timeout, step=0.05, settle=0.2, kill=False,
                                failure=lambda: "the door did not end:\n" + self.console.text())

    def start_on_socket(self):
        """The door on the FOSSIL driver over an inherited socket; returns
        the caller's end."""
        door_end, caller_end = socket.socketpair()
        with door_end:
            self.start("BBSTYPE DOORSYS\r\n", {"REELGATE_FOSSIL": "fd:%d" % door_end.fileno()},
                       pass_fds=[door_end.fileno()], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        return caller_end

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
        caller_end = self.start_on_socket()
        try:
            self.visit(CallerEnd(caller_end.fileno(), self.console))
            self.assertNotIn("Fossil was not initialized", self.console.text())
        finally:
            caller_end.close()

    def test_uart_driver_over_a_pty(self):
        master, slave = harness.open_pty(raw=True)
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
        caller_end = self.start_on_socket()
        try:
            self.hang_up_in_a_chat(CallerEnd(caller_end.fileno(), self.console), caller_end.close)
        finally:
            caller_end.close()

    def test_caller_hangs_up_in_a_chat_on_a_uart(self):
        master, slave = harness.open_pty(raw=True)
        self.start("BBSTYPE DOORSYS\r\nINTERNAL\r\n", {"REELGATE_COM1": os.ttyname(slave)},
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

        def hang_up():
            os.close(master)
            os.close(slave)
        self.hang_up_in_a_chat(CallerEnd(master, self.console), hang_up)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
