"""What the calls' end-to-end scripts share: the program's test harness, the
call peer as bob (its program's path is the script's argument) and the
program's virtual cameras as scripts/run.sh gives them."""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "testing", "call_peer"))
import program_test as pt  # noqa: E402,F401
from call_peer_process import CallPeerProcess  # noqa: E402

# A line of the peer not come within this many seconds reads as none.
WAIT = 45
CAMERAS = "kind=pattern,name=Test pattern,modes=1280x720@30 640x480@30 1920x1080@30"


def bob_peer(port, *options):
    """call_peer as bob against the devserver on the port, with the options (e.g. --auto-answer)."""
    return CallPeerProcess(sys.argv[1], "bob", "--as", "bob", "--port", str(port), *options, wait=WAIT)


def peer_does(peer, command, answer, what):
    """Sends the call peer a command and checks that it answers with a line starting with answer; gives the
    mark its lines were read from, for later answers to the same command."""
    mark = len(peer.lines)
    peer.send(command)
    pt.check(peer.next_line(answer, mark) is not None, what)
    return mark


def run_with_bob(profile_prefix, scenario, *bob_options):
    """Runs scenario(program, display, bob, control) with the program signed in as alice on a fresh profile
    (the virtual cameras) and bob's call peer ready; bob quits at the end. Exits with the checks' result."""
    with pt.fresh_program(profile_prefix, PELORIN_MEDIA_TEST_DEVICES=CAMERAS) as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        bob = bob_peer(port, *bob_options)
        try:
            if pt.check(bob.next_line("ready bob"), "bob is signed in and listens"):
                scenario(program, display, bob, control)
        finally:
            bob.quit()
    sys.exit(pt.summary())


def white_pixels(pixels):
    return sum(1 for i in range(0, len(pixels), 3) if min(pixels[i:i + 3]) > 200)


# The room page with one remote feed edge to edge: the page but the controls' row and the
# right-hand column where the self-view stands (window coordinates).
ROOM_PAGE_REMOTE_TILE = [(0, 0, 1100, 650), (1100, 0, 170, 150)]


def check_live_video(display, rects, what, ball=500):
    """The rectangles of the window show a test camera's ball (at least `ball` white pixels) and
    it moves: six looks half a second apart (the ball may pass out of the rectangles for a while)."""
    origin = pt.window_origin(display)
    if not pt.check(origin is not None, "the program's window is found"):
        return
    looks = []
    for _ in range(6):
        looks.append(pt.Frame(display, origin).part(rects, 0, 0))
        time.sleep(0.5)
    pt.check(any(white_pixels(look) >= ball for look in looks), f"{what} shows the test camera's ball")
    pt.check(any(not pt.nearly_equal(a, b, 0.001) for a, b in zip(looks, looks[1:])), f"{what} is live (the ball moves)")


def program_plays_sound(timeout):
    """Whether the program plays a sound (a stream of its own on the fixture's sound server, not
    paused) within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        listing = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
        if any('application.process.binary = "pelorin_chat"' in block and "Corked: no" in block
               for block in listing.split("\n\n")):
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)
