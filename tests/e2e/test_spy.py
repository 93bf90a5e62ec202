"""Watching a node with reelgate-spy: a remote caller on a pty, spies on
other ptys rendered with pyte, keys from a spy reaching the visit as the
sysop's, detaching and attaching mid-visit, the door's end reported, every
spy's terminal put back; the spy socket refused to other users, a stale one
replaced, a live one never shared.

The node is the one of test_visit.py."""
import os
import pwd
import signal
import socket
import stat
import subprocess
import tempfile
import termios
import unittest

import harness
from test_visit import Node, Screen, start_door

SPY = harness.built("tools", "spy", "reelgate-spy")
TIMEOUT = 30
WELCOME = 'Hit "Q" to quit now or ENTER to continue.'


class SpyTerminal(harness.Terminal):
    """A sysop's terminal on a pty running reelgate-spy; UTF-8, 80 x 25."""

    def __init__(self, **options):
        master, slave = harness.open_pty(rows=25)
        super().__init__(master, slave, step=0.05, timeout=TIMEOUT, name="spy", **options)
        self.settings = termios.tcgetattr(slave)
        self.process = None

    def start(self, cwd, *args, user=None):
        def child():
            harness.controlling_terminal()
            if user is not None:
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
        self.process = subprocess.Popen([SPY] + list(args), cwd=cwd, stdin=self.slave, stdout=self.slave,
                                        stderr=self.slave, start_new_session=True, preexec_fn=child)

    def finish(self):
        """The spy's exit code once it has ended by itself."""
        return harness.wait_end(self.process, [self], TIMEOUT, step=0.05, settle=0.2,
                                failure=lambda: "the spy did not end:\n" + self.text())

    def assert_restored(self, test):
        test.assertEqual(termios.tcgetattr(self.slave), self.settings, "the spy left its terminal changed")
        test.assertFalse(self.screen.cursor.hidden, "the spy left the cursor hidden")
        test.assertIn(b"\x1b[?1049l", self.raw[-200:], "the spy never left its screen")

    def close(self):
        harness.stop(self.process)
        super().close()


def cell_key(cell):
    """A cell as the node's console holds it: glyph, colour and background
    (a blank has no colour to see)."""
    fg = "white" if cell.fg == "default" else cell.fg
    if cell.data == " ":
        fg = None
    bg = "black" if cell.bg == "default" else cell.bg
    return cell.data, fg, bg


