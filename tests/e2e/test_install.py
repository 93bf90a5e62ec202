"""cmake --install into a scratch prefix gives a sysop's tree: the door and
the spy in bin/, Tape and dlz.com in the door's program directory, manual
pages that open, the example node files; and cpack makes a Debian package
holding the same tree under /usr, unpacked here into a scratch root. In
both trees a node made only from the installed examples takes a visit, the
door finding Tape and dlz.com beside itself, not on PATH."""
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import harness

TIMEOUT = 300  # a guard against a hang, never a measure of speed
PROGRAMS = {"reelgate": "bin", "reelgate-spy": "bin", "Tape": "libexec/reelgate", "dlz.com": "libexec/reelgate"}
MAN_PAGES = ["man1/reelgate.1.gz", "man1/Tape.1.gz", "man1/dlz.com.1.gz", "man1/reelgate-spy.1.gz",
             "man5/reelgate.cfg.5.gz", "man5/HINGEWRK.CTL.5.gz"]
EXAMPLES = ["reelgate.cfg", "HINGEWRK.CTL", "DOOR.SYS", "DOOR32.SYS", "README"]
HELLO = b"Hello from the tape\n"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=TIMEOUT, check=True, **kwargs)


class Install(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def check_tree(self, prefix):
        for name, folder in PROGRAMS.items():
            with self.subTest(program=name):
                result = run([os.path.join(prefix, folder, name), "--version"], stdin=subprocess.DEVNULL)
                self.assertTrue(result.stdout.decode().startswith(name + " "), result.stdout)
        self.assertFalse(os.path.exists(os.path.join(prefix, "bin", "Tape")), "Tape is off PATH")
        self.assertFalse(os.path.exists(os.path.join(prefix, "bin", "dlz.com")), "dlz.com is off PATH")
        for page in MAN_PAGES:
            with self.subTest(page=page):
                path = os.path.join(prefix, "share", "man", page)
                result = run(["man", "--warnings", "-l", path], env=dict(os.environ, MANPAGER="cat", PAGER="cat",
                                                                     MANWIDTH="80"))
                self.assertEqual(result.stderr.decode(), "", "the page formats without warnings")
                self.assertIn("NAME", result.stdout.decode())
                self.assertIn("EXAMPLES", result.stdout.decode())
        docs = os.path.join(prefix, "share", "doc", "reelgate")
        for name in EXAMPLES:
            self.assertTrue(os.path.isfile(os.path.join(docs, "examples", name)), name)
        with open(os.path.join(docs, "examples", "reelgate.cfg"), "rb") as f:
            self.assertEqual(len(f.read().split(b"\r\n")) - 1, 12, "twelve numbered lines")
        for name in ("copyright", "changelog.gz", "README.md"):
            self.assertTrue(os.path.isfile(os.path.join(docs, name)), name)
        self.visit(prefix)

    def visit(self, prefix):
        """A node of the installed examples and one tar volume; PATH holds
        neither Tape nor dlz.com, so the clean-up and the restore show that
        the door found them in its own program directory."""
        node = os.path.join(self.root, "node")
        shutil.rmtree(node, ignore_errors=True)
        os.makedirs(os.path.join(node, "RESTORE"))
        for name in ("reelgate.cfg", "HINGEWRK.CTL", "DOOR.SYS"):
            shutil.copy(os.path.join(prefix, "share", "doc", "reelgate", "examples", name), node)
        open(os.path.join(node, "CALLS.LOG"), "wb").close()
        open(os.path.join(node, "RESTORE", "LEFTOVER.ZIP"), "wb").close()
        tapes = os.path.join(self.root, "tapes")
        os.makedirs(tapes, exist_ok=True)
        with tarfile.open(os.path.join(tapes, "VOL1.TAR"), "w") as tar:
            info = tarfile.TarInfo("ARCHIVE/HELLO.TXT")
            info.size = len(HELLO)
            tar.addfile(info, fileobj=io.BytesIO(HELLO))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("REELGATE_", "TAPE_", "DLZ_"))}
        env.update(PATH="/usr/bin:/bin", REELGATE_FOSSIL="stdio", REELGATE_CONSOLE="none",
                   TAPE_VOLUMES=tapes, DLZ_ACCESS_WORD="Marigold")
        line = harness.Terminal.on_pty(window=True, cp437=True, name="caller")
        door = subprocess.Popen([os.path.join(prefix, "bin", "reelgate")], cwd=node, env=env, stdin=line.slave,
                                stdout=line.slave, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            line.wait_for("quit now or ENTER")
            line.send(b"\r")
            line.wait_for("Enter the FILENAME complete")
            self.assertEqual(os.listdir(os.path.join(node, "RESTORE")), [], "dlz.com emptied the restore directory")
            line.send(b"HELLO.TXT\r")
            line.wait_for(" Volume # ( 1 - 2)")
            line.send(b"1\r")
            line.wait_for("Restored")
            line.send(b"\r")
            line.wait_for("Leave the Reelgate now (Y/N)")
            line.send(b"Y")
            self.assertEqual(harness.wait_end(door, [line]), 1)
        finally:
            harness.stop(door)
            line.close()
        with open(os.path.join(node, "RESTORE", "HELLO.TXT"), "rb") as f:
            self.assertEqual(f.read(), HELLO)
        with open(os.path.join(node, "FLAG.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"FLAG HELLO.TXT \r\x1a\r\n")

    def test_install_into_a_scratch_prefix(self):
        prefix = os.path.join(self.root, "prefix")
        run(["cmake", "--install", harness.BUILD, "--prefix", prefix])
        self.check_tree(prefix)

    @unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is not installed")
    def test_debian_package(self):
        out = os.path.join(self.root, "deb")
        run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(harness.BUILD, "CPackConfig.cmake")])
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        self.assertEqual(len(debs), 1, os.listdir(out))
        deb = os.path.join(out, debs[0])
        listing = run(["dpkg-deb", "-c", deb]).stdout.decode()
        for path in ["./usr/bin/reelgate", "./usr/libexec/reelgate/Tape", "./usr/libexec/reelgate/dlz.com",
                     "./usr/bin/reelgate-spy", "./usr/share/doc/reelgate/copyright",
                     "./usr/share/doc/reelgate/changelog.gz"] + ["./usr/share/man/" + p for p in MAN_PAGES]:
            self.assertIn(path, listing)
        fields = run(["dpkg-deb", "-f", deb, "Package", "Depends", "Homepage"]).stdout.decode()
        self.assertIn("Package: reelgate", fields)
        self.assertRegex(fields, r"Depends: .*libc6 \(>= [0-9.]+\)", "worked out from the linked libraries")
        self.assertNotIn("example.invalid", fields)
        if shutil.which("lintian") and not harness.sanitized():
            # A packager's check: no error, no warning, pedantic tags too.
            result = subprocess.run(["lintian", "--pedantic", deb], capture_output=True, timeout=TIMEOUT)
            tags = [t for t in result.stdout.decode().splitlines() if t[:2] in ("E:", "W:", "P:")]
            self.assertEqual(tags, [], result.stderr.decode())
        unpacked = os.path.join(self.root, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        for name, folder in PROGRAMS.items():
            with self.subTest(stripped=name):
                symbols = run(["readelf", "-S", os.path.join(unpacked, "usr", folder, name)]).stdout.decode()
                self.assertNotIn(".debug_info", symbols)
                self.assertNotIn(".symtab", symbols)
        self.check_tree(os.path.join(unpacked, "usr"))


if __name__ == "__main__":
    unittest.main()
