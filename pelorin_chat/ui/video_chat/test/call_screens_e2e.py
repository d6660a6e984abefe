"""The call screens end to end, in the calls' network namespace (gateway and
TURN server) under Xvfb, with the program as scripts/run.sh starts it (its
virtual cameras) against a devserver of its own and call_peer as bob:
1. alice calls bob from his user sheet: the outgoing page with the live camera
   preview and the connecting beeps (the devserver holds the room's creation),
   the ringback while bob is rung, then, once he answers, the room page;
   minimised, the floating tile; bob hangs up;
2. bob calls alice with video: the incoming page; Accept; connected; bob hangs up;
3. bob calls alice with audio: the incoming card; Accept; connected; minimised
   (to the card's pill: with the call card, a minimised audio call shows no call bar).
Bob's lines (rung, joined, connected, ended) and the program's sound streams on
the fixture's sound server are the checks.
A screenshot of each state goes to $PELORIN_SCREENSHOT_DIR. Both sides' test
cameras show the engine's moving pattern, a white ball on black: a video tile
in a shot is black but for one white circle (bob's ball, twice its size in the
full-page tile), and the own camera's small box often crops its ball out.

  call_screens_e2e.py PATH_OF_CALL_PEER   (inside the namespace, with the fixtures' environment)"""
import time

from call_e2e import ROOM_PAGE_REMOTE_TILE, check_live_video, peer_does, program_plays_sound, pt, run_with_bob

# Window coordinates (the window at 10,10, 1280 x 720).
RAIL_CONTACTS = (32, pt.rail_entry_top("contacts") + 24)
FIRST_ROW = (200, 124)
SHEET_VIDEO_CALL = (550, 668)
PAGE_ACCEPT = (960, 684)
CARD_ACCEPT = (1172, 316)
CARD_MINIMIZE = (1233, 114)
# The outgoing page's preview (the own camera behind the page) beside the pulsing avatar.
OUTGOING_PREVIEW = [(0, 140, 520, 500), (780, 140, 490, 500)]
# The floating tile's picture above its timer row (top right under the app bar).
FLOATING_TILE_PICTURE = [(985, 89, 282, 125)]


def scenario(program, display, bob, control):
    # 1. alice calls bob from his user sheet.
    program.click(*RAIL_CONTACTS)
    time.sleep(1.5)
    program.click(*FIRST_ROW)
    time.sleep(2.0)
    mark = len(bob.lines)
    # The room's creation held for 6 s, so the outgoing page stays up long enough to be seen.
    control("/__control/script", {"operation": "CreateRoomAndInviteOne", "times": 1, "delayMs": 6000})
    program.click(*SHEET_VIDEO_CALL)
    time.sleep(1.2)
    display.shot("e2e_1_outgoing_page")
    pt.check(program_plays_sound(3), "the connecting beeps sound on the outgoing page")
    check_live_video(display, OUTGOING_PREVIEW, "the outgoing page's camera preview")
    pt.check(bob.next_line("incoming", mark) is not None, "bob is rung by alice's video call")
    pt.check(program_plays_sound(5), "the ringback sounds while bob is rung")
    display.shot("e2e_1_ringing")
    bob.send("answer")
    pt.check(bob.next_line("connected", mark) is not None, "the call connects")
    time.sleep(4.0)
    display.shot("e2e_1_room_page")
    check_live_video(display, ROOM_PAGE_REMOTE_TILE, "bob's tile on the room page")
    program.key("Escape")
    time.sleep(3.0)
    display.shot("e2e_1_floating_tile")
    check_live_video(display, FLOATING_TILE_PICTURE, "the floating tile", ball=50)
    peer_does(bob, "hangup", "ended", "bob hangs up")
    time.sleep(3.0)
    display.shot("e2e_1_ended")
    # 2. bob calls alice with video: the incoming page.
    mark = peer_does(bob, "call alice", "calling", "bob calls alice with video")
    time.sleep(3.0)
    display.shot("e2e_2_incoming_page")
    program.click(*PAGE_ACCEPT)
    pt.check(bob.next_line("connected", mark) is not None, "alice accepts on the incoming page and the call connects")
    time.sleep(4.0)
    display.shot("e2e_2_connected")
    peer_does(bob, "hangup", "ended", "bob hangs up the video call")
    time.sleep(3.0)
    # 3. bob calls alice with audio: the incoming card.
    mark = peer_does(bob, "call alice --audio", "calling", "bob calls alice with audio")
    time.sleep(3.0)
    display.shot("e2e_3_incoming_card")
    program.click(*CARD_ACCEPT)
    pt.check(bob.next_line("connected", mark) is not None, "alice accepts in the card and the audio call connects")
    time.sleep(3.0)
    display.shot("e2e_3_connected_card")
    program.click(*CARD_MINIMIZE)
    time.sleep(2.0)
    display.shot("e2e_3_minimised")
    bob.send("hangup")
    bob.next_line("ended", mark)
    time.sleep(2.0)


if __name__ == "__main__":
    run_with_bob("call-e2e-profile-", scenario)
