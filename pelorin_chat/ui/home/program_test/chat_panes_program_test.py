#!/usr/bin/env python3
"""The wide home's chat pane in the real program under Xvfb against the
devserver: fx-alice signs in, a click on Bob's row opens his chat in the pane
(its messages load), a click on the next row opens that chat in its place. A
message to Bob whose send fails shows its retry sheet over the pane only (the
list column stays as it was) and Esc closes it. Then the failed message is
made two hours old in the profile's message cache and the program starts
again: the unsent-message prompt asks about it, and its Delete removes it.
Screenshots go to $PELORIN_SCREENSHOT_DIR."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

LIST = [(65, 0, 320, 720)]     # the list column, in window coordinates
PANE = [(386, 70, 894, 600)]   # the chat pane below its app bar
PANE_TOP = [(386, 70, 894, 330)]
PROMPT = [(440, 260, 400, 240)]  # the middle of the window, where the unsent-message prompt shows
# The failed message's text as the field capitalises it; the run's time makes it its own, so
# that a rerun against the same devserver never takes an earlier run's send for its own.
MARKER = f"Pane prompt check {time.strftime('%H%M%S')}"
VISIBLE_ROWS = 6  # rows of the list that show whole above the list's floating button


def frame_when(display, origin, condition, timeout=10):
    """The first frame for which condition holds, or the last one grabbed when the timeout passes."""
    deadline = time.monotonic() + timeout
    while True:
        frame = pt.Frame(display, origin)
        if condition(frame) or time.monotonic() > deadline:
            return frame
        time.sleep(0.4)


def cached_failed(profile):
    path = os.path.join(profile, "data", "Pelorin Chat", "messages_cache_v1.json")
    with open(path) as f:
        messages = json.load(f)
    return path, messages, [m for m in messages if m.get("localSendStatus") == "failed" and m.get("text") == MARKER]


def bob_in_view(port, control):
    """Bob's chat somewhere in alice's first rows with a row below it; fx-bob writes into it
    first when other tests have moved it further down."""
    slot, _ = pt.chat_row(control, "Bob Brewer")
    if slot is None or slot + 1 >= VISIBLE_ROWS:
        pt.check(pt.send_as_bob(port, "Alice Archer", f"Pane test ({time.strftime('%H:%M:%S')})"),
                 "fx-bob writes to alice, so that his chat is in view")


def check_panes(program, display, port, control):
    """Bob's row and the one below it open their chats in the pane in turn (the rows are found
    through the devserver: earlier tests reorder alice's list); a send to Bob that fails shows
    its retry sheet over the pane only, and Esc closes it."""
    bob_in_view(port, control)
    if not pt.sign_in_to_home(program, display):
        return
    origin = pt.window_origin(display)
    pt.settled_home(display, origin)
    slot, bob = pt.chat_row(control, "Bob Brewer")
    below = pt.chat_rows(control)[slot + 1]
    pt.check(pt.open_chat_row(program, control, slot, bob["id"]), "a click on Bob's row opens his chat in the pane")
    pt.settled_frame(display, origin, PANE)
    display.shot("panes_1_bob")
    pt.check(pt.open_chat_row(program, control, slot + 1, below["id"]),
             f"a click on the next row ({below['title']}) opens that chat in the pane")
    pt.settled_frame(display, origin, PANE)
    display.shot("panes_2_next")
    pt.check(pt.open_chat_row(program, control, slot, bob["id"]), "a click on Bob's row brings his chat back")
    pt.settled_frame(display, origin, PANE)

    control("/__control/script", {"operation": "SendChatMessage", "times": 5, "result": 5})
    mark = pt.call_mark(control)
    program.click(800, 694)  # the message field
    program.type(MARKER)
    program.key("Return")
    pt.check(bool(pt.wait_for_own_calls(control, "SendChatMessage", MARKER, 15, mark)), "the send is tried")
    pt.check(program.wait_for("[AppCtl/Send] dispatch EXCEPTION", timeout=15), "the send fails")
    shown = pt.settled_frame(display, origin, LIST + PANE)
    display.shot("panes_3_failed")
    program.click(1200, 625)  # the failed bubble
    # The sheet fully in: a barrier over the list column would have shown by then.
    frame_when(display, origin, lambda f: f.part(PANE, 0, 0) != shown.part(PANE, 0, 0))
    sheet = pt.settled_frame(display, origin, LIST + PANE)
    display.shot("panes_4_retry_sheet")
    pt.check(sheet.part(LIST, 0, 0) == shown.part(LIST, 0, 0) and sheet.part(PANE, 0, 0) != shown.part(PANE, 0, 0),
             "the retry sheet of the pane's chat covers the pane, not the list column")
    program.key("Escape")
    closed = frame_when(display, origin, lambda f: pt.nearly_equal(f.part(PANE_TOP, 0, 0), shown.part(PANE_TOP, 0, 0)))
    display.shot("panes_5_sheet_closed")
    pt.check(pt.nearly_equal(closed.part(PANE_TOP, 0, 0), shown.part(PANE_TOP, 0, 0)),
             "Esc closes the sheet back to the chat")


def check_unsent_prompt(profile):
    """The failed message made two hours old in the profile's cache: the next start asks about
    it instead of sending it again, and the prompt's Delete removes it from the cache."""
    path, messages, failed = cached_failed(profile)
    if not pt.check(len(failed) == 1, "the failed message is kept in the profile's cache"):
        return
    failed[0]["sentAt"] = time.strftime("%Y-%m-%dT%H:%M:%S.000", time.localtime(time.time() - 2 * 3600))
    with open(path, "w") as f:
        json.dump(messages, f)
    with pt.fresh_program("", profile=profile) as (program, display, port, control):
        pt.check(program.gate("home", timeout=45), "the signed-in profile starts at home")
        origin = pt.window_origin(display)
        home = pt.Frame(display, origin)
        frame_when(display, origin, lambda f: f.part(PROMPT, 0, 0) != home.part(PROMPT, 0, 0))
        pt.settled_frame(display, origin, PROMPT)
        display.shot("panes_6_unsent_prompt")
        program.click(650, 471)  # the prompt's Delete
        deadline = time.monotonic() + 10
        while cached_failed(profile)[2] and time.monotonic() < deadline:
            time.sleep(0.5)
        display.shot("panes_7_deleted")
    pt.check(not cached_failed(profile)[2], "the unsent-message prompt asked about it and its Delete removed it")


def main():
    profile = pt.temporary_folder("chat-panes-profile-")
    port, control = pt.devserver_control()
    try:
        with pt.fresh_program("", profile=profile) as (program, display, port, control):
            check_panes(program, display, port, control)
        check_unsent_prompt(profile)
    finally:
        # The send's scripted failures that the program did not use would fail the next test's sends.
        control("/__control/reset", {})
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
