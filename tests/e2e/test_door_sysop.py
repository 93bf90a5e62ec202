"""The sysop at the local console of a door: start-up in local mode, the hot
keys (help, a key, information, chat, the shell and back), and every way out
leaving the terminal exactly as it was.

Runs tests/e2e/progs/minidoor.cpp, a small door on the door layer, on a pty
that is its controlling terminal, the way a sysop starts it from a shell.
The screen is rendered with pyte.
"""
import os
import signal
import subprocess
import sys
import tempfile
import termios
import unittest

import harness

PROGRAM = os.path.abspath(harness.program("minidoor"))
TIMEOUT = 20
BAR = "\u2500" * 30  # code page 437's C4h on the screen


class SysopTerminal(harness.Terminal):
    """A pty the door runs on, as the sysop's terminal; rendered by pyte."""

    def rows(self):
        return [row.rstrip() for row in self.screen.display]

    def text(self):
        return "\n".join(self.rows())


class SysopTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        with open(os.path.join(self.dir.name, "HINGEWRK.CTL"), "w") as f:
            f.write("SYSOPFIRST Orrin\r\nSYSOPLAST Vale\r\n")
        self.term = SysopTerminal.on_pty(window=True, timeout=TIMEOUT, name="screen")
        self.settings = termios.tcgetattr(self.term.slave)
        self.stty = subprocess.run(["stty", "-g", "-F", self.term.path], capture_output=True,
                                   text=True, check=True).stdout.strip()
        self.process = None

    def tearDown(self):
        harness.stop(self.process)
        self.term.close()
        self.dir.cleanup()

    def start(self, *args):
        env = harness.env_without(("REELGATE_CONSOLE", "REELGATE_FOSSIL", "COMSPEC"),
                                  SHELL="/bin/sh", PS1="SYSOP-SHELL$ ", TERM="xterm")
        self.process = subprocess.Popen(
            [PROGRAM] + list(args), cwd=self.dir.name, env=env,
            stdin=self.term.slave, stdout=self.term.slave, stderr=self.term.slave,
            start_new_session=True, preexec_fn=harness.controlling_terminal)

    def finish(self, timeout=TIMEOUT):
        return harness.wait_end(self.process, [self.term], timeout, step=0.05, settle=0.2, kill=False,
                                failure=lambda: "the door did not end:\n" + self.term.text())

    def assert_terminal_back(self):
        self.assertEqual(termios.tcgetattr(self.term.slave), self.settings,
                         "the terminal's settings differ from before the door")
        self.assertFalse(self.term.screen.cursor.hidden, "the cursor was left hidden")
        # The last thing the terminal got leaves the door's screen.
        self.assertTrue(self.term.raw.endswith(b"\x1b[?1049l"), self.term.raw[-40:])

    def help_rows(self):
        rows = self.term.rows()
        top = rows.index("\u250c" + BAR + "\u2510")
        return rows[top:top + 10], rows[19]

    def check_help_screen(self):
        self.term.wait_for("- Any key to continue -")
        listed, prompt = self.help_rows()
        self.assertEqual(listed, [
            "\u250c" + BAR + "\u2510",
            "\u2502 Hingeworks Hot-Key Help Info \u2502",
            "\u2514" + BAR + "\u2518",
            "",
            "UP-ARR: Time limit + 2",
            "DN-ARR: Time limit - 2",
            "ALT-C:  Forced Chat",
            "ALT-D:  Drop To Dos",
            "ALT-H:  Help",
            "ALT-I:  System Info",
        ])
        self.assertEqual(prompt, "- Any key to continue -")
        self.assertNotIn("ALT-", "".join(self.term.rows()[10:19]))

    def test_sysop_session_through_every_hot_key(self):
        self.start("/S")
        self.term.wait_for("Minidoor ready")
        screen = self.term.text()
        self.assertIn("Hingeworks door layer of Reelgate", screen)
        self.assertIn("Current System Information", screen)
        status = self.term.rows()[24]
        self.assertTrue(status.startswith("ORRIN VALE"), status)
        self.assertIn("Minidoor - Node 1", status)

        # Alt-H: the help screen over the door's, then the door's back.
        self.term.type(b"\x1bh")
        self.check_help_screen()
        self.term.type(b"x")
        self.term.wait_gone("Hingeworks Hot-Key Help Info")
        self.term.wait_for("Sysop using system, please stand-by....")
        self.assertIn("Minidoor ready", self.term.text())
        self.assertNotIn("key 120", self.term.text(), "the key that closed the help reached the door")

        # Alt-I: the information screen again, at the cursor.
        self.term.type(b"\x1bi")
        self.term.wait_for("Software....: Sysop")
        self.assertIn("        User: ORRIN VALE", self.term.text())

        # Alt-C: chat in light blue; a lone ESC leaves it.
        self.term.type(b"\x1bc")
        self.term.wait_for("Chat mode enabled. ESC exits.")
        self.term.type(b"hello caller")
        self.term.wait_for("hello caller")
        row = next(i for i, r in enumerate(self.term.rows()) if "hello caller" in r)
        self.assertEqual(self.term.screen.buffer[row][0].fg, "blue")
        self.term.type(b"\x1b", settle=0.5)
        self.term.type(b"z")
        self.term.wait_for("key 122")

        # Alt-D: the sysop's shell, in the terminal's normal mode.
        self.term.type(b"\x1bd")
        self.term.wait_raw(b"SYSOP-SHELL$ ")
        self.term.type(b"stty -g > during.txt; echo done-$((6*7))\r")
        self.term.wait_raw(b"done-42")
        self.term.type(b"exit\r")
        self.term.wait_gone("SYSOP-SHELL$")
        self.term.wait_for("Sysop dropping to Dos, please stand-by....")
        self.assertIn("key 122", self.term.text(), "the door's screen came back")
        self.assertTrue(self.term.rows()[24].startswith("ORRIN VALE"))
        with open(os.path.join(self.dir.name, "during.txt")) as f:
            during = f.read().strip()
        self.assertEqual(during, self.stty, "the shell ran in a terminal not set back")

        # The door reads keys again, then ends its own way.
        self.term.type(b"q")
        self.assertEqual(self.finish(), 1)
        self.assert_terminal_back()

    def test_a_help_request_shows_the_help_and_ends_with_0(self):
        for argument in ("?", "/?"):
            with self.subTest(argument=argument):
                self.term.raw = b""
                self.start(argument)
                self.check_help_screen()
                self.assertNotIn("Current System Information", self.term.text(),
                                 "the drop file stage ran before the help")
                self.term.type(b" ")
                self.assertEqual(self.finish(), 0)
                self.assert_terminal_back()

    def test_a_help_request_on_an_unwatched_node_does_not_wait_for_a_key(self):
        env = harness.env_without(("REELGATE_CONSOLE", "REELGATE_FOSSIL"))
        result = subprocess.run([PROGRAM, "?"], cwd=self.dir.name, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TIMEOUT, start_new_session=True)
        self.assertEqual(result.returncode, 0)

    def test_termination_signal_still_restores_everything(self):
        self.start("/S")
        self.term.wait_for("Minidoor ready")
        self.term.type(b"\x1bh")
        self.term.wait_for("- Any key to continue -")
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.finish(), 255)
        self.assert_terminal_back()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
