"""scripts/demo DIR never empties a directory it did not make: one with
other files is refused and kept; a node it made is made again."""
import os
import subprocess
import tempfile
import unittest

import harness

TIMEOUT = 300  # a guard against a hang (the script may build), never a measure of speed
DEMO = os.path.join(harness.SOURCE, "scripts", "demo")


def demo(directory):
    # No terminal: the script lays out the node, then its prompt reads end of input.
    env = dict(os.environ, REELGATE_BUILD=os.path.abspath(harness.BUILD))
    return subprocess.run([DEMO, directory], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                          timeout=TIMEOUT, start_new_session=True)


class Demo(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.scratch.cleanup()

    def test_a_directory_it_did_not_make_is_refused_and_kept(self):
        mine = os.path.join(self.scratch.name, "mine")
        os.makedirs(os.path.join(mine, "sub"))
        with open(os.path.join(mine, "sub", "precious.txt"), "w") as f:
            f.write("keep me")
        result = demo(mine)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"not a demo node", result.stderr)
        self.assertEqual(sorted(os.listdir(mine)), ["sub"])
        with open(os.path.join(mine, "sub", "precious.txt")) as f:
            self.assertEqual(f.read(), "keep me")

    def test_a_node_it_made_is_made_again(self):
        node = os.path.join(self.scratch.name, "node")
        demo(node)
        self.assertTrue(os.path.isfile(os.path.join(node, "reelgate.cfg")))
        with open(os.path.join(node, "RESTORE", "OLD.ZIP"), "w") as f:
            f.write("from the last visit")
        result = demo(node)
        self.assertNotIn(b"refusing", result.stderr)
        self.assertEqual(os.listdir(os.path.join(node, "RESTORE")), [])
        self.assertTrue(os.path.isfile(os.path.join(node, "volumes", "VOL1.TAR")))

    def test_every_volume_it_makes_gives_up_its_files(self):
        node = os.path.join(self.scratch.name, "node")
        demo(node)
        tape = os.path.join(node, "Tape")
        env = {"PATH": os.environ["PATH"], "TAPE_VOLUMES": os.path.join(node, "volumes"),
               "TAPE_CATALOGS": os.path.join(self.scratch.name, "catalogs")}
        names = sorted(os.listdir(os.path.join(node, "volumes")))
        self.assertEqual(names[:3], ["VOL1.TAR", "VOL2.TAR.GZ", "VOL3.ZIP"])
        with open(os.path.join(node, "reelgate.cfg"), "rb") as f:
            self.assertEqual(int(f.read().split(b"\r\n")[4]), len(names), "line 5 counts the volumes")
        for volume in range(1, len(names) + 1):
            listed = subprocess.run([tape, "LIST", "/V=%d" % volume], env=env, capture_output=True, timeout=TIMEOUT)
            self.assertEqual(listed.returncode, 0, listed.stdout)
            lines = [line.split("\t") for line in listed.stdout.decode().splitlines()]
            self.assertGreaterEqual(len(lines), 2)
            for path, size, _date in lines:
                with self.subTest(volume=volume, path=path):
                    restored = subprocess.run([tape, "RESTORE", "\\" + path, os.path.join(node, "RESTORE") + "/",
                                               "/O/V=%d" % volume], env=env, capture_output=True, timeout=TIMEOUT)
                    self.assertEqual(restored.returncode, 0, restored.stdout)
                    got = os.path.join(node, "RESTORE", path.split("/")[-1])
                    self.assertEqual(os.path.getsize(got), int(size))


if __name__ == "__main__":
    unittest.main()
