"""Tape's catalogs, its sysop commands, and what it leaves behind when it is
stopped or the restore directory fills: a catalog is believed only for the
volume it was made of, two Tapes making one leave one whole catalog, and a
cut or full restore leaves no scratch directory and no half file."""
import os
import signal
import struct
import subprocess
import time
import unittest

import volumes
from test_tape import TAPE, TapeCase

HEADER = 128


def catalog_hash(data):
    """The catalog's own hash: 8-byte little-endian words, the tail padded."""
    mask = 2**64 - 1
    h = 14695981039346656037
    for at in range(0, len(data), 8):
        h = ((h ^ int.from_bytes(data[at:at + 8], "little")) * 0x9E3779B97F4A7C15) & mask
        h ^= h >> 29
    return ((h ^ len(data)) * 1099511628211) & mask


def whole_catalog(path):
    """The catalog's header holds its own length and a checksum of itself."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER or not data.startswith(b"Tape catalog v1\n"):
        return False
    length, = struct.unpack_from("<Q", data, 16)
    checksum, = struct.unpack_from("<Q", data, 120)
    return length == len(data) and checksum == catalog_hash(data[:120])


class Catalogs(TapeCase):
    def catalogs(self):
        return sorted(os.listdir(self.cats)) if os.path.isdir(self.cats) else []

    def test_a_catalog_is_made_when_a_volume_is_read_through_and_by_catalog(self):
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {"a/one.txt": b"1", "a/two.txt": b"22"})
        self.assert_restored(self.restore("\\A\\ONE.TXT", 1), "ONE.TXT", b"1")
        self.assertEqual(self.catalogs(), [], "a restore that stops early makes no catalog")
        code, out = self.tape("CATALOG", "/V=1")
        self.assertEqual(code, 0, out)
        self.assertRegex(out, r"^Catalog of volume 1 made: 2 members in .*VOL1\.TAR-[0-9a-f]{16}\.catalog\n$")
        code, out = self.tape("CATALOG", "/v=1")
        self.assertIn("up to date", out)
        self.assertEqual(len(self.catalogs()), 1)
        self.assertTrue(whole_catalog(os.path.join(self.cats, self.catalogs()[0])))
        self.assert_error(self.tape("CATALOG", "/V=5"), 45)

    def test_a_catalog_is_believed_only_for_the_volume_it_was_made_of(self):
        # Two members of one size swap places: a catalog believed wrongly
        # restores the other member's bytes.
        one, two = os.urandom(5000), os.urandom(5000)
        vol = os.path.join(self.vols, "VOL1.TAR")

        def replaced(path):  # another file of the same size and date in its place
            st = os.stat(path)
            volumes.tar(path + ".new", {"x/one.bin": two, "x/two.bin": one})
            os.utime(path + ".new", ns=(st.st_atime_ns, st.st_mtime_ns))
            os.rename(path + ".new", path)

        def rewritten(path):  # the same file rewritten, its date put back
            st = os.stat(path)
            volumes.tar(path + ".new", {"x/one.bin": two, "x/two.bin": one})
            with open(path + ".new", "rb") as f, open(path, "r+b") as g:
                g.write(f.read())
            os.unlink(path + ".new")
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))

        def touched(path):  # the same bytes under a new date: believed again after a rebuild
            volumes.tar(path, {"x/one.bin": two, "x/two.bin": one})
            os.utime(path, (1, 1))

        def damaged(path):  # the catalog itself: a byte of a record changed
            volumes.tar(path, {"x/one.bin": two, "x/two.bin": one})
            cat = os.path.join(self.cats, self.catalogs()[0])
            with open(cat, "r+b") as f:
                data = bytearray(f.read())
                data[-40] ^= 1
                f.seek(0)
                f.write(data)

        def foreign(path):  # another volume's catalog under this volume's name
            other = os.path.join(self.vols, "VOL2.TAR")
            volumes.tar(other, {"x/one.bin": one, "x/two.bin": two, "x/three.bin": b"3"})
            self.assert_error(self.restore("\\NONE", 2), 46)
            mine = [c for c in self.catalogs() if c.startswith("VOL1")][0]
            theirs = [c for c in self.catalogs() if c.startswith("VOL2")][0]
            volumes.tar(path, {"x/one.bin": two, "x/two.bin": one})
            os.replace(os.path.join(self.cats, theirs), os.path.join(self.cats, mine))

        def shared(path):  # a catalog others may write, made to name this volume: never believed
            cat = os.path.join(self.cats, self.catalogs()[0])
            volumes.tar(path, {"x/one.bin": two, "x/two.bin": one})
            st = os.stat(path)
            with open(cat, "r+b") as f:
                data = bytearray(f.read())
                struct.pack_into("<QQQQQQQ", data, 24, st.st_size, st.st_mtime_ns // 10**9, st.st_mtime_ns % 10**9,
                                 st.st_ctime_ns // 10**9, st.st_ctime_ns % 10**9, st.st_dev, st.st_ino)
                struct.pack_into("<Q", data, 120, catalog_hash(data[:120]))
                f.seek(0)
                f.write(data)
            os.chmod(cat, 0o666)

        for change in (replaced, rewritten, touched, damaged, foreign, shared):
            with self.subTest(change.__name__):
                volumes.tar(vol, {"x/one.bin": one, "x/two.bin": two})
                os.utime(vol, (1000000, 1000000))
                if os.path.isdir(self.cats):
                    for c in self.catalogs():
                        os.unlink(os.path.join(self.cats, c))
                self.assert_error(self.restore("\\NONE", 1), 46)  # makes the catalog
                self.assert_restored(self.restore("\\X\\ONE.BIN", 1), "ONE.BIN", one)
                change(vol)
                self.assert_restored(self.restore("\\X\\ONE.BIN", 1), "ONE.BIN", two)
                self.assert_restored(self.restore("\\X\\TWO.BIN", 1), "TWO.BIN", one)
                self.assert_error(self.restore("\\NONE", 1), 46)  # rebuilt
                self.assert_restored(self.restore("\\X\\TWO.BIN", 1), "TWO.BIN", one)

    def test_two_tapes_making_one_catalog_leave_one_whole_catalog(self):
        members = {"d/f%05d.txt" % i: b"x" * (i % 7) for i in range(20000)}
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), members)
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                runs = [subprocess.Popen([TAPE, "CATALOG", "/V=1"], env=self.env, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE) for _ in range(4)]
                for run in runs:
                    out, err = run.communicate(timeout=120)
                    self.assertEqual(run.returncode, 0, out)
                    self.assertEqual(err, b"")
                self.assertEqual(len(self.catalogs()), 1, self.catalogs())
                self.assertTrue(whole_catalog(os.path.join(self.cats, self.catalogs()[0])))
                code, out = self.tape("LIST", "/V=1")
                self.assertEqual(len(out.splitlines()), 20000)
                os.unlink(os.path.join(self.cats, self.catalogs()[0]))

    def test_the_default_catalog_directory_is_the_users_cache(self):
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {"a.txt": b"a"})
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        before = sorted(os.listdir(self.vols))
        env = {"PATH": os.environ["PATH"], "TAPE_VOLUMES": self.vols, "HOME": home}
        self.assert_error(self.restore("\\NONE", 1, env=env), 46)
        self.assertEqual(len(os.listdir(os.path.join(home, ".cache", "reelgate", "tape"))), 1)
        xdg = os.path.join(self.dir, "xdg")
        self.assert_error(self.restore("\\NONE", 1, env=dict(env, XDG_CACHE_HOME=xdg)), 46)
        self.assertEqual(len(os.listdir(os.path.join(xdg, "reelgate", "tape"))), 1)
        self.assertEqual(sorted(os.listdir(self.vols)), before, "nothing is written beside the volumes")

    def test_no_usable_catalog_directory_still_restores(self):
        volumes.tar(os.path.join(self.vols, "VOL1.TAR"), {"a.txt": b"a"})
        blocker = os.path.join(self.dir, "a-file")
        with open(blocker, "w") as f:
            f.write("not a directory")
        for setting in (blocker, os.path.join(blocker, "below")):
            env = dict(self.env, TAPE_CATALOGS=setting)
            self.assert_error(self.restore("\\NONE", 1, env=env), 46)
            self.assert_restored(self.restore("\\A.TXT", 1, env=env), "A.TXT", b"a")
        no_home = {"PATH": os.environ["PATH"], "TAPE_VOLUMES": self.vols}
        self.assert_restored(self.restore("\\A.TXT", 1, env=no_home), "A.TXT", b"a")
        self.assert_error(self.tape("CATALOG", "/V=1", env=no_home), 14, "TAPE_CATALOGS")

    def test_list_with_dos_wildcards(self):
        volumes.zip_volume(os.path.join(self.vols, "VOL1.ZIP"), {
            "Files/Games.Zip": b"g" * 10, "files/tools.arc": b"t", "files/readme": b"r" * 3,
            "other/games.zip": b"o", "Files/sub/": b""})
        cases = [  # (pattern, paths listed)
            (None, ["Files/Games.Zip", "files/tools.arc", "files/readme", "other/games.zip"]),
            ("*.ZIP", ["Files/Games.Zip", "other/games.zip"]),
            ("files\\*.*", ["Files/Games.Zip", "files/tools.arc", "files/readme"]),
            ("/OTHER/G?MES.ZIP", ["other/games.zip"]),
            ("*.TXT", []),
        ]
        for read in ("from the volume", "by its catalog"):
            for pattern, paths in cases:
                with self.subTest(read=read, pattern=pattern):
                    code, out = self.tape("LIST", "/V=1", *([pattern] if pattern else []))
                    self.assertEqual(code, 0, out)
                    lines = [line.split("\t") for line in out.splitlines()]
                    self.assertEqual([line[0] for line in lines], paths)
                    for line in lines:
                        self.assertRegex(line[2], r"^2024-01-02 \d\d:04:06$")
            self.assertEqual(len(self.catalogs()), 1)
        code, out = self.tape("LIST", "/V=1", "*.ZIP")
        self.assertEqual(out.splitlines()[0].split("\t")[1], "10")


class Leftovers(TapeCase):
    def leftovers(self):
        return sorted(os.listdir(self.rest))

    def test_a_restore_cut_by_a_signal_leaves_nothing(self):
        """The door stops Tape's process group with SIGTERM (SIGKILL 2 s
        later); a hang-up or ^C at a console is the same to Tape."""
        source = os.path.join(self.dir, "source.tar")
        volumes.tar(source, {"big/file.bin": os.urandom(4 << 20)})
        with open(source, "rb") as f:
            head = f.read(1 << 20)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                fifo = os.path.join(self.dir, "fifo-" + sig.name)
                os.mkfifo(fifo)
                env = dict(self.env, TAPE_VOLUME_2=fifo)
                tape = subprocess.Popen([TAPE, "RESTORE", "\\BIG\\FILE.BIN", self.rest, "/O/V=2"], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                try:
                    with open(fifo, "wb") as writer:
                        writer.write(head)  # the tape stalls after its first megabyte
                        writer.flush()
                        deadline = time.monotonic() + 30
                        while time.monotonic() < deadline:
                            partial = [os.path.join(self.rest, d, "FILE.BIN") for d in self.leftovers()]
                            if partial and os.path.exists(partial[0]) and os.path.getsize(partial[0]) > 0:
                                break
                            time.sleep(0.01)
                        else:
                            self.fail("Tape never began writing the file: %s" % self.leftovers())
                        self.assertRegex(self.leftovers()[0], r"^\.Tape-")
                        os.killpg(tape.pid, sig)
                        tape.wait(timeout=2)  # ended before the door's SIGKILL would come
                finally:
                    if tape.poll() is None:
                        os.killpg(tape.pid, signal.SIGKILL)
                        tape.wait()
                self.assertEqual(tape.returncode, -sig)
                self.assertEqual(tape.stderr.read(), b"")
                self.assertEqual(self.leftovers(), [], "no scratch directory and no partial file")

    def mount(self, kind):
        """A tiny filesystem at restore/ (tmpfs, or ext2 on a loop device);
        needs root."""
        if os.geteuid() != 0:
            self.skipTest("mounting a tiny filesystem needs root")
        if kind == "tmpfs":
            command = ["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", self.rest]
        else:
            image = os.path.join(self.dir, "small.img")
            subprocess.run(["truncate", "-s", "2M", image], check=True)
            made = subprocess.run(["mkfs.ext2", "-q", "-F", "-m", "0", "-b", "1024", image], capture_output=True)
            if made.returncode != 0:
                self.skipTest("mkfs.ext2 failed: %s" % made.stderr)
            command = ["mount", "-o", "loop", image, self.rest]
        result = subprocess.run(command, capture_output=True)
        if result.returncode != 0:
            self.skipTest("cannot mount %s: %s" % (kind, result.stderr.decode()))
        self.addCleanup(subprocess.run, ["umount", self.rest], check=True)
        for entry in os.listdir(self.rest):  # ext2's lost+found
            os.rmdir(os.path.join(self.rest, entry))
        st = os.statvfs(self.rest)
        return st.f_bavail * st.f_frsize

    def test_a_full_restore_directory_gives_disk_full_and_no_half_file(self):
        for kind in ("tmpfs", "ext2"):
            for compressed in (False, True):
                with self.subTest(kind=kind, compressed=compressed):
                    room = self.mount(kind)
                    # On ext2 a file of exactly the free blocks also needs blocks of
                    # its own to find them: it fills the disk while it is written.
                    size = room if kind == "ext2" else room + 4096
                    name = "VOL1.TAR.GZ" if compressed else "VOL1.TAR"
                    for f in os.listdir(self.vols):
                        os.unlink(os.path.join(self.vols, f))
                    volumes.tar(os.path.join(self.vols, name), {"big.bin": os.urandom(size), "a.txt": b"a"},
                                "w:gz" if compressed else "w")
                    for read in ("from the volume", "by its catalog"):
                        self.assert_error(self.restore("\\BIG.BIN", 1), 175, "Disk Full")
                        self.assertEqual(self.leftovers(), [])
                        self.assert_restored(self.restore("\\A.TXT", 1), "A.TXT", b"a")
                        os.unlink(os.path.join(self.rest, "A.TXT"))
                        self.assert_error(self.restore("\\NONE", 1), 46)
                    subprocess.run(["umount", self.rest], check=True)
                    self._cleanups.pop()


if __name__ == "__main__":
    unittest.main()
