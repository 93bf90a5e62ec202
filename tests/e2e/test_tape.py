"""The Tape program over volumes of every kind: what it restores, where it
puts it, and the one "Error" line the door reads when it cannot."""
import io
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import harness
import volumes

TAPE = harness.built("tools", "tape", "Tape")


def door_column_number(line):
    """The error number as the door reads it: columns 7 to 9."""
    m = re.match(r" *(\d+)", line[6:9])
    return int(m.group(1)) if m else 0


class TapeCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.vols = os.path.join(self.dir, "vols")
        self.rest = os.path.join(self.dir, "restore")
        self.cats = os.path.join(self.dir, "catalogs")
        os.mkdir(self.vols)
        os.mkdir(self.rest)
        self.env = {"PATH": os.environ["PATH"], "TAPE_VOLUMES": self.vols, "TAPE_CATALOGS": self.cats}

    def tearDown(self):
        self.tmp.cleanup()

    def tape(self, *args, env=None):
        run = subprocess.run([TAPE, *args], capture_output=True, env=env or self.env, timeout=120)
        self.assertEqual(run.stderr, b"", "Tape must keep quiet on standard error")
        return run.returncode, run.stdout.decode("latin-1")

    def restore(self, path, volume, rest=None, switches=("/O/V=",), env=None):
        words = list(switches[:-1]) + [switches[-1] + str(volume)]
        return self.tape("RESTORE", path, rest if rest is not None else self.rest + "\\", *words, env=env)

    def assert_error(self, result, number, words=None):
        code, out = result
        self.assertNotEqual(code, 0)
        lines = out.splitlines()
        self.assertEqual(len(lines), 1, out)
        self.assertTrue(lines[0].startswith("Error "), out)
        self.assertEqual(door_column_number(lines[0]), number, out)
        if words:
            self.assertIn(words, lines[0])

    def assert_restored(self, result, name, data):
        code, out = result
        self.assertEqual(code, 0, out)
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertFalse(out.startswith("Error"), out)
        self.assertEqual(self.restored(name), data)

    def restored(self, name):
        with open(os.path.join(self.rest, name), "rb") as f:
            return f.read()

    def empty_restore(self):
        for f in os.listdir(self.rest):
            os.unlink(os.path.join(self.rest, f))


class Kinds(TapeCase):
    def members(self):
        members = {"archive/first.txt": b"the first member\r\n"}
        for i in range(40):
            members["archive/m%02d.bin" % i] = os.urandom(300 + 97 * i)
        members["archive/Last.Zip"] = os.urandom(70000)
        return members

    def test_every_kind_restores_first_middle_and_last_before_and_after_its_catalog(self):
        members = self.members()
        asked = [("\\ARCHIVE\\FIRST.TXT", "archive/first.txt"), ("/Archive/M20.BIN", "archive/m20.bin"),
                 ("\\archive\\LAST.ZIP", "archive/Last.Zip")]
        for label, file_name, make, program in volumes.KINDS:
            with self.subTest(label):
                if program and not shutil.which(program):
                    self.skipTest(program + " is not installed")
                shutil.rmtree(self.vols)
                shutil.rmtree(self.cats, ignore_errors=True)
                os.mkdir(self.vols)
                make(os.path.join(self.vols, file_name), members)
                for read in ("from the volume", "by its catalog"):
                    for path, member in asked:
                        self.empty_restore()
                        name = re.split(r"[\\/]", path)[-1]
                        self.assert_restored(self.restore(path, 1), name, members[member])
                    self.assert_error(self.restore("\\ARCHIVE\\NOPE.TXT", 1), 46, "not on volume 1")
                    self.assertEqual(len(os.listdir(self.cats)), 1, "a volume read through leaves its catalog")
                self.empty_restore()

    def test_a_fifo_volume_is_read_as_a_stream_and_gets_no_catalog(self):
        fifo = os.path.join(self.dir, "tape-fifo")
        os.mkfifo(fifo)
        data = os.urandom(200000)
        source = os.path.join(self.dir, "source.tar")
        volumes.tar(source, {"a/one.txt": b"1", "a/two.bin": data, "a/three.txt": b"3"})
        env = dict(self.env, TAPE_VOLUME_3=fifo)
        writer = subprocess.Popen(["sh", "-c", 'cat "$1" > "$2"', "sh", source, fifo])
        try:
            self.assert_restored(self.restore("\\A\\TWO.BIN", 3, env=env), "TWO.BIN", data)
        finally:
            writer.kill()
            writer.wait()
        self.assertFalse(os.path.exists(self.cats))


