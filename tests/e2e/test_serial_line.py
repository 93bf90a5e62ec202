"""The serial line end to end: a door reduced to an echo of its line
(tests/e2e/progs/serial_echo.cpp) runs on the real machine with each back
end (the FOSSIL driver and the built-in UART driver) over each way a Linux
BBS hands a caller to a door: an inherited socket (fd:N), standard
input/output on a pty, and a device opened by path (a pty standing in for
a serial port).
"""
import fcntl
import os
import random
import re
import signal
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ECHO = harness.program("serial_echo")


class DeviceLine(harness.PtyLine):
    """A pty opened by the door through its path, as a serial device."""

    def __init__(self):
        super().__init__()
        self.setting = self.path
        self.door_fd = self.slave  # passed only so the door can watch it as an oracle

    def popen_kwargs(self):
        return {"pass_fds": (self.slave,), "stdin": harness.subprocess.DEVNULL,
                "stdout": harness.subprocess.DEVNULL, "start_new_session": True}


LINES = {"socket": harness.SocketLine, "pty": harness.PtyLine, "device": DeviceLine}


def settings_for(backend, line):
    if backend == "fossil":
        return {"REELGATE_FOSSIL": line.setting}
    setting = "fd:0" if line.setting == "stdio" else line.setting
    return {"REELGATE_FOSSIL": "none", "REELGATE_COM1": setting}


def each_line():
    for backend in ("fossil", "internal"):
        for kind in LINES:
            yield backend, kind


