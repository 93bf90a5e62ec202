"""The same visit as a local logon: the sysop runs "reelgate /L" at a
terminal (a pty rendered with pyte), types the caller's name, and sees the
door's screens with the status line on the bottom row. The terminal is put
back as it was when the door ends."""
import os
import termios
import unittest

import harness
from test_visit import Node, Screen, finish, start_door


class LocalVisit(unittest.TestCase):
    def setUp(self):
        self.node = Node()
        self.master, self.slave = harness.open_pty(rows=25, columns=80)
        self.settings = termios.tcgetattr(self.slave)
        self.term = Screen(self.master, caller=False)
        self.door = start_door(self.node, ["/L"], self.node.env(), self.slave, self.slave)

    def tearDown(self):
        harness.stop(self.door)
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.node.close()

    def request(self, name, volume, then):
        self.term.send(name + "\r")
        self.term.wait_for(" Volume # ( 1 - 2)")
        self.term.send(volume + "\r")
        self.term.wait_for(then)

    def test_local_logon_visit(self):
        t = self.term
        t.wait_for("Please enter your name below (or leave blank for Test Sysop):")
        t.send("Jane Caller\r")
        t.wait_for('Hit "Q" to quit now or ENTER to continue.')
        status = t.row(25)
        self.assertTrue(status.startswith("JANE CALLER"), status)
        self.assertIn("Reelgate - by Corvane - Node 1", status)
        self.assertRegex(status, r"(120:00|1[01]\d:[0-5]\d) *$")  # the local logon's 120 minutes, counting down
        half = "-=≡=" * 8 + "-"
        self.assertEqual(t.at(2, 7, 74), " " + half + " V.2.2 " + half)
        t.send("\r")
        t.wait_for("Enter the FILENAME complete")
        self.assertEqual(sorted(os.listdir(self.node.restore)), ["KEEP.DAT"])

        self.request("readme.txt", "1", "README.TXT     1")
        self.assertEqual(t.at(52, 10, 16), "README.TXT     1")
        self.request("nope.zip", "2", "No File Match")
        error = " ERROR:  -=≡ #46 No File Match  of NOPE.ZIP     on volume 2 ≡=-"
        self.assertEqual(t.at(6, 23, len(error)), error)
        t.send("bad.exe\r")
        t.wait_for(" Invalid Filename ")
        t.send(" ")
        t.send("\r")
        t.wait_for("Leave the Reelgate now (Y/N)")
        self.assertIn("Reelgate - by Corvane - Node 1", t.row(25))
        t.send("y")
        self.assertEqual(finish(self.door, [t]), 1)

        self.assertEqual(self.node.read("FLAG.TXT"), b"FLAG README.TXT \r\x1a\r\n")
        self.assertEqual(self.node.read("CALLS.LOG"),
                         self.node.log_line('-=≡ "README.TXT  " Restored from Volume# "1" ≡=-')
                         + self.node.log_line("-=≡ ERR: 46  No File Match  NOPE.ZIP     V2 ≡=-")
                         + self.node.log_line('-=≡ "BAD.EXE     " is not a valid Filename! ≡=-'))
        self.assertEqual(termios.tcgetattr(self.slave), self.settings, "the terminal is put back")

    def test_the_sysops_terminal_hanging_up_ends_a_local_logon(self):
        self.term.wait_for("Please enter your name below (or leave blank for Test Sysop):")
        self.term.send("\r")
        self.term.wait_for('Hit "Q" to quit now or ENTER to continue.')
        os.close(self.master)
        self.master = None
        self.door.wait(timeout=10)
        self.assertFalse(os.path.exists(os.path.join(self.node.dir, "FLAG.TXT")))

    def test_sysop_quits_at_the_welcome_screen(self):
        t = self.term
        t.wait_for("Please enter your name below")
        t.send("\r")  # the sysop's own name
        t.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assertTrue(t.row(25).startswith("TEST SYSOP"), t.row(25))
        t.send("Q")
        self.assertEqual(finish(self.door, [t]), 1)
        self.assertEqual(termios.tcgetattr(self.slave), self.settings)
        self.assertIn("OLD.ZIP", os.listdir(self.node.restore))


class SmallTerminalVisit(unittest.TestCase):
    """A terminal of 80x24 that keeps its size when the door asks for 25
    rows: nothing is drawn over anything else, the status line stays on the
    bottom row and the prompt the cursor stands at stays in view."""

    def setUp(self):
        self.node = Node()
        self.master, self.slave = harness.open_pty(rows=24, columns=80)
        self.term = harness.Terminal(self.master, rows=24, columns=80, step=0.05, name="24-row console")
        self.door = start_door(self.node, ["/L"], self.node.env(), self.slave, self.slave)

    def tearDown(self):
        harness.stop(self.door)
        harness.close_fds(self.master, self.slave)
        self.node.close()

    def rows(self):
        return self.term.screen.display

    def assert_status_line(self):
        status = self.rows()[23]
        self.assertTrue(status.startswith("TEST SYSOP"), status)
        self.assertIn("Node 1", status)
        self.assertRegex(status, r"(120:00|1[01]\d:[0-5]\d) *$")

    def test_status_line_and_prompt_stay_apart_and_readable(self):
        t = self.term
        t.wait_for("Please enter your name below")
        t.send("\r")
        t.wait_for('Hit "Q" to quit now or ENTER to continue.')
        self.assert_status_line()
        t.send("\r")
        t.wait_for("Enter the FILENAME complete")
        self.assert_status_line()
        # The leave question is on the screen's row 24, the status line's
        # neighbour: the window moves down a row and both stay whole.
        t.send("\r")
        t.wait_for("Leave the Reelgate now (Y/N)")
        t.pump(0.3)
        question = [r for r in self.rows() if "Leave the Reelgate now (Y/N)" in r]
        self.assertEqual(len(question), 1, self.rows())
        self.assertEqual(question[0].strip(), "Leave the Reelgate now (Y/N)")
        self.assertEqual(self.rows().index(question[0]), 22, "on the row above the status line")
        self.assertEqual(t.screen.cursor.y, 22, "the cursor stands at the question")
        self.assert_status_line()
        t.send("y")
        self.assertEqual(finish(self.door, [t]), 1)


if __name__ == "__main__":
    unittest.main()
