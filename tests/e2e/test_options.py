"""--help and --version of the three programs: printed on standard output,
ended at once with 0, with no terminal and on one, without starting the
door; "?" still shows the door's hot-key screen."""
import os
import select
import subprocess
import tempfile
import termios
import unittest

import harness

TIMEOUT = 10  # a guard against a hang, never a measure of speed
PROGRAMS = {
    "reelgate": harness.built("app", "reelgate"),
    "Tape": harness.built("tools", "tape", "Tape"),
    "dlz.com": harness.built("tools", "dlz", "dlz.com"),
    "reelgate-spy": harness.built("tools", "spy", "reelgate-spy"),
}
# What each usage text must name: options, settings, files, exit codes.
NAMED = {
    "reelgate": ["/L", "/S", "/M", "/Nn", "/Pdir", "? or /?", "REELGATE_FOSSIL", "tcp:HOST:PORT",
                 "REELGATE_COM1..4", "REELGATE_CONSOLE", "REELGATE_TELNET", "NAME=VALUE", "REELGATE_TRACE",
                 "REELGATE_LOG", "REELGATE_SPY",
                 "reelgate.spy", "DLZ_ACCESS_WORD", "TAPE_VOLUMES", "TAPE_VOLUME_n", "reelgate.cfg", "HINGEWRK.CTL",
                 "DOOR32.SYS", "TAPETEMP", "libexec/reelgate", "reelgate.log", "Exit codes:", "255"],
    "Tape": ["RESTORE", "CATALOG", "LIST", "/O", "/V=<n>", "TAPE_VOLUMES", "TAPE_VOLUME_<n>", "TAPE_CATALOGS",
             "46 No File Match", "65 Wrong Passwrd"],
    "dlz.com": ["DLZ_ACCESS_WORD", "<directory><wildcard>", "2 refused"],
    "reelgate-spy": ["[PATH]", "reelgate.spy", "Ctrl-]", "Exit status"],
}


class Options(unittest.TestCase):
    def setUp(self):
        # An empty directory: no control file, no drop file, nothing to start.
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def run_plain(self, path, arg):
        return subprocess.run([path, arg], cwd=self.dir.name, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT, start_new_session=True, env=harness.door_env())

    def test_help_and_version_without_a_terminal(self):
        for name, path in PROGRAMS.items():
            for arg in ("--help", "-h"):
                with self.subTest(program=name, arg=arg):
                    result = self.run_plain(path, arg)
                    self.assertEqual(result.returncode, 0)
                    self.assertEqual(result.stderr, b"")
                    text = result.stdout.decode()
                    self.assertTrue(text.startswith("Usage: " + name), text[:80])
                    for word in NAMED[name]:
                        self.assertIn(word, text)
            with self.subTest(program=name, arg="--version"):
                result = self.run_plain(path, "--version")
                self.assertEqual(result.returncode, 0)
                self.assertRegex(result.stdout.decode(), r"^%s( \(reelgate\))? \d+\.\d+\.\d+\n$" % name)
        self.assertEqual(os.listdir(self.dir.name), [], "nothing written")

    def test_help_and_version_beside_other_arguments_are_no_option(self):
        # The door starts as for a BBS and ends on the missing control file.
        for args in (["/N2", "--help"], ["--version", "/L"], ["-h", "-h"]):
            with self.subTest(args=args):
                result = subprocess.run([PROGRAMS["reelgate"]] + args, cwd=self.dir.name, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=TIMEOUT, start_new_session=True,
                                        env=harness.door_env(REELGATE_LOG="none", REELGATE_SPY="none"))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"HINGEWRK.CTL, is missing", result.stderr)

    def test_help_on_a_terminal_prints_the_text_and_leaves_the_terminal_alone(self):
        master, slave = harness.open_pty(rows=25, columns=80)
        try:
            before = termios.tcgetattr(slave)
            for arg in ("--help", "--version"):
                with self.subTest(arg=arg):
                    result = subprocess.run([PROGRAMS["reelgate"], arg], cwd=self.dir.name, stdin=slave,
                                            stdout=slave, stderr=slave, timeout=TIMEOUT,
                                            env=harness.env_without(("REELGATE_CONSOLE", "REELGATE_FOSSIL")))
                    self.assertEqual(result.returncode, 0)
                    out = b""
                    while True:
                        ready, _, _ = select.select([master], [], [], 0.3)
                        if not ready:
                            break
                        out += os.read(master, 65536)
                    self.assertNotIn(b"\x1b[", out, "no screen drawn")
                    self.assertIn(b"Usage: reelgate" if arg == "--help" else b"reelgate 1.", out)
                    self.assertEqual(termios.tcgetattr(slave), before)
        finally:
            harness.close_fds(master, slave)

    def test_question_mark_still_shows_the_hot_key_screen(self):
        with open(os.path.join(self.dir.name, "HINGEWRK.CTL"), "wb") as f:
            f.write(b"BBSTYPE LOCAL\r\n")
        term = harness.Terminal.on_pty(window=True)
        try:
            door = subprocess.Popen([PROGRAMS["reelgate"], "?"], cwd=self.dir.name, stdin=term.slave,
                                    stdout=term.slave, stderr=subprocess.PIPE, start_new_session=True,
                                    env=harness.env_without(("REELGATE_CONSOLE", "REELGATE_FOSSIL")))
            try:
                term.wait_for("Hot-Key Help Info")
                term.wait_for("- Any key to continue -")
                term.send(b" ")
                self.assertEqual(harness.finish(door)[0], 0)
            finally:
                harness.stop(door)
        finally:
            term.close()


if __name__ == "__main__":
    unittest.main()
