"""The door ended the ways BBS programs end doors, and fed broken files, as
a node would meet them. Rows run side by side in worker threads, each on a
scratch node of its own, so the whole table takes seconds, not minutes.

- Launch styles x moments: the door must take the carrier-loss way out
  (exit 0, no flag file) soon after the hang-up, leave whole call-log
  lines, leave no tape process behind, and put the caller's pty and the
  sysop's terminal back as they were.
- A tape program that never returns is ended by the caller's hang-up and
  by the end of the caller's time.
- Broken files end the start-up at once, with the reason in the sysop log.
- Ten nodes writing the same sysop log at once never tear a line."""
import concurrent.futures
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import harness
import test_visit

REELGATE = test_visit.REELGATE
TIMEOUT = 30  # a guard against a hang, never a measure of speed
ENDS_WITHIN = 3.0  # seconds from the hang-up to the door's end
LOG_LINE = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node [-\d]+: \S.*$")

# A tape program that takes its time, with a grandchild in its group.
SLOW_TAPE = b"""#!/bin/sh
echo $$ > tape.pid
sleep 30 &
echo $! > sleep.pid
wait
"""
# One that never returns and shrugs off SIGTERM (a stuck tape device).
HUNG_TAPE = b"""#!/bin/sh
trap '' TERM HUP
echo $$ > tape.pid
sleep 3600 &
echo $! > sleep.pid
while :; do wait; done
"""


def alive(pid):
    """Still running a second later: a signal is acted on at the process's
    own pace."""
    end = time.monotonic() + 1
    while running(pid) and time.monotonic() < end:
        time.sleep(0.01)
    return running(pid)


def running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for our purposes only once reaped; the tape program
    # is not our child, so a zombie here would be the door's fault.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


class Caller:
    """The caller's end of the line in one launch style."""

    def __init__(self, style):
        self.style = style
        self.pty_slave = -1
        self.keep = []  # descriptors the door gets
        if style in ("pty_term_close", "pty_staged", "pty_sighup"):
            self.fd, self.pty_slave = harness.open_pty(raw=True)
            self.setting = "stdio"
            self.popen = {"stdin": self.pty_slave, "stdout": self.pty_slave}
            self.before = termios.tcgetattr(self.pty_slave)
        elif style == "pipes_closed":
            door_in, self.fd = os.pipe()
            self.read_fd, door_out = os.pipe()
            self.setting = "stdio"
            self.popen = {"stdin": door_in, "stdout": door_out}
            self.keep = [door_in, door_out]
        else:  # socket_closed
            mine, theirs = socket.socketpair()
            self.sock, self.door_sock = mine, theirs
            self.fd = mine.fileno()
            self.setting = "fd:%d" % theirs.fileno()
            self.popen = {"pass_fds": (theirs.fileno(),), "stdin": subprocess.DEVNULL,
                          "stdout": subprocess.DEVNULL}
        self.received = b""

    def started(self):
        for fd in self.keep:
            os.close(fd)
        self.keep = []
        if self.style == "socket_closed":
            self.door_sock.close()

    def input_fd(self):
        return self.read_fd if self.style == "pipes_closed" else self.fd

    def send(self, data):
        os.write(self.fd, data)

    def wait_for(self, text, process):
        end = time.monotonic() + TIMEOUT
        while text not in self.received:
            if time.monotonic() > end or process.poll() is not None:
                raise AssertionError("never saw %r (exit %r); got %r" % (text, process.poll(), self.received[-300:]))
            self.pump(0.05)

    def pump(self, seconds):
        fd = self.input_fd()
        if fd < 0:
            time.sleep(seconds)
            return
        ready, _, _ = select.select([fd], [], [], seconds)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            self.received += data

    def hang_up(self, process):
        """The BBS's way of ending the visit; returns once the first step is
        done, and the later steps (if any) run while the test waits."""
        if self.style == "pty_term_close":
            process.send_signal(signal.SIGTERM)
            time.sleep(0.05)
            self.close_caller()
        elif self.style in ("pty_staged", "pty_sighup"):
            process.send_signal(signal.SIGHUP)
        else:
            self.close_caller()

    def later_steps(self, process, since):
        """The staged BBS: SIGTERM 5 seconds after the hang-up, SIGKILL 5
        seconds after that, if the door is still there."""
        if self.style != "pty_staged" or process.poll() is not None:
            return
        waited = time.monotonic() - since
        if 5 <= waited < 10 and not getattr(self, "termed", False):
            self.termed = True
            process.send_signal(signal.SIGTERM)
        elif waited >= 10 and not getattr(self, "killed", False):
            self.killed = True
            process.send_signal(signal.SIGKILL)

    def close_caller(self):
        if self.style == "pipes_closed":
            harness.close_fds(self.fd, self.read_fd)
            self.fd = self.read_fd = -1
        elif self.style == "socket_closed":
            self.sock.close()
            self.fd = -1
        else:
            harness.close_fds(self.fd)
            self.fd = -1

    def settings_after(self):
        """The pty's settings now; None when the caller's side was closed
        (a pty whose master is gone has none to read)."""
        if self.pty_slave < 0 or self.fd < 0:
            return None
        return termios.tcgetattr(self.pty_slave)

    def close(self):
        harness.close_fds(*self.keep)
        if self.style == "pipes_closed":
            harness.close_fds(self.fd, self.read_fd)
        elif self.style == "socket_closed":
            self.sock.close()
            self.door_sock.close()
        else:
            harness.close_fds(self.fd, self.pty_slave)


