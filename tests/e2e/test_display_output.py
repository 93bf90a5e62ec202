"""A text file shown over a real line: the caller receives the file's bytes
unchanged up to its Ctrl-Z and then the colour reset, and the local screen
ends up cell for cell as recorded in fixtures/display/SHOW.screen, with the
FOSSIL driver and with the door's own UART driver, on a socket and on a pty.
Whatever way the output is gathered on its way to the host, neither side may
see a byte more, less or out of place.

Runs tests/e2e/progs/display_file.cpp; the fixture SHOW.ANS holds colour and
cursor sequences, code page 437 text, control characters and every other
byte value, and more text after its Ctrl-Z.
"""
import os
import subprocess
import tempfile
import unittest

import harness

PROGRAM = harness.program("display_file")
FIXTURES = os.path.join(harness.SOURCE, "tests", "e2e", "fixtures", "display")
RESET_COLOUR = b"\x1b[0;37m"


def read(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


class DisplayOutputTest(unittest.TestCase):
    def show(self, backend, line):
        setting = "REELGATE_FOSSIL" if backend == "fossil" else "REELGATE_COM1"
        with tempfile.TemporaryDirectory() as scratch:
            dump = os.path.join(scratch, "screen")
            env = harness.door_env(**{setting: line.setting})
            process = harness.start([PROGRAM, backend, os.path.join(FIXTURES, "SHOW"), dump], env, line)
            try:
                harness.until(lambda: process.poll() is not None, lambda: line.caller.pump(0.05),
                              harness.TIMEOUT, "the display did not end")
                while line.caller.pump(0.2):
                    pass
            finally:
                harness.stop(process)
            self.assertEqual(process.returncode, 1, process.stderr.read().decode(errors="replace"))
            with open(dump, "rb") as f:
                return line.caller.received, f.read()

    def test_each_side_gets_exactly_the_display(self):
        text = read("SHOW.ANS")
        expected_caller = text[:text.index(b"\x1a")] + RESET_COLOUR
        expected_screen = read("SHOW.screen")
        for backend in ("fossil", "uart"):
            for make_line in (harness.SocketLine, harness.PtyLine):
                with self.subTest(backend=backend, line=make_line.__name__):
                    line = make_line()
                    try:
                        caller, screen = self.show(backend, line)
                    finally:
                        line.close()
                    self.assertEqual(len(caller), len(expected_caller))
                    first = next((i for i, (a, b) in enumerate(zip(caller, expected_caller)) if a != b), None)
                    self.assertIsNone(first, "the caller's bytes differ from offset %s" % first)
                    self.assertEqual(screen, expected_screen, "the local screen differs")


if __name__ == "__main__":
    unittest.main()
