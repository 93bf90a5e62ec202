"""cmake --install into a scratch prefix gives a sysop's tree: the three
programs that run, manual pages that open, the example node files; and
cpack makes a Debian package holding the same tree under /usr."""
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

TIMEOUT = 300  # a guard against a hang, never a measure of speed
PROGRAMS = ["reelgate", "Tape", "dlz.com", "reelgate-spy"]
MAN_PAGES = ["man1/reelgate.1", "man1/Tape.1", "man1/dlz.com.1", "man1/reelgate-spy.1", "man5/reelgate.cfg.5", "man5/HINGEWRK.CTL.5"]
EXAMPLES = ["reelgate.cfg", "HINGEWRK.CTL", "README"]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=TIMEOUT, check=True, **kwargs)


class Install(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def check_tree(self, prefix):
        for name in PROGRAMS:
            with self.subTest(program=name):
                result = run([os.path.join(prefix, "bin", name), "--version"], stdin=subprocess.DEVNULL)
                self.assertTrue(result.stdout.decode().startswith(name + " "), result.stdout)
        for page in MAN_PAGES:
            with self.subTest(page=page):
                path = os.path.join(prefix, "share", "man", page)
                result = run(["man", "--warnings", "-l", path], env=dict(os.environ, MANPAGER="cat", PAGER="cat",
                                                                     MANWIDTH="80"))
                self.assertEqual(result.stderr.decode(), "", "the page formats without warnings")
                self.assertIn("NAME", result.stdout.decode())
                self.assertIn("EXAMPLE", result.stdout.decode())
        docs = os.path.join(prefix, "share", "doc", "reelgate")
        for name in EXAMPLES:
            self.assertTrue(os.path.isfile(os.path.join(docs, "examples", name)), name)
        with open(os.path.join(docs, "examples", "reelgate.cfg"), "rb") as f:
            self.assertEqual(len(f.read().split(b"\r\n")) - 1, 12, "twelve numbered lines")
        for name in ("copyright", "CHANGELOG", "README.md"):
            self.assertTrue(os.path.isfile(os.path.join(docs, name)), name)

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
        print(listing)
        for path in ["./usr/bin/reelgate", "./usr/bin/Tape", "./usr/bin/dlz.com", "./usr/bin/reelgate-spy",
                     "./usr/share/doc/reelgate/copyright"] + ["./usr/share/man/" + p for p in MAN_PAGES]:
            self.assertIn(path, listing)
        fields = run(["dpkg-deb", "-f", deb, "Package", "Depends"]).stdout.decode()
        self.assertIn("Package: reelgate", fields)
        self.assertIn("tar", fields)
        unpacked = os.path.join(self.root, "unpacked")
        run(["dpkg-deb", "-x", deb, unpacked])
        self.check_tree(os.path.join(unpacked, "usr"))


if __name__ == "__main__":
    unittest.main()
