"""The sysop's terminal on a real pty: raw mode while the program runs, and
exactly the settings from before (cursor visible, attributes reset) after
every way out: SIGTERM, SIGINT, SIGHUP, a file error, a crash, std::exit.
Also what the terminal shows (CP437 glyphs, colours, the 50-row mode), the
keys it sends, and that a non-terminal is no console at all.

Runs tests/e2e/progs/rawmode.cpp.
"""
import fcntl
import os
import pty
import re
import signal
import socket
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

import pyte

import harness

PROGRAM = os.environ.get("REELGATE_RAWMODE", os.path.abspath(harness.program("rawmode")))
TIMEOUT = 20
WORKDIR = tempfile.mkdtemp(prefix="reelgate_rawmode_")


def tearDownModule():
    shutil.rmtree(WORKDIR, ignore_errors=True)


class Run:
    """The program on a pty that is its controlling terminal."""

    def __init__(self, mode, env=None, resizing=False):
        self.master, self.slave = harness.open_pty(rows=25, columns=80)
        self.resizing = resizing  # a terminal that does what a resize request asks
        self.before = termios.tcgetattr(self.slave)
        self.output = b""
        # The sysop's own terminal, named as the console: the program asks
        # for no local logon that would make it one by default.
        settings = dict({"REELGATE_CONSOLE": "stdio"}, **(env or {}))
        environment = harness.env_without(("REELGATE_CONSOLE", "REELGATE_FOSSIL"), **settings)
        self.workdir = WORKDIR
        self.proc = subprocess.Popen([PROGRAM, mode], stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                     start_new_session=True, preexec_fn=harness.controlling_terminal,
                                     env=environment, cwd=self.workdir)

    def pump(self, seconds):
        harness.drain(self.master, seconds, self._take)

    def _take(self, data):
        self.output += data
        if self.resizing:
            for request in re.findall(rb"\x1b\[8;(\d+);(\d+)t", data):
                rows, columns = int(request[0]), int(request[1])
                fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def wait_for(self, text, rows=25):
        def shown():
            return "\n".join(self.screen(rows).display)
        harness.until(lambda: text in shown(), lambda: self.pump(0.05), TIMEOUT,
                      lambda: "never saw %r on\n%s" % (text, shown()))

    def finish(self):
        harness.wait_end(self.proc, [self], TIMEOUT, step=0.05, settle=0.1, kill=True,
                         failure="program did not end")
        after = termios.tcgetattr(self.slave)
        os.close(self.master)
        os.close(self.slave)
        return after

    def screen(self, rows=25):
        screen = pyte.Screen(80, rows)
        pyte.ByteStream(screen).feed(self.output)
        return screen

    def kill(self):
        harness.stop(self.proc)


