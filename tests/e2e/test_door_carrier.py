"""The door's key wait on a real line: the caller's keys arrive translated,
and when the caller's end goes away the door says so on the sysop's console
only and ends with exit code 0.

Runs tests/e2e/progs/door_io.cpp, a door set up by hand on the FOSSIL back
end, once with the caller on a pty (standard input/output) and once on a
socket (an inherited descriptor). The sysop's console is another pty,
rendered with pyte.
"""
import os
import socket
import subprocess
import sys
import unittest

import harness

PROGRAM = harness.program("door_io")
TIMEOUT = 20


class CallerEnd(harness.WatchedCallerEnd):
    """Reads what the door sends to the caller, through any descriptor."""

    def __init__(self, fd, console):
        super().__init__(fd, console, step=0.1, settle=None, timeout=TIMEOUT)


def start(env_extra, **popen):
    env = dict(os.environ)
    env.update(env_extra)
    return subprocess.Popen([PROGRAM], env=env, start_new_session=True, **popen)


def finish(process, console, timeout=TIMEOUT):
    return harness.wait_end(process, [console], timeout, step=0.05, settle=0.2, kill=True)


class CarrierTest(unittest.TestCase):
    def setUp(self):
        # The sysop's terminal: a pty whose screen is rendered as it is drawn.
        self.console = harness.Terminal.on_pty(raw=True, step=0.1, timeout=TIMEOUT, name="console")
        self.process = None

    def tearDown(self):
        harness.stop(self.process)
        self.console.close()

    def start_on_socket(self):
        """The door with its caller on an inherited socket; returns the
        caller's end."""
        door_end, caller_end = socket.socketpair()
        with door_end:
            self.process = start(
                {"REELGATE_FOSSIL": "fd:%d" % door_end.fileno(), "REELGATE_CONSOLE": self.console.path},
                pass_fds=[door_end.fileno()],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
            )
        return caller_end

    def greet_and_type(self, caller):
        caller.read_until(b"Door ready\r\n")
        self.console.wait_for("Door ready")
        # The status line sits on the console's bottom row only.
        self.console.wait_for("TEST CALLER")
        self.assertIn("Door IO - Node 1", self.console.screen.display[24])
        caller.send(b"\x1b[A")
        caller.read_until(b"key 5\r\n")
        caller.send(b"x")
        caller.read_until(b"key 120\r\n")
        self.assertNotIn(b"TEST CALLER", caller.received)

    def check_carrier_message(self):
        self.console.wait_for("Carrier Dropped, returning to BBS.")
        rows = self.console.screen.display
        at = next(i for i, row in enumerate(rows) if "Carrier Dropped" in row)
        self.assertEqual(rows[at - 1].strip(), "", "an empty line comes before the message")

    def test_caller_on_a_socket_goes_away(self):
        caller_end = self.start_on_socket()
        try:
            caller = CallerEnd(caller_end.fileno(), self.console)
            self.greet_and_type(caller)
            # The caller hangs up its sending side but keeps listening: the
            # door must not send it anything more.
            caller_end.shutdown(socket.SHUT_WR)
            rest = caller.read_to_end()
            self.assertEqual(finish(self.process, self.console), 0)
            self.assertEqual(rest, b"")
            self.check_carrier_message()
        finally:
            caller_end.close()

    def test_caller_on_a_pty_hangs_up(self):
        master, slave = harness.open_pty(raw=True)
        try:
            self.process = start(
                {"REELGATE_FOSSIL": "stdio", "REELGATE_CONSOLE": self.console.path},
                stdin=slave,
                stdout=slave,
            )
            os.close(slave)
            slave = None
            caller = CallerEnd(master, self.console)
            self.greet_and_type(caller)
            os.close(master)
            master = None
            self.assertEqual(finish(self.process, self.console), 0)
            self.check_carrier_message()
        finally:
            for fd in (master, slave):
                if fd is not None:
                    os.close(fd)

    def test_the_door_goes_on_while_the_carrier_holds(self):
        caller_end = self.start_on_socket()
        try:
            caller = CallerEnd(caller_end.fileno(), self.console)
            caller.read_until(b"Door ready\r\n")
            # Idle for a while: no carrier message, and the door still answers.
            self.console.pump(1.5)
            self.assertNotIn("Carrier Dropped", self.console.text())
            caller.send(b"q")
            caller.read_until(b"key 113\r\n")
            self.assertEqual(finish(self.process, self.console), 1)
        finally:
            caller_end.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
