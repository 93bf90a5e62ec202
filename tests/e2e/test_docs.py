"""The command examples of README.md and of the manual pages' EXAMPLES
sections, run as written against the Debian package installed into /usr,
in a scratch home directory. README blocks to run are fenced "```sh ROLE";
a manual page's are the .nf block after a '.\\" doc-test: ROLE' comment.
The role says how the block is run (see ROLES)."""
import os
import re
import select
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import harness

TIMEOUT = 60  # a guard against a hang, never a measure of speed
PAGES = ["reelgate.1", "Tape.1", "dlz.com.1", "reelgate-spy.1", "reelgate.cfg.5", "HINGEWRK.CTL.5"]
ROLES = {
    "setup": "commands that must end with 0",
    "run": "commands that must end with 0",
    "door": "a door for one caller on its standard input/output or a connect-back port",
    "listener": "a BBS stand-in started in the background for the caller block after it",
    "caller": "a caller connecting to the listener",
    "spy": "spies on node 1's visit",
    "local": "a local logon at a terminal",
}
WELCOME = "quit now or ENTER"  # the welcome screen's last line
CONNECT_BACK = ("127.0.0.1", 2323)


def readme_blocks(text):
    return [(role, body) for role, body in re.findall(r"^```sh ?(\S*)\n(.*?)^```\s*$", text, re.M | re.S)]


def roff_to_shell(line):
    return line.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def page_blocks(text):
    """The marked blocks, and how many .nf blocks the EXAMPLES section holds."""
    blocks, role, lines, body, unmarked, in_examples = [], None, text.split("\n"), None, 0, False
    for line in lines:
        if line.startswith(".SH"):
            in_examples = line.strip() == ".SH EXAMPLES"
        marker = re.match(r'^\.\\" doc-test: (\S+)\s*$', line)
        if marker:
            role = marker.group(1)
        elif line == ".nf":
            body = []
            if role is None and in_examples:
                unmarked += 1
        elif line == ".fi" and body is not None:
            if role is not None:
                blocks.append((role, "\n".join(roff_to_shell(b) for b in body) + "\n"))
            role, body = None, None
        elif body is not None:
            body.append(line)
    return blocks, unmarked


def all_blocks():
    """(where, role, body) in the order they are run: the README, then the
    pages (the spy page needs the node the others set up)."""
    with open(os.path.join(harness.SOURCE, "README.md"), encoding="utf-8") as f:
        found = [("README.md", role, body) for role, body in readme_blocks(f.read())]
    unmarked = {}
    for page in PAGES:
        with open(os.path.join(harness.SOURCE, "man", page), encoding="utf-8") as f:
            blocks, unmarked[page] = page_blocks(f.read())
        found += [(page, role, body) for role, body in blocks]
    return found, unmarked


class Extraction(unittest.TestCase):
    """Needs nothing installed: every block carries a role the runner knows,
    and every command block of a section-1 page's EXAMPLES is marked."""

    def test_blocks_and_roles(self):
        blocks, unmarked = all_blocks()
        for where, role, body in blocks:
            with self.subTest(where=where, body=body[:40]):
                self.assertIn(role, ROLES)
                self.assertTrue(body.strip())
        for page in ("reelgate.1", "Tape.1", "dlz.com.1", "reelgate-spy.1"):
            self.assertEqual(unmarked[page], 0, page + ": a command block in EXAMPLES carries no doc-test role")
            self.assertTrue(any(where == page for where, _, _ in blocks), page)
        roles = [role for _, role, _ in blocks]
        for i, role in enumerate(roles):
            if role == "listener":
                self.assertEqual(roles[i + 1], "caller", "a listener block is followed by its caller")

    def test_roff_to_shell(self):
        text = ('.SH EXAMPLES\n.\\" doc-test: run\n.PP\n.nf\n'
                "Tape RESTORE '\\eARCHIVE\\eA.TXT' \\-x\n.fi\n.nf\nunmarked\n.fi\n")
        blocks, unmarked = page_blocks(text)
        self.assertEqual(blocks, [("run", "Tape RESTORE '\\ARCHIVE\\A.TXT' -x\n")])
        self.assertEqual(unmarked, 1)


