"""The door's key wait on a real line: the caller's keys arrive translated,
and when the caller's end goes away the door says so on the sysop's console
only and ends with exit code 0.

Runs tests/e2e/progs/door_io.cpp, a door set up by hand on the FOSSIL back
end, once with the caller on a pty (standard input/output) and once on a
socket (an inherited descriptor). The sysop's console is another pty,
rendered with pyte.
"""
import os
import pty
import select
import socket
import subprocess
import sys
import time
import tty
import unittest

import pyte

BUILD = os.environ.get("REELGATE_BUILD", "build")
PROGRAM = os.path.join(BUILD, "tests", "e2e", "e2e_door_io")
TIMEOUT = 20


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
            left = max(0.0, end - time.monotonic())
            ready, _, _ = select.select([self.master], [], [], left)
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
            self.pump(0.1)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class CallerEnd:
    """Reads what the door sends to the caller, through any descriptor."""

    def __init__(self, fd):
        self.fd = fd
        self.received = b""

    def read_until(self, wanted, console, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while wanted not in self.received:
            if time.monotonic() > end:
                raise AssertionError("caller never got %r, got %r" % (wanted, self.received))
            console.pump(0)
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                data = os.read(self.fd, 4096)
                if not data:
                    raise AssertionError("line closed before %r, got %r" % (wanted, self.received))
                self.received += data

    def read_to_end(self, console, timeout=TIMEOUT):
        """Everything until the door closes its end."""
        rest = b""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            console.pump(0)
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    return rest
                if not data:
                    return rest
                rest += data
        raise AssertionError("the door kept the line open; got %r" % rest)

    def send(self, data):
        os.write(self.fd, data)


def start(env_extra, **popen):
    env = dict(os.environ)
    env.update(env_extra)
    return subprocess.Popen([PROGRAM], env=env, start_new_session=True, **popen)


def finish(process, console, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while process.poll() is None:
        if time.monotonic() > end:
            process.kill()
            process.wait()
            raise AssertionError("the door did not end")
        console.pump(0.05)
    console.pump(0.2)
    return process.returncode


class CarrierTest(unittest.TestCase):
    def setUp(self):
        self.console = Console()
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.console.close()

    def greet_and_type(self, caller):
        caller.read_until(b"Door ready\r\n", self.console)
        self.console.wait_for("Door ready")
        # The status line sits on the console's bottom row only.
        self.console.wait_for("TEST CALLER")
        self.assertIn("Door IO - Node 1", self.console.screen.display[24])
        caller.send(b"\x1b[A")
        caller.read_until(b"key 5\r\n", self.console)
        caller.send(b"x")
        caller.read_until(b"key 120\r\n", self.console)
        self.assertNotIn(b"TEST CALLER", caller.received)

    def check_carrier_message(self):
        self.console.wait_for("Carrier Dropped, returning to BBS.")
        rows = self.console.screen.display
        at = next(i for i, row in enumerate(rows) if "Carrier Dropped" in row)
        self.assertEqual(rows[at - 1].strip(), "", "an empty line comes before the message")

    def test_caller_on_a_socket_goes_away(self):
        door_end, caller_end = socket.socketpair()
        try:
            self.process = start(
                {"REELGATE_FOSSIL": "fd:%d" % door_end.fileno(), "REELGATE_CONSOLE": self.console.path},
                pass_fds=[door_end.fileno()],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
            )
            door_end.close()
            caller = CallerEnd(caller_end.fileno())
            self.greet_and_type(caller)
            # The caller hangs up its sending side but keeps listening: the
            # door must not send it anything more.
            caller_end.shutdown(socket.SHUT_WR)
            rest = caller.read_to_end(self.console)
            self.assertEqual(finish(self.process, self.console), 0)
            self.assertEqual(rest, b"")
            self.check_carrier_message()
        finally:
            caller_end.close()

    def test_caller_on_a_pty_hangs_up(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        try:
            self.process = start(
                {"REELGATE_FOSSIL": "stdio", "REELGATE_CONSOLE": self.console.path},
                stdin=slave,
                stdout=slave,
            )
            os.close(slave)
            slave = None
            caller = CallerEnd(master)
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
        door_end, caller_end = socket.socketpair()
        try:
            self.process = start(
                {"REELGATE_FOSSIL": "fd:%d" % door_end.fileno(), "REELGATE_CONSOLE": self.console.path},
                pass_fds=[door_end.fileno()],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
            )
            door_end.close()
            caller = CallerEnd(caller_end.fileno())
            caller.read_until(b"Door ready\r\n", self.console)
            # Idle for a while: no carrier message, and the door still answers.
            self.console.pump(1.5)
            self.assertNotIn("Carrier Dropped", self.console.text())
            caller.send(b"q")
            caller.read_until(b"key 113\r\n", self.console)
            self.assertEqual(finish(self.process, self.console), 1)
        finally:
            caller_end.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
