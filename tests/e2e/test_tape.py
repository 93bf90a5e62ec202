"""The Tape program over real GNU tar volumes: what it restores, where it
puts it, and the one "Error" line the door reads when it cannot."""
import gzip
import io
import os
import re
import subprocess
import tarfile
import tempfile
import unittest

import harness

TAPE = harness.built("tools", "tape", "Tape")


def make_volume(path, members, compress=False, prefix=""):
    """A tar volume holding {name: bytes}; prefix "./" or "/" as some tar runs store names."""
    mode = "w:gz" if compress else "w"
    with tarfile.open(path, mode, format=tarfile.GNU_FORMAT) as tar:
        for name, data in members.items():
            info = tarfile.TarInfo(prefix + name)
            if isinstance(data, tuple):  # (type, target) for links
                info.type, info.linkname = data
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))


def door_column_number(line):
    """The error number as the door reads it: columns 7 to 9."""
    m = re.match(r" *(\d+)", line[6:9])
    return int(m.group(1)) if m else 0


class TapeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.vols = os.path.join(self.dir, "vols")
        self.rest = os.path.join(self.dir, "restore")
        os.mkdir(self.vols)
        os.mkdir(self.rest)
        self.env = {"PATH": os.environ["PATH"], "TAPE_VOLUMES": self.vols}

    def tearDown(self):
        self.tmp.cleanup()

    def tape(self, *args, env=None):
        run = subprocess.run([TAPE, *args], capture_output=True, env=env or self.env, timeout=60)
        self.assertEqual(run.stderr, b"", "Tape must keep quiet on standard error")
        return run.returncode, run.stdout.decode("latin-1")

    def restore(self, path, volume, rest=None, switches=("/O/V=",)):
        words = list(switches[:-1]) + [switches[-1] + str(volume)]
        return self.tape("RESTORE", path, rest if rest is not None else self.rest + "\\", *words)

    def assert_error(self, result, number):
        code, out = result
        self.assertNotEqual(code, 0)
        lines = out.splitlines()
        self.assertEqual(len(lines), 1, out)
        self.assertTrue(lines[0].startswith("Error "), out)
        self.assertEqual(door_column_number(lines[0]), number, out)

    def restored(self, name):
        with open(os.path.join(self.rest, name), "rb") as f:
            return f.read()

    def test_restores_under_the_name_asked_for_from_any_spelling(self):
        cases = [  # (stored member, prefix, compressed, asked for)
            ("backup/File.Zip", "", False, "\\BACKUP\\FILE.ZIP"),
            ("backup/File.Zip", "./", False, "\\BACKUP\\FILE.ZIP"),
            ("backup/File.Zip", "/", False, "/backup/file.zip"),
            ("BACKUP/DATA.ARC", "", True, "\\backup\\DATA.ARC"),
            ("top.txt", "", False, "\\TOP.TXT"),
        ]
        for member, prefix, compressed, asked in cases:
            with self.subTest(member=member, prefix=prefix, compressed=compressed):
                for f in os.listdir(self.rest):
                    os.unlink(os.path.join(self.rest, f))
                make_volume(os.path.join(self.vols, "VOL2.TAR"), {member: b"payload " + member.encode()},
                            compress=compressed, prefix=prefix)
                code, out = self.restore(asked, 2)
                self.assertEqual(code, 0, out)
                self.assertFalse(out.startswith("Error"))
                name = asked.replace("/", "\\").split("\\")[-1]
                self.assertEqual(os.listdir(self.rest), [name])
                self.assertEqual(self.restored(name), b"payload " + member.encode())

    def test_volume_named_by_its_own_setting_or_missing(self):
        elsewhere = os.path.join(self.dir, "tape-image.tgz")
        make_volume(elsewhere, {"docs/readme.txt": b"hi"}, compress=True)
        env = dict(self.env, TAPE_VOLUME_7=elsewhere)
        code, out = self.tape("RESTORE", "\\DOCS\\README.TXT", self.rest, "/O/V=7", env=env)
        self.assertEqual(code, 0, out)
        self.assertEqual(self.restored("README.TXT"), b"hi")
        self.assert_error(self.restore("\\DOCS\\README.TXT", 4), 45)
        no_setting = {"PATH": os.environ["PATH"]}
        self.assert_error(self.tape("RESTORE", "\\A.ZIP", self.rest, "/O/V=1", env=no_setting), 45)

    def test_failures_give_the_doors_numbers(self):
        make_volume(os.path.join(self.vols, "VOL1.TAR"), {"backup/a.zip": b"a", "backup/dir.zip/x": b"x"})
        with open(os.path.join(self.vols, "VOL3.TAR"), "wb") as f:
            f.write(os.urandom(2048))
        with open(os.path.join(self.vols, "VOL4.TAR"), "wb") as f:
            f.write(gzip.compress(b"x" * 10000)[:60])
        cases = [
            ("not on the volume", ("\\BACKUP\\B.ZIP", 1), 46),
            ("a directory member", ("\\BACKUP\\DIR.ZIP", 1), 46),
            ("volume that does not exist", ("\\BACKUP\\A.ZIP", 9), 45),
            ("unreadable archive", ("\\BACKUP\\A.ZIP", 3), 14),
            ("truncated compressed archive", ("\\BACKUP\\A.ZIP", 4), 14),
            ("restore directory missing", ("\\BACKUP\\A.ZIP", 1, self.dir + "/nowhere/"), 42),
            ("path naming no file", ("\\BACKUP\\", 1), 46),
            ("path climbing out", ("\\BACKUP\\..\\..\\A.ZIP", 1), 46),
        ]
        for what, args, number in cases:
            with self.subTest(what):
                self.assert_error(self.restore(*args), number)
        self.assertEqual(os.listdir(self.rest), [], "a failure leaves nothing behind")

    def test_overwrite_only_with_o(self):
        make_volume(os.path.join(self.vols, "VOL1.TAR"), {"a.zip": b"new"})
        with open(os.path.join(self.rest, "A.ZIP"), "wb") as f:
            f.write(b"old")
        self.assert_error(self.restore("\\A.ZIP", 1, switches=("/V=",)), 12)
        self.assertEqual(self.restored("A.ZIP"), b"old")
        code, out = self.restore("\\A.ZIP", 1, switches=("/o", "/v="))
        self.assertEqual(code, 0, out)
        self.assertEqual(self.restored("A.ZIP"), b"new")

    def test_links_in_the_archive_never_reach_outside(self):
        outside = os.path.join(self.dir, "secret")
        with open(outside, "wb") as f:
            f.write(b"keep")
        make_volume(os.path.join(self.vols, "VOL1.TAR"), {
            "evil.zip": (tarfile.SYMTYPE, outside),
            "../escape.zip": b"out",
        })
        self.assert_error(self.restore("\\EVIL.ZIP", 1), 46)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "escape.zip")))
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"keep")
        self.assertEqual(os.listdir(self.rest), [])

    def test_bad_command_lines(self):
        for args in [(), ("RESTORE",), ("LIST", "\\A", self.rest, "/V=1"),
                     ("RESTORE", "\\A", self.rest, "/X"), ("RESTORE", "\\A", self.rest, "/O")]:
            with self.subTest(args=args):
                code, out = self.tape(*args)
                self.assertNotEqual(code, 0)
                self.assertTrue(out.startswith("Error "), out)
                self.assertNotEqual(door_column_number(out), 0)


if __name__ == "__main__":
    unittest.main()
