"""The door started the ways today's BBS programs start it: DOOR32.SYS with
the caller's socket inherited by the number on its line 2, a connect-back
port where the BBS waits for the door (REELGATE_FOSSIL=tcp:HOST:PORT), and a
DORINFO1.DEF that writes the rate without "BAUD" with the caller on standard
input/output. Then the start-ups that must fail, and say why.

Uses the node, screens and visit steps of test_visit.py."""
import os
import socket
import subprocess
import time
import unittest

import harness
from test_visit import README, Node, Screen, crlf, finish, start_door

TIMEOUT = 30  # a guard against a hang, never a measure of speed


def door32(handle, comm="2"):
    return crlf([comm, str(handle), "115200", "Test BBS 1.0", "7", "Jane Caller", "jc", "100", "60",
                 "1", "1"])


class Visit(unittest.TestCase):
    """A caller's screen on whatever line the door was given."""

    def setUp(self):
        self.node = Node()
        self.door = None
        self.closers = []

    def tearDown(self):
        harness.stop(self.door)
        for close in self.closers:
            close()
        self.node.close()

    def wait(self, text):
        self.caller.wait_for(text)

    def visit_and_leave(self):
        self.wait('Hit "Q" to quit now or ENTER to continue.')
        self.caller.send("\r")
        self.wait("Enter the FILENAME complete")
        self.caller.send("readme.txt\r")
        self.wait(" Volume # ( 1 - 2)")
        self.caller.send("1\r")
        self.wait("README.TXT     1")
        self.assertEqual(self.node.read("RESTORE/README.TXT"), README)
        self.caller.send("\r")
        self.wait("Leave the Reelgate now (Y/N)")
        self.caller.send("Y")
        self.assertEqual(finish(self.door, [self.caller]), 1)
        self.assertEqual(self.node.read("FLAG.TXT"), b"FLAG README.TXT \r\x1a\r\n")

    def socket_caller(self, sock):
        self.caller = Screen(sock.fileno(), caller=True)
        self.closers.append(sock.close)


