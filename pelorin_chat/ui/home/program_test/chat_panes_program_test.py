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
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

LIST = [(65, 0, 320, 720)]     # the list column, in window coordinates
PANE = [(386, 70, 894, 600)]   # the chat pane below its app bar
PANE_TOP = [(386, 70, 894, 330)]
MARKER = "Pane prompt check"  # as the field capitalises it


def last_messages_calls(control):
    return sum(c["operation"] == "GetLastChatMessages" for c in control("/__control/calls"))


def wait_for_more(control, before, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if last_messages_calls(control) > before:
            return True
        time.sleep(0.5)
    return False


def settled_frame(display, origin, rects, timeout=8):
    """A frame whose parts in rects stayed the same over two grabs (animations and late repaints
    done), or the last one grabbed when the timeout passes first."""
    frame = pt.Frame(display, origin)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.4)
        later = pt.Frame(display, origin)
        if later.part(rects, 0, 0) == frame.part(rects, 0, 0):
            return later
        frame = later
    return frame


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


def main():
    profile = tempfile.mkdtemp(prefix="chat-panes-profile-")
    with pt.fresh_program("", profile=profile) as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(2.0)
        before = last_messages_calls(control)
        program.click(200, 205)  # Bob's row
        pt.check(wait_for_more(control, before), "a click on Bob's row opens his chat in the pane")
        time.sleep(1.5)
        display.shot("panes_1_bob")
        before = last_messages_calls(control)
        program.click(200, 278)  # the next row
        pt.check(wait_for_more(control, before), "a click on the next row opens that chat in the pane")
        time.sleep(1.5)
        display.shot("panes_2_next")
        program.click(200, 205)
        time.sleep(2.5)

        control("/__control/script", {"operation": "SendChatMessage", "times": 5, "result": 5})
        program.click(800, 694)  # the message field
        program.type(MARKER)
        program.key("Return")
        pt.check(bool(pt.wait_for_own_calls(control, "SendChatMessage", MARKER, 10)), "the send is tried")
        time.sleep(2.5)
        display.shot("panes_3_failed")
        origin = pt.window_origin(display)
        shown = settled_frame(display, origin, LIST + PANE)
        program.click(1200, 625)  # the failed bubble
        time.sleep(1.5)  # the sheet fully in: a barrier over the list column would stay
        sheet = frame_when(display, origin, lambda f: f.part(LIST, 0, 0) == shown.part(LIST, 0, 0)
                           and f.part(PANE, 0, 0) != shown.part(PANE, 0, 0))
        display.shot("panes_4_retry_sheet")
        pt.check(sheet.part(LIST, 0, 0) == shown.part(LIST, 0, 0) and sheet.part(PANE, 0, 0) != shown.part(PANE, 0, 0),
                 "the retry sheet of the pane's chat covers the pane, not the list column")
        program.key("Escape")
        closed = frame_when(display, origin, lambda f: f.part(PANE_TOP, 0, 0) == shown.part(PANE_TOP, 0, 0))
        display.shot("panes_5_sheet_closed")
        pt.check(closed.part(PANE_TOP, 0, 0) == shown.part(PANE_TOP, 0, 0), "Esc closes the sheet back to the chat")

    path, messages, failed = cached_failed(profile)
    if pt.check(len(failed) == 1, "the failed message is kept in the profile's cache"):
        failed[0]["sentAt"] = time.strftime("%Y-%m-%dT%H:%M:%S.000", time.localtime(time.time() - 2 * 3600))
        with open(path, "w") as f:
            json.dump(messages, f)
    with pt.fresh_program("", profile=profile) as (program, display, port, control):
        pt.check(program.gate("home", timeout=45), "the signed-in profile starts at home")
        time.sleep(4.0)
        display.shot("panes_6_unsent_prompt")
        program.click(650, 471)  # the prompt's Delete
        time.sleep(2.0)
        display.shot("panes_7_deleted")
    pt.check(not cached_failed(profile)[2], "the unsent-message prompt asked about it and its Delete removed it")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