class Names(TapeCase):
    def test_volume_files_by_number_with_any_extension(self):
        volumes.tar(os.path.join(self.vols, "VOL2.TAR.GZ"), {"d/two.txt": b"two"}, "w:gz")
        volumes.zip_volume(os.path.join(self.vols, "vol3.zip"), {"d/three.txt": b"three"})
        volumes.tar(os.path.join(self.vols, "VOL12.TAR"), {"d/twelve.txt": b"12"})
        self.assert_restored(self.restore("\\D\\TWO.TXT", 2), "TWO.TXT", b"two")
        self.assert_restored(self.restore("\\D\\THREE.TXT", 3), "THREE.TXT", b"three")
        self.assert_restored(self.restore("\\D\\TWELVE.TXT", 12), "TWELVE.TXT", b"12")
        self.assert_error(self.restore("\\D\\TWELVE.TXT", 1), 45, "VOL1")  # VOL1 never takes VOL12

    def test_two_files_for_one_volume_are_named_both(self):
        volumes.tar(os.path.join(self.vols, "VOL4.TAR"), {"a.txt": b"a"})
        volumes.zip_volume(os.path.join(self.vols, "VOL4.ZIP"), {"a.txt": b"a"})
        code, out = self.restore("\\A.TXT", 4)
        self.assert_error((code, out), 45)
        self.assertIn("VOL4.TAR", out)
        self.assertIn("VOL4.ZIP", out)
        self.assertEqual(os.listdir(self.rest), [])

    def test_volume_named_by_its_own_setting_or_missing(self):
        elsewhere = os.path.join(self.dir, "tape-image.tgz")
        volumes.tar(elsewhere, {"docs/readme.txt": b"hi"}, "w:gz")
        env = dict(self.env, TAPE_VOLUME_7=elsewhere)
        code, out = self.tape("RESTORE", "\\DOCS\\README.TXT", self.rest, "/O/V=7", env=env)
        self.assertEqual(code, 0, out)
        self.assertEqual(self.restored("README.TXT"), b"hi")
        self.assert_error(self.restore("\\DOCS\\README.TXT", 4), 45)
        no_setting = {"PATH": os.environ["PATH"]}
        self.assert_error(self.tape("RESTORE", "\\A.ZIP", self.rest, "/O/V=1", env=no_setting), 45)

    def test_overwrite_only_with_o(self):
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {"a.zip": b"new"})
        with open(os.path.join(self.rest, "A.ZIP"), "wb") as f:
            f.write(b"old")
        self.assert_error(self.restore("\\A.ZIP", 1, switches=("/V=",)), 12)
        self.assertEqual(self.restored("A.ZIP"), b"old")
        code, out = self.restore("\\A.ZIP", 1, switches=("/o", "/v="))
        self.assertEqual(code, 0, out)
        self.assertEqual(self.restored("A.ZIP"), b"new")

    def test_bad_command_lines(self):
        for args in [(), ("RESTORE",), ("LIST", "\\A", self.rest, "/V=1"), ("DIR", "/V=1"),
                     ("RESTORE", "\\A", self.rest, "/X"), ("RESTORE", "\\A", self.rest, "/O"), ("CATALOG", "/O/V=1")]:
            with self.subTest(args=args):
                code, out = self.tape(*args)
                self.assertNotEqual(code, 0)
                self.assertTrue(out.startswith("Error "), out)
                self.assertNotEqual(door_column_number(out), 0)