def listening(port):
    """Whether a socket listens on the port, read from /proc so that no
    probe connection is taken for a caller."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().split("\n")[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) > 3 and fields[1].endswith(":%04X" % port) and fields[3] == "0A":
                return True
    return False


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("dpkg") and shutil.which("socat") and shutil.which("telnet"),
                     "needs root, dpkg, socat and telnet")
@unittest.skipIf(harness.sanitized(), "the examples are tried on a build that is shipped, not a sanitizer build")
class AsWritten(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if subprocess.run(["dpkg", "-s", "reelgate"], capture_output=True).returncode == 0:
            raise unittest.SkipTest("a reelgate package is installed already; it is left alone")
        cls.scratch = tempfile.TemporaryDirectory()
        out = os.path.join(cls.scratch.name, "deb")
        subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(harness.BUILD, "CPackConfig.cmake")],
                       check=True, capture_output=True, timeout=300)
        deb = [os.path.join(out, f) for f in os.listdir(out) if f.endswith(".deb")][0]
        subprocess.run(["dpkg", "-i", deb], check=True, capture_output=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["dpkg", "--purge", "reelgate"], capture_output=True, timeout=300)
        cls.scratch.cleanup()

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=self.scratch.name)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("REELGATE_", "TAPE_", "DLZ_"))}
        self.env.update(HOME=self.home, PATH="/usr/local/bin:/usr/bin:/bin", TERM="xterm")
        self.running = []

    def tearDown(self):
        for process in self.running:
            harness.stop(process)

    def start(self, body, **kwargs):
        process = subprocess.Popen(["bash", "-e", "-c", body], cwd=self.home, env=self.env, **kwargs)
        self.running.append(process)
        return process

    def on_terminal(self, body):
        term = harness.Terminal.on_pty(window=True, cp437=False)
        process = self.start(body, stdin=term.slave, stdout=term.slave, stderr=subprocess.PIPE,
                             start_new_session=True)
        return term, process

    def run_plain(self, body):
        result = subprocess.run(["bash", "-e", "-c", body], cwd=self.home, env=self.env, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))

    def run_door(self, body):
        """The door's standard input/output is a terminal the test holds as
        the caller (or the console); a connect-back door calls port 2323."""
        server = socket.create_server(CONNECT_BACK)
        term, door = self.on_terminal(body)
        caller = None
        try:
            seen = b""
            end = time.monotonic() + TIMEOUT
            while WELCOME not in term.text() and WELCOME.encode() not in seen:
                self.assertLess(time.monotonic(), end, "no welcome screen:\n" + term.text())
                ready, _, _ = select.select([server] + ([caller] if caller else []), [], [], 0.05)
                if server in ready:
                    caller, _ = server.accept()
                if caller in ready:
                    seen += caller.recv(65536)
                term.pump(0.05)
            if caller:
                caller.sendall(b"Q")
            else:
                term.send(b"Q")
            self.assertEqual(harness.wait_end(door, [term], timeout=TIMEOUT), 1)
        finally:
            harness.stop(door)
            term.close()
            if caller:
                caller.close()
            server.close()

    def run_listener_and_caller(self, listener_body, caller_body):
        listener = self.start(listener_body, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        harness.until(lambda: listening(CONNECT_BACK[1]), lambda: time.sleep(0.05), TIMEOUT,
                      "the listener never listened on 2323")
        term, caller = self.on_terminal(caller_body)
        try:
            term.wait_for(WELCOME, timeout=TIMEOUT)
            term.send(b"Q\r")
            harness.wait_end(caller, [term], timeout=TIMEOUT)
            # socat ends once the door has closed the connection: with the
            # door's exit code (1, the caller quit) when it saw the door end
            # first, else with its own 0.
            code, err = harness.finish(listener, timeout=TIMEOUT)
            self.assertIn(code, (0, 1), err)
        finally:
            term.close()

    def run_spy(self, body):
        """A visit on node 1 (set up by an earlier block), then the block;
        each reelgate-spy in it must show the welcome and detach."""
        node = os.path.join(self.home, "bbs", "node1")
        line = harness.Terminal.on_pty(window=True, cp437=True)
        door = subprocess.Popen(["reelgate", "/P" + os.path.join(node, "temp")], cwd=node,
                                env=dict(self.env, REELGATE_FOSSIL="stdio"), stdin=line.slave,
                                stdout=line.slave, stderr=subprocess.DEVNULL, start_new_session=True)
        self.running.append(door)
        term, spy = self.on_terminal(body)
        try:
            line.wait_for(WELCOME, timeout=TIMEOUT)
            attached = 0
            while spy.poll() is None and attached < 5:
                term.wait_for(WELCOME, timeout=TIMEOUT, others=[line])
                attached += 1
                term.screen.reset()
                term.send(b"\x1d")
                harness.until(lambda: spy.poll() is not None or WELCOME in term.text(),
                              lambda: (term.pump(0.05), line.pump(0)), TIMEOUT, "the spy neither left nor drew")
            self.assertEqual(attached, body.count("reelgate-spy"))
            self.assertEqual(spy.wait(TIMEOUT), 0)
            line.send(b"Q")
            self.assertEqual(harness.wait_end(door, [line], timeout=TIMEOUT), 1)
        finally:
            term.close()
            line.close()

    def run_local(self, body):
        term, door = self.on_terminal(body)
        try:
            term.wait_for("Please enter your name", timeout=TIMEOUT)
            term.send(b"\r")
            term.wait_for(WELCOME, timeout=TIMEOUT)
            term.send(b"Q")
            self.assertEqual(harness.wait_end(door, [term], timeout=TIMEOUT), 1)
        finally:
            term.close()

    def test_every_example_as_written(self):
        blocks, _ = all_blocks()
        i = 0
        while i < len(blocks):
            where, role, body = blocks[i]
            with self.subTest(where=where, role=role, block=body):
                if role in ("setup", "run"):
                    self.run_plain(body)
                elif role == "door":
                    self.run_door(body)
                elif role == "listener":
                    i += 1
                    self.run_listener_and_caller(body, blocks[i][2])
                elif role == "spy":
                    self.run_spy(body)
                elif role == "local":
                    self.run_local(body)
                else:
                    self.fail("no way to run a %r block" % role)
            i += 1
        self.assertTrue(os.path.isfile(os.path.join(self.home, "RESTORE", "HELLO.TXT")), "Tape(1) restored")
        self.assertEqual(sorted(os.listdir(os.path.join(self.home, "RESTORE"))), ["HELLO.TXT", "KEEP.TXT"],
                         "dlz.com(1) deleted OLD.ZIP only")


if __name__ == "__main__":
    unittest.main()