class Row:
    """One door on a scratch node, driven to a moment and then ended."""

    def __init__(self, style, tape=SLOW_TAPE, minutes=60, console=True, files=(), **settings):
        self.node = test_visit.Node()
        self.node.write("Tape", tape)
        os.chmod(os.path.join(self.node.dir, "Tape"), 0o755)
        for name, content in files:  # more programs of the node
            self.node.write(name, content)
            os.chmod(os.path.join(self.node.dir, name), 0o755)
        if minutes != 60:
            door_sys = self.node.read("DOOR.SYS").split(b"\r\n")
            door_sys[18] = str(minutes).encode()
            self.node.write("DOOR.SYS", b"\r\n".join(door_sys))
        self.caller = Caller(style)
        self.console_master = self.console_slave = -1
        env = self.node.env(REELGATE_FOSSIL=self.caller.setting)
        if console:
            self.console_master, self.console_slave = harness.open_pty(raw=True)
            self.console_before = termios.tcgetattr(self.console_slave)
            env["REELGATE_CONSOLE"] = os.ttyname(self.console_slave)
        else:
            env["REELGATE_CONSOLE"] = "none"
        env.update(settings)
        self.door = subprocess.Popen([REELGATE], cwd=self.node.dir, env=env, stderr=subprocess.PIPE,
                                     start_new_session=True, **self.caller.popen)
        self.caller.started()

    def drain_console(self):
        if self.console_master >= 0:
            while select.select([self.console_master], [], [], 0)[0]:
                try:
                    if not os.read(self.console_master, 65536):
                        break
                except OSError:
                    break

    def wait(self, text):
        end = time.monotonic() + TIMEOUT
        while text not in self.caller.received:
            self.drain_console()
            if time.monotonic() > end or self.door.poll() is not None:
                raise AssertionError("never saw %r (exit %r); got %r"
                                     % (text, self.door.poll(), self.caller.received[-300:]))
            self.caller.pump(0.05)

    def reach(self, moment):
        c = self.caller
        self.wait(b'Hit "Q" to quit now or ENTER to continue.')
        if moment == "welcome":
            return
        c.send(b"\r")
        self.wait(b"Enter the FILENAME complete")
        if moment == "name":
            c.send(b"read")  # half a name typed
            self.wait(b"D\x1b[1;37m\x1b[5m\x1b[44m\x1b[12;24f")  # each letter echoed in the field
            return
        if moment == "leave":
            c.send(b"\r")
            self.wait(b"Leave the Reelgate now (Y/N)")
            return
        c.send(b"readme.txt\r")
        self.wait(b" Volume # ( 1 - 2)")
        if moment == "volume":
            return
        c.send(b"1\r")
        self.wait(b"Please STANDBY..")
        # The tape program is running once it has written its pid.
        until = time.monotonic() + TIMEOUT
        while not self.node.exists("sleep.pid") or not self.node.read("sleep.pid").strip():
            if time.monotonic() > until:
                raise AssertionError("the tape program never started")
            time.sleep(0.05)

    def end_and_measure(self):
        """Hangs up; the seconds from the hang-up to the door's end."""
        start = time.monotonic()
        self.caller.hang_up(self.door)
        while self.door.poll() is None:
            if time.monotonic() - start > TIMEOUT:
                self.door.kill()
                self.door.wait()
                raise AssertionError("the door did not end")
            self.caller.later_steps(self.door, start)
            self.drain_console()
            self.caller.pump(0.01)
        return time.monotonic() - start

    def tape_pids(self):
        pids = []
        for name in ("tape.pid", "sleep.pid"):
            if self.node.exists(name):
                text = self.node.read(name).strip()
                if text:
                    pids.append(int(text))
        return pids

    def close(self):
        if self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        for pid in self.tape_pids():
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        self.door.stderr.close()
        self.caller.close()
        harness.close_fds(self.console_master, self.console_slave)
        self.node.close()


