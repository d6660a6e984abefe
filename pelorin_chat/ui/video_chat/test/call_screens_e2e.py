"""The call screens end to end, in the calls' network namespace (gateway and
TURN server) under Xvfb, with the program as scripts/run.sh starts it (its
virtual cameras) against a devserver of its own and call_peer as bob, who
answers by himself:
1. alice calls bob from his user sheet: the outgoing page with the camera
   preview, then the room page once bob is connected; minimised, the floating
   tile; bob hangs up;
2. bob calls alice with video: the incoming page; Accept; connected; bob hangs up;
3. bob calls alice with audio: the incoming card; Accept; connected; minimised
   (to the card's pill: with the call card, a minimised audio call shows no call bar).
Bob's lines (rung, joined, connected, ended) are the checks.
A screenshot of each state goes to $PELORIN_SCREENSHOT_DIR.

  call_screens_e2e.py PATH_OF_CALL_PEER   (inside the namespace, with the fixtures' environment)"""
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

PEER = sys.argv[1]
WAIT = 45
# The virtual cameras of scripts/run.sh.
CAMERAS = ("kind=pattern,name=Test pattern,modes=1280x720@30 640x480@30 1920x1080@30")

# Window coordinates (the window at 10,10, 1280 x 720).
RAIL_CONTACTS = (32, pt.rail_entry_top("contacts") + 24)
FIRST_ROW = (200, 124)
SHEET_VIDEO_CALL = (550, 668)
PAGE_ACCEPT = (960, 684)
CARD_ACCEPT = (1172, 316)
CARD_MINIMIZE = (1233, 114)


class Peer:
    """The call_peer process: its printed lines as they come, its standard input for commands."""

    def __init__(self, *args):
        self.lines = []
        self._queue = queue.Queue()
        self._log = tempfile.NamedTemporaryFile(prefix="call_peer_bob_", suffix=".log", delete=False)
        self.proc = subprocess.Popen([PEER, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log,
                                     text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self._queue.put(line.rstrip("\n"))

    def expect(self, prefix, after=0):
        """The first line from index `after` on that starts with the prefix; none after WAIT s."""
        deadline = time.monotonic() + WAIT
        while True:
            found = [line for line in self.lines[after:] if line.startswith(prefix)]
            if found:
                return found[0]
            try:
                line = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            self.lines.append(line)
            print(f"bob: {line}", flush=True)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def quit(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=15)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


def main():
    with pt.fresh_program("call-e2e-profile-", PELORIN_MEDIA_TEST_DEVICES=CAMERAS) as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        bob = Peer("--as", "bob", "--port", str(port), "--auto-answer")
        try:
            if not pt.check(bob.expect("ready bob"), "bob is signed in and listens"):
                return pt.summary()
            # 1. alice calls bob from his user sheet.
            program.click(*RAIL_CONTACTS)
            time.sleep(1.5)
            program.click(*FIRST_ROW)
            time.sleep(2.0)
            mark = len(bob.lines)
            program.click(*SHEET_VIDEO_CALL)
            time.sleep(1.2)
            display.shot("e2e_1_outgoing_page")
            pt.check(bob.expect("incoming", mark) is not None, "bob is rung by alice's video call")
            pt.check(bob.expect("connected", mark) is not None, "the call connects")
            time.sleep(4.0)
            display.shot("e2e_1_room_page")
            program.key("Escape")
            time.sleep(3.0)
            display.shot("e2e_1_floating_tile")
            mark = len(bob.lines)
            bob.send("hangup")
            pt.check(bob.expect("ended", mark) is not None, "bob hangs up")
            time.sleep(3.0)
            display.shot("e2e_1_ended")
            # 2. bob calls alice with video: the incoming page.
            mark = len(bob.lines)
            bob.send("call alice")
            pt.check(bob.expect("calling", mark) is not None, "bob calls alice with video")
            time.sleep(3.0)
            display.shot("e2e_2_incoming_page")
            program.click(*PAGE_ACCEPT)
            pt.check(bob.expect("connected", mark) is not None, "alice accepts on the incoming page and the call connects")
            time.sleep(4.0)
            display.shot("e2e_2_connected")
            mark = len(bob.lines)
            bob.send("hangup")
            pt.check(bob.expect("ended", mark) is not None, "bob hangs up the video call")
            time.sleep(3.0)
            # 3. bob calls alice with audio: the incoming card.
            mark = len(bob.lines)
            bob.send("call alice --audio")
            pt.check(bob.expect("calling", mark) is not None, "bob calls alice with audio")
            time.sleep(3.0)
            display.shot("e2e_3_incoming_card")
            program.click(*CARD_ACCEPT)
            pt.check(bob.expect("connected", mark) is not None, "alice accepts in the card and the audio call connects")
            time.sleep(3.0)
            display.shot("e2e_3_connected_card")
            program.click(*CARD_MINIMIZE)
            time.sleep(2.0)
            display.shot("e2e_3_minimised")
            bob.send("hangup")
            bob.expect("ended", mark)
            time.sleep(2.0)
        finally:
            bob.quit()
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