class Door32Socket(Visit):
    def start_door32(self, comm="2"):
        door_end, caller_end = socket.socketpair()
        self.socket_caller(caller_end)
        self.node.write("HINGEWRK.CTL", crlf(["BBSTYPE DOOR32"]))
        self.node.write("door32.sys", door32(door_end.fileno(), comm))
        self.door = subprocess.Popen(
            [harness.built("app", "reelgate")], cwd=self.node.dir, env=self.node.env(REELGATE_CONSOLE="none"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=[door_end.fileno()], start_new_session=True)
        door_end.close()  # the BBS's copy: the caller stays on the door's

    def test_whole_visit_on_the_handle_of_line_2(self):
        self.start_door32()
        self.visit_and_leave()

    def test_hang_up_is_carrier_loss(self):
        self.start_door32()
        self.wait('Hit "Q" to quit now or ENTER to continue.')
        self.closers.pop()()
        self.assertEqual(finish(self.door, []), 0)
        self.assertFalse(self.node.exists("FLAG.TXT"))

    def test_serial_comm_type_on_a_terminal_handle(self):
        master, slave = harness.open_pty(raw=True)
        self.closers.append(lambda: harness.close_fds(master))
        self.caller = Screen(master, caller=True)
        self.node.write("HINGEWRK.CTL", crlf(["BBSTYPE DOOR32"]))
        self.node.write("DOOR32.SYS", door32(slave, comm="1"))
        self.door = subprocess.Popen(
            [harness.built("app", "reelgate")], cwd=self.node.dir, env=self.node.env(REELGATE_CONSOLE="none"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=[slave], start_new_session=True)
        os.close(slave)
        self.visit_and_leave()


class ConnectBack(Visit):
    def test_whole_visit_over_a_connection_the_door_makes(self):
        listener = socket.create_server(("127.0.0.1", 0))
        self.closers.append(listener.close)
        port = listener.getsockname()[1]
        env = self.node.env(REELGATE_FOSSIL="tcp:127.0.0.1:%d" % port, REELGATE_CONSOLE="none")
        self.door = start_door(self.node, [], env, subprocess.DEVNULL, subprocess.DEVNULL)
        listener.settimeout(TIMEOUT)
        conn, _ = listener.accept()
        self.socket_caller(conn)
        self.visit_and_leave()


class DorinfoOnStdio(Visit):
    def test_rate_without_baud_still_greets_the_caller(self):
        master, slave = harness.open_pty(raw=True)
        self.closers.append(lambda: harness.close_fds(master))
        self.caller = Screen(master, caller=True)
        self.node.write("HINGEWRK.CTL", crlf(["BBSTYPE RBBS", "COLOR1"]))
        self.node.write("DORINFO1.DEF", crlf(["Test BBS", "Test", "Sysop", "COM1", "57600", " 0", "Jane",
                                              "Caller", "Anytown", " 1", " 100", " 60"]))
        self.door = start_door(self.node, [], self.node.env(REELGATE_FOSSIL="stdio"), slave, slave)
        os.close(slave)
        self.wait('Hit "Q" to quit now or ENTER to continue.')
        self.assertIn(b"\x1b[", self.caller.raw)  # COLOR1: the "1" of line 10 is ANSI colour
        self.caller.send("q")
        self.assertEqual(finish(self.door, [self.caller]), 1)


class StartUpFailures(unittest.TestCase):
    """Each ends the door with exit code 0 and a message on standard error
    that names what was wrong."""

    def setUp(self):
        self.node = Node()
        self.door = None

    def tearDown(self):
        harness.stop(self.door)
        self.node.close()

    def start(self, env, **popen):
        self.door = subprocess.Popen([harness.built("app", "reelgate")], cwd=self.node.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True, **popen)

    def run_door(self, env, **popen):
        self.start(env, **popen)
        return harness.finish(self.door, TIMEOUT)

    def test_connect_back_targets(self):
        closed = socket.create_server(("127.0.0.1", 0))
        refused = "127.0.0.1:%d" % closed.getsockname()[1]
        closed.close()
        for target, reason in [(refused, "Connection refused"),
                               ("localhost", "no port"),
                               ("localhost:", "no port"),
                               ("127.0.0.1:0", "port out of range"),
                               ("127.0.0.1:70000", "port out of range"),
                               ("127.0.0.1:http", "port out of range"),
                               (":2323", "no host")]:
            with self.subTest(target=target):
                code, err = self.run_door(self.node.env(REELGATE_FOSSIL="tcp:" + target, REELGATE_CONSOLE="none"))
                self.assertEqual(code, 0)
                self.assertIn("Cannot connect to %s: " % target, err)
                self.assertIn(reason, err)
        self.assertFalse(self.node.exists("FLAG.TXT"))

    def test_connect_back_target_that_never_answers(self):
        # A listener whose queue is full lets connection requests go
        # unanswered, as a target behind a dead route does.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        target = "127.0.0.1:%d" % listener.getsockname()[1]
        waiting = []
        try:
            for _ in range(4):
                s = socket.socket()
                s.setblocking(False)
                waiting.append(s)
                try:
                    s.connect(listener.getsockname())
                except BlockingIOError:
                    pass
            code, err = self.run_door(self.node.env(REELGATE_FOSSIL="tcp:" + target, REELGATE_CONSOLE="none"))
            self.assertEqual(code, 0)
            self.assertIn("Cannot connect to %s: Connection timed out" % target, err)
        finally:
            for s in waiting + [listener]:
                s.close()

    def test_door32_handle_that_is_no_line(self):
        self.node.write("HINGEWRK.CTL", crlf(["BBSTYPE DOOR32"]))
        read_end, write_end = os.pipe()
        try:
            for handle, told in [(read_end, "which is not a socket or a terminal"), (917, "which is not open")]:
                with self.subTest(handle=handle):
                    self.node.write("DOOR32.SYS", door32(handle))
                    console = harness.Terminal.on_pty(raw=True, name="console")
                    try:
                        self.start(self.node.env(REELGATE_CONSOLE=console.path), pass_fds=[read_end])
                        console.wait_for("ERROR: DOOR32.SYS names handle %d, %s" % (handle, told))
                        code, _ = harness.finish(self.door, TIMEOUT)
                        self.assertEqual(code, 0)
                    finally:
                        console.close()
        finally:
            harness.close_fds(read_end, write_end)


if __name__ == "__main__":
    unittest.main()