def check_logs(row):
    """The call log and the sysop log hold whole lines only."""
    calls = row.node.read("CALLS.LOG")
    lines = calls.split(b"\r\n")
    assert lines[-1] == b"", "a torn call-log line: %r" % calls
    for line in lines[:-1]:
        assert len(line) == 60, "a call-log line that is not whole: %r" % line
    sysop = row.node.read("reelgate.log") if row.node.exists("reelgate.log") else b""
    assert sysop.endswith(b"\n"), "no sysop-log line: %r" % sysop
    for line in sysop.split(b"\n")[:-1]:
        assert LOG_LINE.match(line), "a sysop-log line that is not whole: %r" % line
    return lines[:-1], sysop


def run_row(style, moment):
    row = Row(style)
    try:
        row.reach(moment)
        seconds = row.end_and_measure()
        code = row.door.returncode
        assert code == 0, "exit code %r, stderr %r" % (code, row.door.stderr.read())
        assert seconds < ENDS_WITHIN, "ended %.2f s after the hang-up" % seconds
        assert not row.node.exists("FLAG.TXT"), "a flag file after a lost carrier"
        calls, sysop = check_logs(row)
        if moment == "tape":
            assert len(calls) == 1 and b"Interrupted" in calls[0], calls
            assert b"interrupted" in sysop, sysop
        else:
            assert calls == [], calls
        assert b"Carrier lost" in sysop, sysop
        for pid in row.tape_pids():
            assert not alive(pid), "tape process %d left running" % pid
        after = row.caller.settings_after()
        if after is not None:
            assert after == row.caller.before, "the caller's pty settings changed"
        assert termios.tcgetattr(row.console_slave) == row.console_before, "the sysop's terminal changed"
        return seconds
    finally:
        row.close()


STYLES = ["pty_term_close", "pty_staged", "pty_sighup", "pipes_closed", "socket_closed"]
MOMENTS = ["welcome", "name", "volume", "tape", "leave"]


def in_parallel(jobs, workers=6):
    """Runs (name, function, args) jobs side by side; {name: result or
    the exception it raised}."""
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        futures = {pool.submit(f, *args): name for name, f, args in jobs}
        for future in concurrent.futures.as_completed(futures):
            try:
                results[futures[future]] = future.result()
            except Exception as e:  # reported per row below
                results[futures[future]] = e
    return results


