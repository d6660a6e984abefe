"""A room link end to end, in the calls' network namespace (gateway and TURN
server) under Xvfb, with the program as scripts/run.sh starts it (its virtual
cameras) against a devserver of its own: call_peer as bob hosts a room and
prints its invitation link; the link is handed to the running program as the
desktop hands it a clicked link (a second start with the link, which the single
instance passes on); the program asks once, the user confirms, and the room
page shows bob's live tile (his test camera's moving ball: two shots of the
tile differ). A screenshot of each state goes to $PELORIN_SCREENSHOT_DIR.

  room_link_e2e.py PATH_OF_CALL_PEER   (inside the namespace, with the fixtures' environment)"""
import time

from call_e2e import ROOM_PAGE_REMOTE_TILE, check_live_video, pt, run_with_bob

def scenario(program, display, bob, control):
    bob.send("host-room")
    hosted = bob.next_line("room ")
    if not pt.check(hosted is not None and len(hosted.split()) == 3, f"bob hosts a room and prints its link: {hosted}"):
        return
    _, room, link = hosted.split()
    pt.check(bob.next_line(f"joined {room}") is not None, "bob waits in his room")
    mark = len(bob.lines)
    opened = pt.second_start(program.env, display, link)
    pt.check(opened.returncode == 0, "the second start hands the link on and ends")
    time.sleep(3.0)
    display.shot("room_link_1_confirm")
    program.key("Return")
    time.sleep(1.0)
    pt.check(bob.next_line("connected", mark) is not None, "alice joins bob's room once confirmed")
    time.sleep(4.0)
    display.shot("room_link_2_room_page")
    check_live_video(display, ROOM_PAGE_REMOTE_TILE, "bob's tile")
    bob.send("hangup")
    bob.next_line("ended", mark)
    time.sleep(2.0)


if __name__ == "__main__":
    run_with_bob("room-link-e2e-profile-", scenario)
