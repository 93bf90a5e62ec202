"""Shared helpers for the end-to-end tests: where the built programs are,
the caller's end of a line (a socket pair or a pty) with reads that give up
instead of hanging, and terminals on ptys rendered as they are drawn."""
import fcntl
import os
import pty
import select
import socket
import struct
import subprocess
import termios
import time
import tty

import pyte

# The source tree this file is in, and the build of the default preset in
# it, unless REELGATE_SOURCE or REELGATE_BUILD name others (a relative name
# counts from the current directory). Absolute, so that a test may change
# directory or hand the paths to a program started elsewhere.
SOURCE = os.path.abspath(os.environ.get("REELGATE_SOURCE") or
                         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.abspath(os.environ.get("REELGATE_BUILD") or os.path.join(SOURCE, "build", "default"))
TIMEOUT = 30  # a guard against a hang, never a measure of speed


def sanitized():
    """The build under test has the sanitizers: it is never shipped as a
    package, and their leak check at every program's exit changes timings."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return "REELGATE_SANITIZE:BOOL=ON" in f.read()


def program(name):
    return os.path.join(BUILD, "tests", "e2e", "e2e_" + name)


def built(*parts):
    """A program of the build, such as built("app", "reelgate")."""
    return os.path.join(BUILD, *parts)


def env_without(names, **settings):
    """This process's environment less the named variables, plus settings."""
    env = {k: v for k, v in os.environ.items() if k not in names}
    env.update(settings)
    return env


def door_env(**settings):
    """The environment a BBS would give the door: no local console unless
    one is named, plus the given REELGATE_* settings."""
    env = dict(os.environ)
    for key in [k for k in env if k.startswith("REELGATE_")]:
        if key not in ("REELGATE_BUILD", "REELGATE_SOURCE"):
            del env[key]
    env["REELGATE_CONSOLE"] = "none"
    env.update(settings)
    return env


class CallerEnd:
    """The caller's side of the line: what the door sent, and a way to type."""

    def __init__(self, fd):
        self.fd = fd
        self.received = b""

    def send(self, data):
        view = memoryview(data)
        while view:
            _, ready, _ = select.select([], [self.fd], [], TIMEOUT)
            if not ready:
                raise AssertionError("the door stopped taking input")
            sent = os.write(self.fd, view[:65536])
            view = view[sent:]

    def exchange(self, data, expect, timeout=TIMEOUT):
        """Sends `data` while reading what comes back, so that neither side
        fills up waiting for the other; returns the first `expect` bytes."""
        view = memoryview(data)
        end = time.monotonic() + timeout
        os.set_blocking(self.fd, False)  # a write must never wait for the door
        try:
            return self._exchange(view, len(data), expect, end)
        finally:
            os.set_blocking(self.fd, True)

    def _exchange(self, view, size, expect, end):
        while view or len(self.received) < expect:
            if time.monotonic() > end:
                raise AssertionError("sent %d of %d, got %d of %d bytes"
                                     % (size - len(view), size, len(self.received), expect))
            readable, writable, _ = select.select([self.fd], [self.fd] if view else [], [], 0.5)
            if readable:
                self.pump(0)
            if writable and view:
                try:
                    view = view[os.write(self.fd, view[:65536]):]
                except BlockingIOError:
                    pass
        data, self.received = self.received[:expect], self.received[expect:]
        return data

    def pump(self, seconds=0.0):
        """Reads what has arrived, waiting up to `seconds` for more."""
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        self.received += data
        return bool(data)

    def read_exactly(self, n, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while len(self.received) < n:
            if time.monotonic() > end:
                raise AssertionError("got %d of %d bytes" % (len(self.received), n))
            self.pump(0.1)
        data, self.received = self.received[:n], self.received[n:]
        return data

    def read_until(self, marker, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while marker not in self.received:
            if time.monotonic() > end:
                raise AssertionError("never saw %r; got %r" % (marker, self.received[-200:]))
            self.pump(0.1)
        cut = self.received.index(marker) + len(marker)
        data, self.received = self.received[:cut], self.received[cut:]
        return data


class SocketLine:
    """A socket pair: the door inherits one end as fd:N, the test holds the
    other. The test keeps its copy of the door's end too, as a BBS does."""

    def __init__(self):
        self.caller_sock, self.door_sock = socket.socketpair()
        self.door_fd = self.door_sock.fileno()
        self.caller = CallerEnd(self.caller_sock.fileno())
        self.setting = "fd:%d" % self.door_fd

    def popen_kwargs(self):
        return {"pass_fds": (self.door_fd,), "stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL}

    def hang_up(self):
        self.caller_sock.close()

    def close(self):
        for s in (self.caller_sock, self.door_sock):
            try:
                s.close()
            except OSError:
                pass


class PtyLine:
    """A pty: the door gets the slave as standard input and output (or
    opens it by path), the test holds the master."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        self.door_fd = 0
        self.caller = CallerEnd(self.master)
        self.setting = "stdio"

    def popen_kwargs(self):
        return {"stdin": self.slave, "stdout": self.slave, "start_new_session": True}

    def settings(self):
        return termios.tcgetattr(self.slave)

    def hang_up(self):
        os.close(self.master)
        self.master = -1

    def close(self):
        for fd in (self.master, self.slave):
            if fd >= 0:
                try:
                    os.close(fd)
                except OSError:
                    pass


def start(args, env, line, **extra):
    kwargs = line.popen_kwargs()
    kwargs.update(extra)
    return subprocess.Popen(args, env=env, stderr=subprocess.PIPE, **kwargs)


def finish(process, timeout=TIMEOUT):
    """Waits for the program's end; one that does not end is killed, so no
    test leaves a process running."""
    try:
        _, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
        raise AssertionError("the program did not end: %s" % err.decode(errors="replace"))
    return process.returncode, err.decode(errors="replace")


def until(done, step, timeout, failure):
    """Runs step() until done(); past the time limit fails with `failure`
    (a text, or a function giving it, so a screen is read only then)."""
    end = time.monotonic() + timeout
    while not done():
        if time.monotonic() > end:
            raise AssertionError(failure() if callable(failure) else failure)
        step()


def stop(process):
    """Kills a program that is still running, so no test leaves one behind."""
    if process is not None and process.poll() is None:
        process.kill()
        process.wait()


def wait_end(process, watched, timeout=TIMEOUT, step=0.05, settle=0.2, kill=True,
             failure="the door did not end"):
    """Waits for the program's end while reading what it draws on each
    watched terminal, then reads for `settle` seconds more. One that does
    not end is killed here when `kill`, else left to the test's tearDown."""
    def pump_all():
        for terminal in watched:
            terminal.pump(step)
    try:
        until(lambda: process.poll() is not None, pump_all, timeout, failure)
    except AssertionError:
        if kill:
            stop(process)
        raise
    for terminal in watched:
        terminal.pump(settle)
    return process.returncode


def open_pty(rows=None, columns=80, raw=False):
    """A pty pair; with `rows`, the slave reports that window size; with
    `raw`, the slave starts in raw mode."""
    master, slave = pty.openpty()
    if rows:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    if raw:
        tty.setraw(slave)
    return master, slave


def controlling_terminal():
    """For preexec_fn with start_new_session: standard input becomes the
    new session's controlling terminal, as a login shell's is."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def close_fds(*fds):
    for fd in fds:
        if fd is not None and fd >= 0:
            try:
                os.close(fd)
            except OSError:
                pass


def drain(fd, seconds, take):
    """Hands take() what arrives on fd until nothing more comes for up to
    `seconds`; a closed or hung-up end (EOF or an error such as EIO) ends it."""
    end = time.monotonic() + seconds
    while True:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            return
        try:
            data = os.read(fd, 65536)
        except OSError:
            return
        if not data:
            return
        take(data)


class Terminal:
    """The master side of a pty, drawn by pyte as the program writes. With
    `cp437` it is a BBS caller's terminal: bytes are code page 437 and a form
    feed clears the screen; otherwise it takes UTF-8 as a Linux console does.
    `step` is how long each wait reads between looks at the screen."""

    def __init__(self, master, slave=None, rows=25, columns=80, cp437=False, step=0.05,
                 timeout=TIMEOUT, name="screen"):
        self.master, self.slave = master, slave
        self.path = os.ttyname(slave) if slave is not None else None
        self.screen = pyte.Screen(columns, rows)
        self.cp437 = cp437
        self.stream = pyte.Stream(self.screen) if cp437 else pyte.ByteStream(self.screen)
        self.raw = b""
        self.step, self.timeout, self.name = step, timeout, name

    @classmethod
    def on_pty(cls, window=False, raw=False, **options):
        """A terminal on a new pty: `window` gives the slave the screen's
        size, `raw` puts it in raw mode."""
        rows = options.get("rows", 25) if window else None
        master, slave = open_pty(rows=rows, columns=options.get("columns", 80), raw=raw)
        return cls(master, slave, **options)

    def feed(self, data):
        self.raw += data
        if self.cp437:
            self.stream.feed(data.replace(b"\x0c", b"\x1b[2J\x1b[H").decode("cp437"))
        else:
            self.stream.feed(data)

    def pump(self, seconds=0.0):
        drain(self.master, seconds, self.feed)

    def text(self):
        return "\n".join(self.screen.display)

    def _wait(self, done, failure, timeout, others):
        def step():
            self.pump(self.step)
            for other in others:
                other.pump(0)
        until(done, step, self.timeout if timeout is None else timeout, failure)

    def wait_for(self, text, timeout=None, others=()):
        self._wait(lambda: text in self.text(),
                   lambda: "%s never showed %r:\n%s" % (self.name, text, self.text()), timeout, others)

    def wait_gone(self, text, timeout=None):
        self._wait(lambda: text not in self.text(),
                   lambda: "%s still shows %r:\n%s" % (self.name, text, self.text()), timeout, ())

    def wait_raw(self, data, timeout=None):
        self._wait(lambda: data in self.raw, "%s never got %r" % (self.name, data), timeout, ())

    def send(self, keys):
        os.write(self.master, keys.encode("latin-1") if isinstance(keys, str) else keys)

    def type(self, keys, settle=0.3):
        self.send(keys)
        self.pump(settle)

    def close(self):
        close_fds(self.master, self.slave)


class WatchedCallerEnd:
    """The caller's end of a line (socket or pty master) read while the
    sysop's console goes on being drawn. A line that closes before the
    awaited text fails the wait; read_to_end takes EOF or an error (EIO on
    a pty) as the door's end of the line closing."""

    def __init__(self, fd, console, step=0.05, settle=None, timeout=TIMEOUT):
        self.fd, self.console = fd, console
        self.step, self.settle, self.timeout = step, settle, timeout
        self.received = b""

    def read_until(self, wanted, timeout=None):
        end = time.monotonic() + (self.timeout if timeout is None else timeout)
        while wanted not in self.received:
            if time.monotonic() > end:
                raise AssertionError("caller never got %r, got %r" % (wanted, self.received))
            self.console.pump(0)
            ready, _, _ = select.select([self.fd], [], [], self.step)
            if ready:
                data = os.read(self.fd, 4096)
                if not data:
                    raise AssertionError("line closed before %r, got %r" % (wanted, self.received))
                self.received += data

    def read_to_end(self, timeout=None):
        """Everything until the door closes its end."""
        rest = b""
        end = time.monotonic() + (self.timeout if timeout is None else timeout)
        while time.monotonic() < end:
            self.console.pump(0)
            ready, _, _ = select.select([self.fd], [], [], self.step)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    return rest
                if not data:
                    return rest
                rest += data
        raise AssertionError("the door kept the line open; got %r" % rest)

    def take(self):
        """What arrived since the last take."""
        got, self.received = self.received, b""
        return got

    def send(self, data, settle=None):
        """Types on the line; with a settle time (given here or to the
        constructor) the console is then read for that long."""
        os.write(self.fd, data)
        settle = self.settle if settle is None else settle
        if settle is not None:
            self.console.pump(settle)