class Hangups(unittest.TestCase):
    def report(self, results):
        for name in sorted(results):
            with self.subTest(row=name):
                result = results[name]
                if isinstance(result, Exception):
                    self.fail("%s: %s" % (name, result))
                # Seconds from the hang-up to the end; for the time-limit
                # row from the tape's start, for the long restore to its end.
                print("%-28s %.3f s" % (name, result), file=sys.stderr)

    def test_launch_styles_by_moments(self):
        jobs = [("%s @ %s" % (s, m), run_row, (s, m)) for s in STYLES for m in MOMENTS]
        self.report(in_parallel(jobs))

    def assert_run_cut(self, row, event):
        """The door ended with 0, the call log has the Interrupted line,
        the sysop log the event, and no tape process is left."""
        self.assertEqual(row.door.returncode, 0)
        calls, sysop = check_logs(row)
        self.assertEqual(len(calls), 1)
        self.assertIn(b"Interrupted", calls[0])
        self.assertIn(event, sysop)
        for pid in row.tape_pids():
            self.assertFalse(alive(pid), "tape process %d left running" % pid)

    def test_a_hung_tape_program_is_ended(self):
        def by_hang_up():
            row = Row("socket_closed", tape=HUNG_TAPE)
            try:
                row.reach("tape")
                seconds = row.end_and_measure()
                # It shrugs off SIGTERM: SIGKILL two seconds later ends it.
                self.assertLess(seconds, ENDS_WITHIN)
                self.assert_run_cut(row, b"Carrier lost")
                return seconds
            finally:
                row.close()

        def outlasting_the_time_limit():
            # One minute left and a restore that takes longer: it is not
            # cut. The file is restored and logged, then the caller is told
            # that the time is up and the door ends.
            row = Row("socket_closed", tape=b"#!/bin/sh\nsleep 62\nexec ./Tape.real \"$@\"\n", minutes=1)
            shutil.copy(test_visit.TOOLS[0], os.path.join(row.node.dir, "Tape.real"))
            try:
                row.reach("volume")
                start = time.monotonic()
                row.caller.send(b"1\r")
                while row.door.poll() is None and time.monotonic() - start < 120:
                    row.drain_console()
                    row.caller.pump(0.1)
                self.assertIsNotNone(row.door.poll(), "the door did not end when the time ran out")
                row.caller.pump(0.2)
                self.assertEqual(row.door.returncode, 0)
                self.assertEqual(row.node.read("RESTORE/README.TXT"), test_visit.README)
                self.assertEqual(row.node.read("CALLS.LOG"),
                                 row.node.log_line('-=\u2261 "README.TXT  " Restored from Volume# "1" \u2261=-'))
                self.assertIn(b"Time limit exceeded", row.caller.received)
                _, sysop = check_logs(row)
                self.assertIn(b"Time limit reached", sysop)
                self.assertNotIn(b"nterrupted", sysop)
                return time.monotonic() - start
            finally:
                row.close()

        def long_restore():
            # Longer than a staged BBS's five seconds, with the caller on
            # the line and time left: never cut.
            row = Row("socket_closed", tape=b"#!/bin/sh\nsleep 6\nexec ./Tape.real \"$@\"\n")
            shutil.copy(test_visit.TOOLS[0], os.path.join(row.node.dir, "Tape.real"))
            try:
                start = time.monotonic()
                row.reach("volume")
                row.caller.send(b"1\r")
                row.wait(b"README.TXT     1")
                self.assertEqual(row.node.read("RESTORE/README.TXT"), test_visit.README)
                self.assertIsNone(row.door.poll())
                self.assertEqual(row.node.read("CALLS.LOG"),
                                 row.node.log_line('-=\u2261 "README.TXT  " Restored from Volume# "1" \u2261=-'))
                return time.monotonic() - start
            finally:
                row.close()

        self.report(in_parallel([("hung tape, hang-up", by_hang_up, ()),
                                 ("restore outlasting the time limit", outlasting_the_time_limit, ()),
                                 ("long restore, caller on", long_restore, ())]))


# The sysop's shell (Alt-D) as a script: the tape programs above, with a
# pid file of their own; the stubborn one only yields to SIGKILL.
SYSOP_SHELL = SLOW_TAPE.replace(b"tape.pid", b"shell.pid")
STUBBORN_SHELL = HUNG_TAPE.replace(b"tape.pid", b"shell.pid")