class SpyOnRemoteVisit(unittest.TestCase):
    def setUp(self):
        self.node = Node()
        self.line_master, line_slave = harness.open_pty(raw=True)
        self.caller = Screen(self.line_master, caller=True)
        self.spies = []
        self.door = None
        self.line_slave = line_slave
        # The node's own console beside the spies, as a sysop watching there.
        console_master, self.console_slave = harness.open_pty(rows=25, raw=True)
        self.console = Screen(console_master, caller=False)
        self.caller.name, self.console.name = "caller", "console"

    def start(self, **settings):
        env = self.node.env(REELGATE_FOSSIL="stdio", REELGATE_CONSOLE=os.ttyname(self.console_slave), **settings)
        self.door = subprocess.Popen([harness.built("app", "reelgate")], cwd=self.node.dir, env=env,
                                     stdin=self.line_slave, stdout=self.line_slave, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.caller.wait_for(WELCOME, others=[self.console])

    def tearDown(self):
        for spy in self.spies:
            spy.close()
        harness.stop(self.door)
        harness.close_fds(self.line_master, self.line_slave, self.console.master, self.console_slave)
        self.node.close()

    def spy(self, *args, user=None):
        spy = SpyTerminal()
        self.spies.append(spy)
        spy.start(self.node.dir, *args, user=user)
        return spy

    def socket_path(self):
        return os.path.join(self.node.dir, "reelgate.spy")

    def assert_same_screen(self, spy, rows=24):
        """The spy shows the node's console cell by cell (the status line
        too once the banner is gone), and the caller's screen below the
        title rows (the title's column 0 is ignored by the console and taken
        as 1 by the caller's terminal); the cursor is where the caller's is."""
        def differences(other, first_row, last_row):
            out = []
            for y in range(first_row - 1, last_row):
                for x in range(80):
                    a = cell_key(other.screen.buffer[y][x])
                    b = cell_key(spy.screen.buffer[y][x])
                    if a != b:
                        out.append((x + 1, y + 1, a, b))
            return out
        for other, first_row, last_row in ((self.console, 1, rows), (self.caller, 3, 24)):
            harness.until(lambda: not differences(other, first_row, last_row),
                          lambda: (spy.pump(0.05), self.caller.pump(0), self.console.pump(0)), 5,
                          lambda: "spy and %s differ: %r\n%s\n%s" % (other.name, differences(other, first_row, last_row)[:5],
                                                                     spy.text(), other.text()))
        self.assertEqual((spy.screen.cursor.x, spy.screen.cursor.y),
                         (self.caller.screen.cursor.x, self.caller.screen.cursor.y))

    def test_watch_join_detach_and_the_door_end(self):
        self.start()
        self.assertEqual(stat.S_IMODE(os.lstat(self.socket_path()).st_mode), 0o600)
        first = self.spy()
        first.wait_for("Ctrl-] detaches")
        self.assertIn(WELCOME, first.text())
        self.assert_same_screen(first)

        # Alt-C from the spy: a chat on the caller's screen; the spy types.
        first.send("\x1bc")
        self.caller.wait_for("Chat mode enabled. ESC exits.", others=[first, self.console])
        first.send("Hello from the sysop")
        self.caller.wait_for("Hello from the sysop", others=[first, self.console])
        first.wait_for("Hello from the sysop")
        self.caller.send("hi")
        first.wait_for("Hello from the sysophi", others=[self.caller, self.console])
        self.console.send("+")  # the node's own keyboard counts as well
        first.wait_for("Hello from the sysophi+", others=[self.caller, self.console])
        first.send("\x1b")
        first.pump(0.3)

        # Detach: the spy leaves, its terminal as it was; the visit goes on.
        first.send("\x1d")
        self.assertEqual(first.finish(), 0)
        first.assert_restored(self)
        self.assertIn("detached", first.text())
        self.assertIsNone(self.door.poll())
        self.caller.send("\r")
        self.caller.wait_for("Enter the FILENAME complete")
        self.caller.send("read")
        self.caller.wait_for("READ")

        # A second spy, mid-visit: the current screen at once.
        second = self.spy()
        second.wait_for("Enter the FILENAME complete")
        self.assert_same_screen(second)
        second.wait_for("JANE CALLER", timeout=10, others=[self.console])  # the banner's time is up
        self.assert_same_screen(second, rows=25)

        # The caller hangs up: the spy says how the door ended, and exits.
        os.close(self.line_master)
        self.line_master = -1
        self.assertEqual(second.finish(), 0)
        second.assert_restored(self)
        self.assertIn("the door ended with exit code 0", second.text())
        self.assertEqual(harness.wait_end(self.door, [], TIMEOUT), 0)
        self.assertFalse(os.path.lexists(self.socket_path()), "the socket outlived the door")

    def test_spy_ended_by_signals_puts_its_terminal_back(self):
        self.start()
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            spy = self.spy()
            spy.wait_for("Ctrl-] detaches")
            spy.process.send_signal(sig)
            self.assertNotEqual(spy.finish(), 0)
            spy.assert_restored(self)
        self.caller.send("q")
        self.assertEqual(harness.wait_end(self.door, [self.caller], TIMEOUT), 1)

    def test_door_ended_by_a_signal(self):
        self.start()
        spy = self.spy()
        spy.wait_for("Ctrl-] detaches")
        # A BBS ends a door with SIGTERM after the caller hung up: the spy
        # hears of a lost carrier, as the sysop log does.
        self.door.send_signal(signal.SIGTERM)
        self.assertEqual(spy.finish(), 0)
        spy.assert_restored(self)
        self.assertIn("the door ended with exit code 0", spy.text())
        self.assertIn("Carrier lost", spy.text())
        harness.wait_end(self.door, [self.caller, self.console], TIMEOUT)
        self.assertFalse(os.path.lexists(self.socket_path()))

    def test_door_killed_outright(self):
        self.start()
        spy = self.spy()
        spy.wait_for("Ctrl-] detaches")
        self.door.kill()
        self.assertEqual(spy.finish(), 1)
        spy.assert_restored(self)
        self.assertIn("the door closed the connection without a word", spy.text())

    def test_other_user_is_refused(self):
        self.start()
        nobody = pwd.getpwnam("nobody")
        os.chmod(self.node.dir, 0o755)
        spy = self.spy(user=nobody)
        self.assertEqual(spy.finish(), 1)
        self.assertIn("Permission denied", spy.text())
        # With the socket's mode opened wide, the door's own check refuses.
        os.chmod(self.socket_path(), 0o666)
        spy = self.spy(user=nobody)
        self.assertEqual(spy.finish(), 1)
        self.assertIn("only the door's own user may watch it", spy.text())
        self.assertEqual(spy.raw.count(b"\x1b[?1049h"), 0, "a refused spy took the terminal")
        self.assertIn(WELCOME, self.caller.text())

    def test_stale_socket_replaced_and_a_live_one_never_shared(self):
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stale.bind(self.socket_path())
        stale.close()  # a door that died: its socket file stays behind
        self.start()
        spy = self.spy()
        spy.wait_for(WELCOME)

        # A second door on the same node directory runs without a spy.
        line2_master, line2_slave = harness.open_pty(raw=True)
        try:
            caller2 = Screen(line2_master, caller=True)
            env = self.node.env(REELGATE_FOSSIL="stdio", REELGATE_LOG="second.log")
            other = subprocess.Popen([harness.built("app", "reelgate")], cwd=self.node.dir, env=env,
                                     stdin=line2_slave, stdout=line2_slave, stderr=subprocess.PIPE,
                                     start_new_session=True)
            caller2.wait_for(WELCOME)
            caller2.send("q")
            self.assertEqual(harness.wait_end(other, [caller2], TIMEOUT), 1)
            said = other.stderr.read().decode() + self.node_log("second.log")
            other.stderr.close()
            self.assertIn("running without a spy", said)
        finally:
            harness.close_fds(line2_master, line2_slave)
        # The first door's socket is still there and still its own.
        self.assertTrue(stat.S_ISSOCK(os.lstat(self.socket_path()).st_mode))
        spy.send("\x1bc")
        self.caller.wait_for("Chat mode enabled", others=[spy, self.console])
        spy.send("\x1d")
        self.assertEqual(spy.finish(), 0)

    def node_log(self, name):
        return self.node.read(name).decode("cp437") if self.node.exists(name) else ""

    def test_two_doors_started_at_once_on_one_path(self):
        """Exactly one listens; the other says so in its sysop log and runs
        on without a spy. The spy reaches the one that listens."""
        for round in range(3):
            with self.subTest(round=round):
                ptys = [harness.open_pty(raw=True) for _ in range(2)]
                doors = []
                try:
                    callers = [Screen(master, caller=True) for master, _ in ptys]
                    for n, (master, slave) in enumerate(ptys):
                        env = self.node.env(REELGATE_FOSSIL="stdio", REELGATE_LOG="door%d.log" % n)
                        doors.append(subprocess.Popen([harness.built("app", "reelgate")], cwd=self.node.dir,
                                                      env=env, stdin=slave, stdout=slave,
                                                      stderr=subprocess.DEVNULL, start_new_session=True))
                    for caller in callers:
                        caller.wait_for(WELCOME)
                    said = [self.node_log("door%d.log" % n) for n in range(2)]
                    refused = [n for n in range(2) if "No spy socket at reelgate.spy: another door holds it" in said[n]]
                    self.assertEqual(len(refused), 1, said)
                    listening = 1 - refused[0]
                    self.assertNotIn("spy", said[listening])
                    spy = self.spy()
                    spy.wait_for(WELCOME)
                    spy.send("\x1d")
                    self.assertEqual(spy.finish(), 0)
                    for caller in callers:
                        caller.send("q")
                    for door, caller in zip(doors, callers):
                        self.assertEqual(harness.wait_end(door, [caller], TIMEOUT), 1)
                    self.assertFalse(os.path.lexists(self.socket_path()))
                    self.assertFalse(os.path.lexists(self.socket_path() + ".lock"))
                finally:
                    for door in doors:
                        harness.stop(door)
                    for master, slave in ptys:
                        harness.close_fds(master, slave)
                    for n in range(2):
                        if self.node.exists("door%d.log" % n):
                            os.remove(os.path.join(self.node.dir, "door%d.log" % n))

    def test_spy_off(self):
        self.start(REELGATE_SPY="none")
        self.assertFalse(os.path.lexists(self.socket_path()))
        spy = self.spy()
        self.assertEqual(spy.finish(), 1)
        self.assertIn("cannot reach the door", spy.text())


class SpyTrustsOnlyItsOwnUser(unittest.TestCase):
    """A socket served by another user gets nothing typed: reelgate-spy
    looks at who listens before it sends a key or takes the terminal."""

    def test_a_socket_served_by_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to serve a socket as another user")
        nobody = pwd.getpwnam("nobody")
        with tempfile.TemporaryDirectory(prefix="reelgate-spy-") as tmp:
            os.chmod(tmp, 0o1777)
            path = os.path.join(tmp, "reelgate.spy")
            # The impostor: listens as nobody, reports what it was sent.
            server_code = ("import os, socket, sys\n"
                           "os.umask(0)\n"
                           "s = socket.socket(socket.AF_UNIX)\n"
                           "s.bind(sys.argv[1]); s.listen(1)\n"
                           "print('listening', flush=True)\n"
                           "s.settimeout(%d)\n"
                           "c, _ = s.accept(); c.settimeout(%d)\n"
                           "got = b''\n"
                           "while True:\n"
                           "    chunk = c.recv(4096)\n"
                           "    if not chunk: break\n"
                           "    got += chunk\n"
                           "print(repr(got), flush=True)\n" % (TIMEOUT, TIMEOUT))

            def as_nobody():
                os.setgid(nobody.pw_gid)
                os.setuid(nobody.pw_uid)
            server = subprocess.Popen(["python3", "-c", server_code, path], stdout=subprocess.PIPE,
                                      preexec_fn=as_nobody, text=True)
            spy = SpyTerminal()
            try:
                self.assertEqual(server.stdout.readline().strip(), "listening")
                spy.start(tmp, path)
                self.assertEqual(spy.finish(), 1)
                said = spy.text().replace("\n", "")  # the message wraps at the terminal's width
                self.assertIn("is served by user nobody (uid %d), not by you or root" % nobody.pw_uid, said)
                self.assertEqual(spy.raw.count(b"\x1b[?1049h"), 0, "a refused door got the terminal")
                self.assertEqual(server.stdout.readline().strip(), "b''", "the impostor was sent something")
                self.assertEqual(server.wait(timeout=TIMEOUT), 0)
            finally:
                spy.close()
                harness.stop(server)
                if server.stdout:
                    server.stdout.close()


class SpyCommandLine(unittest.TestCase):
    def test_wrong_arguments_and_no_terminal(self):
        for args, code, text in [(["-x"], 2, "Usage: reelgate-spy [PATH]"), (["a", "b"], 2, "Usage:"),
                                 (["reelgate.spy"], 2, "standard input and output must be a terminal")]:
            run = subprocess.run([SPY] + args, capture_output=True, text=True, timeout=TIMEOUT,
                                 stdin=subprocess.DEVNULL)
            self.assertEqual(run.returncode, code, args)
            self.assertIn(text, run.stdout + run.stderr, args)


if __name__ == "__main__":
    unittest.main()
