"""dlz.com: the access word, DOS wildcards, and the places it refuses."""
import os
import subprocess
import tempfile
import unittest

import harness

DLZ = harness.built("tools", "dlz", "dlz.com")


class DlzTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.tmp.name, "Restore")
        os.mkdir(self.dir)
        for name in ["A.ZIP", "b.zip", "C.Zip", "D.TXT", "NOEXT", ".ZIP", "E.ZIPX", "F.ZI"]:
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(name)
        os.mkdir(os.path.join(self.dir, "SUB.ZIP"))
        with open(os.path.join(self.dir, "SUB.ZIP", "IN.ZIP"), "w") as f:
            f.write("deep")
        self.outside = os.path.join(self.tmp.name, "KEEP.ZIP")
        with open(self.outside, "w") as f:
            f.write("keep")
        os.symlink(self.outside, os.path.join(self.dir, "LINK.ZIP"))

    def tearDown(self):
        self.tmp.cleanup()

    def dlz(self, *args, word="Marigold"):
        env = {"PATH": os.environ["PATH"]}
        if word is not None:
            env["DLZ_ACCESS_WORD"] = word
        run = subprocess.run([DLZ, *args], capture_output=True, env=env, timeout=30)
        return run.returncode, run.stdout.decode()

    def left(self):
        return sorted(os.listdir(self.dir))

    def dos_dir(self):
        return self.dir.replace("/", "\\").upper().replace("RESTORE", "restore") + "\\"

    def test_wildcards_delete_only_matching_regular_files(self):
        everything = self.left()
        cases = [
            ("*.ZIP", {"A.ZIP", "b.zip", "C.Zip", ".ZIP"}),
            ("*.", {"NOEXT"}),
            ("?.ZI", {"F.ZI"}),
            ("*.TXT", {"D.TXT"}),
            ("*.BAK", set()),
        ]
        for pattern, gone in cases:
            with self.subTest(pattern=pattern):
                self.setUp()
                code, out = self.dlz("Marigold", self.dos_dir() + pattern)
                self.assertEqual(code, 0, out)
                self.assertEqual(set(everything) - set(self.left()), gone, out)
                self.assertTrue(os.path.exists(os.path.join(self.dir, "SUB.ZIP", "IN.ZIP")))
                with open(self.outside) as f:
                    self.assertEqual(f.read(), "keep")
                self.tearDown()

    def test_refusals_delete_nothing(self):
        before = self.left()
        cases = [
            ("setting unset", ("Marigold", self.dir + "/*.ZIP"), None, "DLZ_ACCESS_WORD"),
            ("setting empty", ("Marigold", self.dir + "/*.ZIP"), "", "DLZ_ACCESS_WORD"),
            ("wrong word", ("marigold", self.dir + "/*.ZIP"), "Marigold", "wrong access word"),
            ("word missing (door passed an empty one)", (self.dir + "/*.ZIP",), "Marigold", "use:"),
            ("root directory", ("Marigold", "\\*.ZIP"), "Marigold", "root"),
            ("root reached by climbing", ("Marigold", self.dir + "/../../../../../../*.ZIP"), "Marigold", "root"),
            ("no directory", ("Marigold", "*.ZIP"), "Marigold", "no directory"),
            ("missing directory", ("Marigold", self.dir + "/nope/*.ZIP"), "Marigold", "refused"),
            ("directory but no pattern", ("Marigold", self.dir + "\\"), "Marigold", "no file name"),
        ]
        for what, args, word, said in cases:
            with self.subTest(what):
                code, out = self.dlz(*args, word=word)
                self.assertNotEqual(code, 0)
                self.assertIn("refused", out)
                self.assertIn(said, out)
                self.assertEqual(self.left(), before)


if __name__ == "__main__":
    unittest.main()
