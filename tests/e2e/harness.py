"""Shared helpers for the end-to-end tests: where the built programs are,
and the caller's end of a line (a socket pair or a pty) with reads that
give up instead of hanging."""
import os
import pty
import select
import socket
import subprocess
import termios
import time

BUILD = os.environ.get("REELGATE_BUILD", "build")
SOURCE = os.environ.get("REELGATE_SOURCE", ".")
TIMEOUT = 30  # a guard against a hang, never a measure of speed


def program(name):
    return os.path.join(BUILD, "tests", "e2e", "e2e_" + name)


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
        self.spec = "fd:%d" % self.door_fd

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
        self.spec = "stdio"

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