class SerialLineTest(unittest.TestCase):
    def run_echo(self, backend, kind, *options, before=None):
        line = LINES[kind]()
        self.addCleanup(line.close)
        if before:
            before(line)
        args = [ECHO, backend, "--oracle", str(line.door_fd)] + [str(o) for o in options]
        process = harness.start(args, harness.door_env(**settings_for(backend, line)), line)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        line.caller.read_until(b"READY\r\n")
        return line, process

    def test_bytes_both_ways_in_order(self):
        rng = random.Random(7)
        payload = bytes(range(256)) + bytes(rng.randrange(256) for _ in range(3000))
        for backend, kind in each_line():
            with self.subTest(backend=backend, line=kind):
                line, process = self.run_echo(backend, kind, "--quit-after", len(payload))
                self.assertEqual(line.caller.exchange(payload, len(payload)), payload)
                code, err = harness.finish(process)
                self.assertEqual(code, 1, err)

    def test_a_caller_on_standard_input_output_never_gets_the_console(self):
        # With no REELGATE_CONSOLE named, the terminal on standard
        # input/output is the caller's, whichever back end serves it.
        payload = bytes(range(256))
        for backend in ("fossil", "internal"):
            with self.subTest(backend=backend):
                line = harness.PtyLine()
                self.addCleanup(line.close)
                env = harness.door_env(**settings_for(backend, line))
                del env["REELGATE_CONSOLE"]
                args = [ECHO, backend, "--oracle", str(line.door_fd), "--quit-after", str(len(payload))]
                process = harness.start(args, env, line)
                self.addCleanup(lambda: process.poll() is None and process.kill())
                self.assertEqual(line.caller.read_until(b"READY\r\n"), b"READY\r\n")
                self.assertEqual(line.caller.exchange(payload, len(payload)), payload)
                code, err = harness.finish(process)
                self.assertEqual(code, 1, err)
                line.caller.pump(0.2)
                self.assertNotIn(b"\x1b[", line.caller.received)

    def test_nothing_lost_when_the_caller_is_faster_than_the_door(self):
        # The caller sends everything at once, far faster than the door reads
        # a byte and echoes it. The UART takes bytes at the line's speed and
        # the host line keeps the rest.
        payload = bytes(random.Random(3).randrange(256) for _ in range(20000))
        for backend, kind in each_line():
            with self.subTest(backend=backend, line=kind):
                line, process = self.run_echo(backend, kind, "--baud", 57600, "--quit-after", len(payload))
                self.assertEqual(line.caller.exchange(payload, len(payload)), payload)
                self.assertEqual(harness.finish(process)[0], 1)

    def test_nothing_lost_while_the_door_is_busy(self):
        # The door reads nothing for a second while the caller keeps sending.
        # The FOSSIL driver's buffer is the host line itself; the UART at
        # 9600 bit/s receives less than its 2048-byte ring in that second.
        for backend, size, baud in (("fossil", 200000, 38400), ("internal", 5000, 9600)):
            payload = bytes(random.Random(5).randrange(256) for _ in range(size))
            for kind in LINES:
                with self.subTest(backend=backend, line=kind):
                    line, process = self.run_echo(backend, kind, "--baud", baud, "--pause", 1000,
                                                  "--quit-after", len(payload))
                    self.assertEqual(line.caller.exchange(payload, len(payload)), payload)
                    self.assertEqual(harness.finish(process)[0], 1)

    def test_carrier_reported_down_within_one_poll_of_a_hang_up(self):
        for backend, kind in each_line():
            with self.subTest(backend=backend, line=kind):
                line, process = self.run_echo(backend, kind)
                line.caller.send(b"H")
                self.assertEqual(line.caller.read_exactly(1), b"H")
                line.caller.pump(0.3)  # the door idles in its key wait
                line.hang_up()
                code, err = harness.finish(process)
                self.assertEqual(code, 3, err)
                found = re.search(r"carrier lost echoed=(\d+) stale=(\d+)", err)
                self.assertIsNotNone(found, err)
                self.assertEqual(found.group(1), "1")
                # After the caller's descriptor showed the hang-up, at most the
                # one carrier test already under way may still have said yes.
                self.assertLessEqual(int(found.group(2)), 1, err)

    def test_line_released_without_a_hang_up(self):
        for backend, kind in each_line():
            with self.subTest(backend=backend, line=kind):
                def prepare(line):
                    if kind != "socket":
                        attrs = line.settings()
                        attrs[2] |= termios.HUPCL
                        termios.tcsetattr(line.slave, termios.TCSANOW, attrs)
                        line.before = line.settings()
                    line.flags = fcntl.fcntl(line.door_fd if kind == "socket" else line.slave, fcntl.F_GETFL)

                line, process = self.run_echo(backend, kind, "--quit-after", 5, before=prepare)
                line.caller.send(b"12345")
                self.assertEqual(line.caller.read_exactly(5), b"12345")
                code, err = harness.finish(process)
                self.assertEqual(code, 1, err)

                door_side = line.door_fd if kind == "socket" else line.slave
                self.assertEqual(fcntl.fcntl(door_side, fcntl.F_GETFL), line.flags,
                                 "descriptor flags shared with the BBS are as they were")
                if kind == "pty":
                    self.assertEqual(line.settings(), line.before, "terminal settings put back")
                if kind == "device":
                    after = line.settings()
                    self.assertFalse(after[2] & termios.HUPCL, "a later close will not drop DTR")
                    after[2] |= termios.HUPCL
                    self.assertEqual(after[3], line.before[3], "the rest put back")
                # Still connected: bytes pass both ways between the BBS's ends
                # (a line's worth, for a pty back in its cooked mode).
                line.caller.send(b"still here\n")
                ready, _, _ = harness.select.select([door_side], [], [], harness.TIMEOUT)
                self.assertTrue(ready, "nothing reached the door's end")
                self.assertEqual(os.read(door_side, 100), b"still here\n")
                line.caller.received = b""
                os.write(door_side, b"ok")
                line.caller.read_until(b"ok")

    def test_caller_terminal_settings_put_back_on_every_way_out(self):
        # The door ends by itself, by SIGTERM, by the BBS's SIGHUP (the
        # caller hung up) and by a crash; each time the pty it set raw has
        # the BBS's settings again.
        ways = {"quit": (None, 1), "SIGTERM": (signal.SIGTERM, None), "SIGHUP": (signal.SIGHUP, 3),
                "abort": ("abort", -signal.SIGABRT)}
        for backend in ("fossil", "internal"):
            for way, (how, expected_code) in ways.items():
                with self.subTest(backend=backend, way=way):
                    def remember(line):
                        line.before = line.settings()
                    option = ["--abort-after", 1] if how == "abort" else ["--quit-after", 1 if how is None else 1000]
                    line, process = self.run_echo(backend, "pty", *option, before=remember)
                    self.assertNotEqual(line.settings(), line.before, "raw while the door runs")
                    if isinstance(how, int):
                        process.send_signal(how)
                    else:
                        line.caller.send(b"x")
                    code, err = harness.finish(process)
                    if expected_code is not None:
                        self.assertEqual(code, expected_code, err)
                    self.assertEqual(line.settings(), line.before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