class HangUpInsideTheSysopsShell(unittest.TestCase):
    """The caller hangs up while the sysop's shell runs: the shell and what
    it started are stopped, and the door takes the carrier-loss way out."""

    def run_case(self, setting, script):
        row = Row("socket_closed", files=[("shell.sh", script)], **{setting: "./shell.sh"})
        try:
            row.wait(b'Hit "Q" to quit now or ENTER to continue.')
            os.write(row.console_master, b"\x1bd")  # Alt-D on the sysop's keyboard
            row.wait(b"Sysop dropping to Dos, please stand-by....")
            until = time.monotonic() + TIMEOUT
            while not row.node.exists("sleep.pid") or not row.node.read("sleep.pid").strip():
                row.drain_console()
                self.assertLess(time.monotonic(), until, "the shell never started")
                time.sleep(0.05)
            pids = [int(row.node.read(name)) for name in ("shell.pid", "sleep.pid")]
            seconds = row.end_and_measure()
            self.assertEqual(row.door.returncode, 0, row.door.stderr.read())
            self.assertLess(seconds, ENDS_WITHIN)
            self.assertFalse(row.node.exists("FLAG.TXT"))
            calls, sysop = check_logs(row)
            self.assertEqual(calls, [])
            self.assertIn(b"Shell ended: the visit is over", sysop)
            self.assertIn(b"Carrier lost", sysop)
            for pid in pids:
                self.assertFalse(alive(pid), "process %d left running" % pid)
            self.assertEqual(termios.tcgetattr(row.console_slave), row.console_before,
                             "the sysop's terminal changed")
            return seconds
        finally:
            for pid in (int(t) for t in (row.node.read(n).strip() for n in ("shell.pid", "sleep.pid")
                                         if row.node.exists(n)) if t):
                if running(pid):
                    os.kill(pid, signal.SIGKILL)
            row.close()

    def test_the_shell_and_what_it_started_are_stopped(self):
        for setting in ("COMSPEC", "SHELL"):
            for name, script in (("obeys SIGTERM", SYSOP_SHELL), ("shrugs it off", STUBBORN_SHELL)):
                with self.subTest(setting=setting, shell=name):
                    seconds = self.run_case(setting, script)
                    print("%s, %s: %.3f s" % (setting, name, seconds), file=sys.stderr)