class Restored(unittest.TestCase):
    def check_restored(self, run, after):
        self.assertEqual(after, run.before, "terminal settings differ after the program ended")
        screen = run.screen()
        self.assertFalse(screen.cursor.hidden, "cursor left hidden")
        last_sgr = run.output.rfind(b"\x1b[0m")
        self.assertGreater(last_sgr, run.output.rfind(b"\x1b[0;"), "attributes not reset at the end")
        self.assertTrue(run.output.endswith(b"\x1b[?1049l") or b"\x1b[?1049l" in run.output[-200:])

    def raw_while_running(self, run):
        now = termios.tcgetattr(run.slave)
        self.assertEqual(now[3] & termios.ICANON, 0)
        self.assertEqual(now[3] & termios.ECHO, 0)

    def test_signals_end_the_program_with_the_terminal_put_back(self):
        for sig, code in ((signal.SIGTERM, 255), (signal.SIGINT, 255), (signal.SIGHUP, 0)):
            with self.subTest(signal=sig):
                run = Run("keys")
                try:
                    run.wait_for("READY")
                    run.pump(0.2)  # well into its idle wait
                    self.raw_while_running(run)
                    run.proc.send_signal(sig)
                    after = run.finish()
                finally:
                    run.kill()
                self.assertEqual(run.proc.returncode, code)
                self.check_restored(run, after)
                self.assertIn("BYE", "\n".join(run.screen().display), "exit procedure did not run")

    def test_missing_file_is_runtime_error_2(self):
        run = Run("missing")
        try:
            after = run.finish()
        finally:
            run.kill()
        self.assertEqual(run.proc.returncode, 2)
        self.assertIn(b"Runtime error 2", run.output)
        self.check_restored(run, after)

    def test_crash_and_exit_put_the_terminal_back(self):
        for mode, code in (("crash", -signal.SIGABRT), ("exit", 3)):
            with self.subTest(mode=mode):
                run = Run(mode)
                try:
                    run.wait_for("READY")
                    after = run.finish()
                finally:
                    run.kill()
                self.assertEqual(run.proc.returncode, code)
                self.check_restored(run, after)
                # exit() runs the exit procedures as Halt does; a crash can't.
                self.assertEqual("BYE" in "\n".join(run.screen().display), mode == "exit")

    def test_sysop_shell_gets_the_terminal_in_its_normal_mode(self):
        workdir = WORKDIR
        shell = os.path.join(workdir, "fake_shell")
        report = os.path.join(workdir, "shell_saw")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nstty -g > %s\necho SHELL HERE\nexit 4\n" % report)
        os.chmod(shell, 0o755)
        run = Run("shell", {"SHELL": shell})
        try:
            run.wait_for("READY")
            os.write(run.master, b" ")
            run.wait_for("BACK 4")
            self.raw_while_running(run)
            self.assertIn("READY", "\n".join(run.screen().display))  # the door's screen drawn again
            os.write(run.master, b"q")
            after = run.finish()
        finally:
            run.kill()
        with open(report) as f:
            seen = f.read().strip()
        self.assertIn(b"SHELL HERE", run.output)  # the shell wrote on the sysop's terminal
        self.assertTrue(seen, "the shell did not run")
        self.check_restored(run, after)
        self.assertEqual(seen, self.stty_of(run.before))

    @staticmethod
    def stty_of(settings):
        master, slave = pty.openpty()
        try:
            termios.tcsetattr(slave, termios.TCSANOW, settings)
            return subprocess.run(["stty", "-g"], stdin=slave, capture_output=True, text=True).stdout.strip()
        finally:
            os.close(master)
            os.close(slave)

    def test_keys_arrive_as_pc_keys(self):
        run = Run("keys")
        try:
            run.wait_for("READY")
            for sent, shown in ((b"\x1b[A", "KEY 00 48"), (b"\x1bOP", "KEY 00 3B"), (b"\x1b[6~", "KEY 00 51"),
                                (b"\x1bx", "KEY 00 2D"), (b"\x7f", "KEY 08 00"), (b"\x1b", "KEY 1B 00"),
                                (b"\x1b[99~", "KEY 7E 00"), (b"q", "KEY 71 00")):
                os.write(run.master, sent)
                run.wait_for(shown)
                run.pump(0.1)
            after = run.finish()
        finally:
            run.kill()
        self.assertEqual(run.proc.returncode, 0)
        self.check_restored(run, after)
        # The unknown sequence came through byte by byte.
        text = "\n".join(run.screen().display)
        for shown in ("KEY 1B 00", "KEY 5B 00", "KEY 39 00", "KEY 7E 00"):
            self.assertIn(shown, text)

    def test_screen_shows_cp437_glyphs_and_colours(self):
        run = Run("glyphs")
        try:
            run.wait_for("READY")
            screen = run.screen()
            os.write(run.master, b"q")
            run.finish()
        finally:
            run.kill()
        expected = bytes(range(256)).decode("cp437")
        glyphs_01_1f = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
                       "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
        expected = " " + glyphs_01_1f + expected[32:127] + "\u2302" + expected[128:]
        for i in range(256):
            cell = screen.buffer[i // 32][(i % 32) * 2]
            self.assertEqual(cell.data, expected[i], "glyph of byte %d" % i)
        # PC colour order differs from ANSI order (pyte doesn't tell bright ones apart).
        for byte, colour in ((1, "blue"), (3, "cyan"), (4, "red"), (6, "brown"), (9, "blue"), (12, "red")):
            self.assertEqual(screen.buffer[0][byte * 2].fg, colour, "attribute %02Xh" % byte)
        self.assertEqual(screen.buffer[0][0].bg, "blue")        # 17h
        self.assertEqual(screen.buffer[0][0].fg, "white")
        self.assertIn(b"\x1b[0;5;93;40mBLINK", run.output)  # 8Eh: blinking yellow

    def test_tall_mode_asks_for_50_rows_and_gives_the_size_back(self):
        run = Run("tall", resizing=True)
        try:
            run.wait_for("READY", rows=50)
            os.write(run.master, b"q")
            after = run.finish()
        finally:
            run.kill()
        self.assertIn(b"\x1b[8;50;80t", run.output)
        self.assertIn(b"\x1b[8;25;80t", run.output[run.output.rfind(b"\x1b[8;50;80t"):])
        self.assertEqual(run.screen(50).display[49][:5], "ROW50")
        self.check_restored(run, after)


class NoConsole(unittest.TestCase):
    def run_without_terminal(self, mode, stdin, env=None, close_stdin=False):
        environment = dict(os.environ)
        environment.pop("REELGATE_CONSOLE", None)
        environment.update(env or {})
        preexec = (lambda: os.close(0)) if close_stdin else None
        return subprocess.Popen([PROGRAM, mode], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=environment, preexec_fn=preexec)

    def test_runtime_error_without_a_console_goes_to_standard_error(self):
        with open(os.devnull) as null:
            proc = self.run_without_terminal("missing", null)
            out, err = proc.communicate(timeout=TIMEOUT)
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(out, b"")
        self.assertIn(b"Runtime error 2", err)

    def test_runtime_error_is_not_sent_down_the_callers_line(self):
        # With the caller on standard input/output, standard error on the same
        # socket is the caller's too: the report stays off it.
        ours, theirs = socket.socketpair()
        with ours, theirs:
            environment = dict(os.environ, REELGATE_FOSSIL="stdio")
            environment.pop("REELGATE_CONSOLE", None)
            proc = subprocess.Popen([PROGRAM, "missing"], stdin=theirs, stdout=theirs, stderr=theirs,
                                    env=environment, cwd=WORKDIR)
            self.assertEqual(proc.wait(timeout=TIMEOUT), 2)
            theirs.close()
            ours.settimeout(TIMEOUT)
            received = b""
            while True:
                data = ours.recv(4096)
                if not data:
                    break
                received += data
        self.assertNotIn(b"Runtime error", received)

    def test_a_console_that_is_not_a_terminal_is_no_console(self):
        cases = (("stdin on /dev/null", {}, False), ("stdin closed", {}, True),
                 ("REELGATE_CONSOLE=/dev/null", {"REELGATE_CONSOLE": "/dev/null"}, False))
        for name, env, close_stdin in cases:
            with self.subTest(name):
                with open(os.devnull) as null:
                    proc = self.run_without_terminal("keys", null, env, close_stdin)
                    time.sleep(0.5)
                    self.assertIsNone(proc.poll(), "the program should still wait for a key")
                    proc.send_signal(signal.SIGTERM)
                    out, err = proc.communicate(timeout=TIMEOUT)
                self.assertEqual(proc.returncode, 255)
                self.assertEqual(out, b"", "something was drawn without a console")


if __name__ == "__main__":
    unittest.main()