class Hostile(TapeCase):
    """Volumes made to do harm: each gives its error, and nothing reaches
    outside the restore directory."""

    def outside(self):
        found = []
        for top, dirs, files in os.walk(self.dir):
            if top.startswith(self.cats):
                continue
            found += [os.path.relpath(os.path.join(top, f), self.dir) for f in files + dirs
                      if os.path.join(top, f) != self.cats]
        return sorted(found)

    def test_hostile_members(self):
        secret = os.path.join(self.dir, "secret")
        with open(secret, "wb") as f:
            f.write(b"keep")
        cases = [  # (what, members, asked, number, words)
            ("a member climbing out", {"../escape.txt": b"out"}, "\\ESCAPE.TXT", 46, "not on volume"),
            ("a path climbing out", {"a.txt": b"a"}, "\\X\\..\\..\\A.TXT", 46, "names no file"),
            ("a symbolic link", {"evil.zip": (tarfile.SYMTYPE, secret)}, "\\EVIL.ZIP", 46, "symbolic link"),
            ("a hard link", {"a.txt": b"a", "hard.zip": (tarfile.LNKTYPE, "a.txt")}, "\\HARD.ZIP", 46, "hard link"),
            ("a device", {"dev.zip": (tarfile.CHRTYPE, "")}, "\\DEV.ZIP", 46, "device"),
            ("a FIFO", {"fifo.zip": (tarfile.FIFOTYPE, "")}, "\\FIFO.ZIP", 46, "FIFO"),
            ("a directory", {"dir.zip/x": b"x"}, "\\DIR.ZIP", 46, "directory"),
        ]
        for what, members, asked, number, words in cases:
            with self.subTest(what):
                volumes.tar(os.path.join(self.vols, "VOL1.TAR"), members)
                if what == "a directory":
                    volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {"dir.zip": (tarfile.DIRTYPE, ""), "dir.zip/x": b"x"})
                before = self.outside()
                for read in ("from the volume", "by its catalog"):
                    self.assert_error(self.restore(asked, 1), number, words)
                    self.assert_error(self.restore("\\NOT-THERE", 1), 46)  # reads it through: a catalog
                self.assertEqual(self.outside(), before)
                self.assertEqual(os.listdir(self.rest), [])
                shutil.rmtree(self.cats, ignore_errors=True)
        with open(secret, "rb") as f:
            self.assertEqual(f.read(), b"keep")

    def test_an_absolute_member_lands_in_the_restore_directory_only(self):
        target = os.path.join(self.dir, "abs", "x.txt")
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {target: b"inside"})
        asked = target.replace("/", "\\")
        self.assert_restored(self.restore(asked, 1), "x.txt", b"inside")
        self.assertFalse(os.path.exists(target))

    def test_the_first_of_duplicate_names_is_restored_with_or_without_catalog(self):
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {"dup.txt": b"first", "x.txt": b"x", "DUP.TXT": b"second"})
        for read in ("from the volume", "by its catalog"):
            self.assert_restored(self.restore("\\DUP.TXT", 1), "DUP.TXT", b"first")
            self.assert_error(self.restore("\\NONE", 1), 46)
        code, out = self.tape("LIST", "/V=1", "DUP.*")
        self.assertEqual(out.splitlines(), ["dup.txt\t5\t" + out.split("\t")[2].strip()], out)

    def test_damaged_volumes_say_where(self):
        big = os.urandom(300000)
        # Deflate's own codes find a flipped byte in text; in incompressible
        # bytes only the gzip trailer would, past the member asked for.
        text = b"".join(b"line %d of the sysop's notes\r\n" % i for i in range(20000))
        whole = os.path.join(self.dir, "whole.tgz")
        volumes.tar(whole, {"a.txt": b"a", "b.txt": text, "c.txt": b"c"}, "w:gz")
        with open(whole, "rb") as f:
            data = f.read()
        flipped = bytearray(data)
        for i in range(len(data) // 2, len(data) // 2 + 64):
            flipped[i] ^= 0x5A
        plain = os.path.join(self.dir, "plain.tar")
        volumes.tar(plain, {"a.txt": b"a", "b.bin": big, "c.txt": b"c"})
        with open(plain, "rb") as f:
            cut_plain = f.read()[:150000]
        resync = os.path.join(self.dir, "resync.tar")
        with tarfile.open(resync, "w") as t:  # a directory carrying bytes: libarchive skips over the damage
            for name, member in (("a.txt", b"a"), ("./", b"q"), ("c.txt", b"c")):
                info = tarfile.TarInfo(name)
                info.size = len(member)
                t.addfile(info, io.BytesIO(member))
        with open(resync, "rb") as f:
            skipped = f.read()
        cases = [  # (what, volume bytes, asked, words)
            ("damage skipped over", skipped, "\\C.TXT", "damaged at member 3"),
            ("truncated gzip", data[:len(data) // 2], "\\C.TXT", "damaged at member 2"),
            ("corrupted gzip", bytes(flipped), "\\C.TXT", "damaged at member"),
            ("truncated tar", cut_plain, "\\B.BIN", "damaged at member 2"),
            ("not a volume", os.urandom(4096), "\\A.TXT", "not a volume Tape can read"),
            ("empty", b"", "\\A.TXT", "volume 1"),
        ]
        for what, content, asked, words in cases:
            with self.subTest(what):
                self.empty_restore()
                with open(os.path.join(self.vols, "VOL1.TAR"), "wb") as f:
                    f.write(content)
                self.assert_error(self.restore(asked, 1), 14, words)
                self.assertEqual(os.listdir(self.rest), [])
        self.assertFalse(os.path.exists(self.cats) and os.listdir(self.cats), "no catalog of a damaged volume")

    def test_encrypted_zip_member(self):
        if not shutil.which("zip"):
            self.skipTest("zip is not installed")
        top = volumes.tree({"secret.txt": b"hidden words", "open.txt": b"open"})
        try:
            subprocess.run(["zip", "-q", "-P", "pass", os.path.join(self.vols, "VOL1.ZIP"), "secret.txt"], cwd=top,
                           check=True)
            subprocess.run(["zip", "-q", os.path.join(self.vols, "VOL1.ZIP"), "open.txt"], cwd=top, check=True)
        finally:
            shutil.rmtree(top)
        for read in ("from the volume", "by its catalog"):
            self.assert_error(self.restore("\\SECRET.TXT", 1), 65, "encrypted")
            self.assert_restored(self.restore("\\OPEN.TXT", 1), "OPEN.TXT", b"open")
            self.assert_error(self.restore("\\NONE", 1), 46)
        self.assertEqual(os.listdir(self.rest), ["OPEN.TXT"])

    def test_a_zip_bomb_is_refused(self):
        volumes.zip_volume(os.path.join(self.vols, "VOL1.ZIP"), {"bomb.txt": bytes(64 << 20)})
        self.assert_error(self.restore("\\BOMB.TXT", 1), 14, "zip bomb")
        self.assertEqual(os.listdir(self.rest), [])
        volumes.tar(os.path.join(self.vols, "VOL1.ZIP"), {"bomb.txt": bytes(64 << 20)}, "w:xz")
        self.assert_error(self.restore("\\BOMB.TXT", 1), 14, "zip bomb")
        self.assertEqual(os.listdir(self.rest), [])


if __name__ == "__main__":
    unittest.main()