class LocalModeWithACallersLine(unittest.TestCase):
    def test_a_hang_up_of_the_named_line_ends_a_local_logon(self):
        """The sysop started a local mode on a node whose environment names
        the caller's line: when that line hangs up, nobody is served and the
        door ends instead of holding the node."""
        node = test_visit.Node()
        line_master, line_slave = harness.open_pty(raw=True)
        console_master, console_slave = harness.open_pty(raw=True)
        door = None
        try:
            env = node.env(REELGATE_FOSSIL="stdio", REELGATE_CONSOLE=os.ttyname(console_slave))
            door = subprocess.Popen([REELGATE, "/S"], cwd=node.dir, env=env, stdin=line_slave, stdout=line_slave,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
            screen = test_visit.Screen(console_master, caller=False)
            screen.wait_for('Hit "Q" to quit now or ENTER to continue.')
            harness.close_fds(line_master, line_slave)
            line_master = line_slave = -1
            self.assertEqual(harness.wait_end(door, [screen], TIMEOUT), 0)
            self.assertIn(b"Carrier lost", node.read("reelgate.log"))
        finally:
            harness.stop(door)
            harness.close_fds(line_master, line_slave, console_master, console_slave)
            node.close()


def make_broken(node, name, kind):
    path = os.path.join(node.dir, name)
    if kind == "local":  # DOOR.SYS on port 0: a local caller
        lines = node.read(name).split(b"\r\n")
        lines[0] = b"COM0:"
        node.write(name, b"\r\n".join(lines))
        return
    os.unlink(path)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "empty":
        open(path, "wb").close()
    elif kind == "binary":
        with open(path, "wb") as f:
            f.write(bytes(range(256)) * 4)


def run_broken(name, kind, cause):
    row = Row("socket_closed", console=False)
    row.door.kill()  # started on the good node; start again on the broken one
    row.door.wait()
    row.door.stderr.close()
    make_broken(row.node, name, kind)
    row.caller.close()
    row.caller = Caller("pipes_closed")
    env = row.node.env(REELGATE_FOSSIL="stdio", REELGATE_CONSOLE="none")
    start = time.monotonic()
    row.door = subprocess.Popen([REELGATE], cwd=row.node.dir, env=env, stderr=subprocess.PIPE,
                                start_new_session=True, **row.caller.popen)
    row.caller.started()
    try:
        while row.door.poll() is None and time.monotonic() - start < ENDS_WITHIN:
            row.caller.pump(0.05)
            if kind == "local" and b"Hit \"Q\" to quit now" in row.caller.received:
                return time.monotonic() - start  # served as a remote caller: not left waiting
        seconds = time.monotonic() - start
        assert row.door.poll() is not None, "still running %.1f s later" % seconds
        sysop = row.node.read("reelgate.log") if row.node.exists("reelgate.log") else b""
        assert cause in sysop, "the sysop log does not name the cause: %r" % sysop
        for line in sysop.split(b"\n")[:-1]:
            assert LOG_LINE.match(line), line
        assert b"ERROR" not in row.caller.received and b"Runtime" not in row.caller.received, \
            "the caller saw the door's own report: %r" % row.caller.received
        return seconds
    finally:
        row.close()


class BrokenFiles(unittest.TestCase):
    def test_broken_files_end_the_start_up_with_the_cause_logged(self):
        local_logon = b"A local logon needs the sysop's console"
        control_missing = b"Configuration file, HINGEWRK.CTL, is missing!"
        cases = [
            ("HINGEWRK.CTL", "empty", local_logon),
            ("HINGEWRK.CTL", "binary", local_logon),
            ("HINGEWRK.CTL", "fifo", control_missing),
            ("HINGEWRK.CTL", "zero", control_missing),
            ("reelgate.cfg", "fifo", b"on file reelgate.cfg"),
            ("reelgate.cfg", "zero", b"on file reelgate.cfg"),
            ("DOOR.SYS", "fifo", b"Start-up failed: "),
            ("DOOR.SYS", "zero", b"Start-up failed: "),
            ("DOOR.SYS", "local", b"The drop file makes the caller local"),
        ]
        jobs = [("%s %s" % (name, kind), run_broken, (name, kind, cause)) for name, kind, cause in cases]
        results = in_parallel(jobs)
        for name in sorted(results):
            with self.subTest(row=name):
                if isinstance(results[name], Exception):
                    self.fail("%s: %s" % (name, results[name]))
                print("%-28s ended %.3f s after the start" % (name, results[name]), file=sys.stderr)


class ReportsStayOffTheCallersLine(unittest.TestCase):
    def test_whichever_setting_puts_the_caller_on_standard_output(self):
        """A runtime error with standard error on the caller's pty: the
        report goes to the sysop log only, never to the caller."""
        settings = [({"REELGATE_FOSSIL": "stdio"}, False), ({"REELGATE_FOSSIL": "fd:1"}, False),
                    ({"REELGATE_COM1": "stdio"}, True), ({"REELGATE_COM1": "fd:0"}, True)]
        for setting, internal in settings:
            with self.subTest(setting=setting):
                node = test_visit.Node()
                master, slave = harness.open_pty(raw=True)
                try:
                    if internal:
                        node.write("HINGEWRK.CTL", test_visit.crlf(["BBSTYPE DOORSYS", "INTERNAL"]))
                    make_broken(node, "reelgate.cfg", "zero")
                    env = node.env(REELGATE_CONSOLE="none", **setting)
                    door = subprocess.Popen([REELGATE], cwd=node.dir, env=env, stdin=slave, stdout=slave,
                                            stderr=slave, start_new_session=True)
                    self.assertEqual(door.wait(timeout=TIMEOUT), 5)
                    received = b""
                    while select.select([master], [], [], 0.2)[0]:
                        try:
                            data = os.read(master, 65536)
                        except OSError:
                            break
                        if not data:
                            break
                        received += data
                    self.assertNotIn(b"Runtime error", received)
                    self.assertNotIn(b"node", received)
                    self.assertIn(b"Runtime error 5 on file reelgate.cfg", node.read("reelgate.log"))
                finally:
                    harness.close_fds(master, slave)
                    node.close()


class SharedLog(unittest.TestCase):
    def test_ten_nodes_writing_at_once_never_tear_a_line(self):
        with tempfile.TemporaryDirectory(prefix="reelgate-log-") as tmp:
            log = os.path.join(tmp, "shared.log")
            env = harness.door_env(REELGATE_LOG=log, REELGATE_SPY="none")  # ten nodes, one directory
            writers = [subprocess.Popen([harness.program("sysop_log_writer"), str(n), "300"], env=env, cwd=tmp,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                       for n in range(1, 11)]
            for w in writers:
                self.assertEqual(w.wait(timeout=TIMEOUT), 0)
            with open(log, "rb") as f:
                lines = f.read().split(b"\n")
            self.assertEqual(lines[-1], b"")
            seen = {}
            whole = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d+): <(\d+) ([A-Z])\3{299}>$")
            for line in lines[:-1]:
                m = whole.match(line)
                self.assertIsNotNone(m, line[:120])
                node = int(m.group(1))
                self.assertEqual(m.group(3), bytes([ord("A") + node % 26]))
                seen.setdefault(node, []).append(int(m.group(2)))
            self.assertEqual(sorted(seen), list(range(1, 11)))
            for node, numbers in seen.items():
                self.assertEqual(numbers, list(range(300)), "node %d lost or reordered lines" % node)

    def test_a_full_disk_never_tears_a_line_and_is_said_once(self):
        """Two nodes on a log whose filesystem fills up: lines that do not
        fit are taken back, each node says once on standard error that it
        cannot write the log, and after room is made the lines go on whole."""
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small filesystem")
        with tempfile.TemporaryDirectory(prefix="reelgate-log-") as tmp:
            disk = test_visit.TinyDisk(os.path.join(tmp, "disk"))
            try:
                if not disk.mounted:
                    self.skipTest("cannot mount a tmpfs here")
                with open(os.path.join(disk.where, "room"), "wb") as f:
                    f.write(b"r" * 8192)  # the room freed later
                log = os.path.join(disk.where, "shared.log")
                env = harness.door_env(REELGATE_LOG=log, REELGATE_SPY="none")

                def two_nodes(count):
                    writers = [subprocess.Popen([harness.program("sysop_log_writer"), str(n), str(count)], env=env,
                                                cwd=tmp, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.PIPE)
                               for n in (1, 2)]
                    said = [w.communicate(timeout=TIMEOUT)[1] for w in writers]
                    for w in writers:
                        self.assertEqual(w.returncode, 0)
                    return said

                def whole_lines():
                    with open(log, "rb") as f:
                        lines = f.read().split(b"\n")
                    self.assertEqual(lines[-1], b"", "the log ends in half a line")
                    whole = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node ([12]): <(\d+) ([A-Z])\3{299}>$")
                    for line in lines[:-1]:
                        self.assertIsNotNone(whole.match(line), line[:120])
                    return len(lines) - 1

                for said in two_nodes(300):  # 300 lines of 330 bytes each: far more than fits
                    self.assertEqual(said.count(b"reelgate: cannot write the sysop log " + log.encode()
                                                + b": No space left on device"), 1, said[:300])
                before = whole_lines()
                os.remove(os.path.join(disk.where, "room"))
                for said in two_nodes(5):
                    self.assertNotIn(b"cannot write", said)
                self.assertEqual(whole_lines(), before + 10)
            finally:
                disk.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
