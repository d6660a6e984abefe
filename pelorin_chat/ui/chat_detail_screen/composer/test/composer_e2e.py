#!/usr/bin/env python3
"""The composer in the real program under Xvfb against the devserver, driven
as a person would: sign in as fx-alice, open the chat with Bob, type in three
bursts over about six seconds (the devserver's socket.io server sees at most
one "user-action" typing notice per 3 s), press Enter (one SendChatMessage
with the text, one bubble swap; while the server holds its answer the
bubble's sending dots move, after the answer and the echo its tick stands
still), then Up in the empty input edits that message, an edit the server
refuses shows the error sheet and keeps the text, and Enter again sends the
same edit. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import os
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def mark_areas(display, count, gap):
    """count pictures, gap seconds apart, of the lower right of the message
    list, where the newest own bubble shows its delivery mark (above the
    composer's row)."""
    left, top, width, height = pt.window_geometry(display)
    pictures = []
    for _ in range(count):
        time.sleep(gap)
        frame = pt.Frame(display, (left, top))
        pictures.append(frame.part([(width - 260, height - 200, 240, 120)], 0, 0))
    return pictures


def wait_for_calls(control, operation, marker, count, timeout=15):
    """This run's calls of the operation once there are count of them, or at the timeout."""
    deadline = time.monotonic() + timeout
    calls = pt.own_calls(control, operation, marker)
    while len(calls) < count and time.monotonic() < deadline:
        time.sleep(0.5)
        calls = pt.own_calls(control, operation, marker)
    return calls


def main():
    with pt.fresh_program("composer-e2e-profile-") as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        display.shot("composer_chat_open")

        before = [e for e in control("/__control/realtime")["typingEvents"]]
        # The devserver's call record is shared by every test on its default
        # scope; a marker of this run picks out this test's own sends.
        marker = "run" + uuid.uuid4().hex[:10]
        text = f"Typing a longer note, burst one. And burst two {marker} here. Then a third part"
        for part in (text[:30], text[30:60], text[60:]):
            program.type(part)
            time.sleep(2.2)
        display.shot("composer_typed")
        events = control("/__control/realtime")["typingEvents"][len(before):]
        gaps = [b["atMs"] - a["atMs"] for a, b in zip(events, events[1:])]
        pt.check(len(events) >= 2, f"typing notices arrive while typing ({len(events)})")
        pt.check(all(g >= 2800 for g in gaps), f"at most one typing notice per 3 s (gaps {gaps} ms)")
        pt.check(len({e["chat"] for e in events}) == 1, "the notices name the open chat")

        # The server holds its answer for a while: the bubble shows at once, with its sending dots.
        control("/__control/script", {"operation": "SendChatMessage", "times": 1, "delayMs": 3000})
        program.key("Return")
        time.sleep(0.8)
        display.shot("composer_sending")
        sending = mark_areas(display, 3, 0.3)
        pt.check(not program.wait_for("send swap", timeout=0.1), "the server's answer is still held")
        pt.check(len(set(sending)) > 1, "the sending dots move while the server holds its answer")
        pt.check(program.wait_for("send swap", timeout=15), "the reply swaps the sent message in")
        time.sleep(2.0)
        display.shot("composer_sent")
        sent = mark_areas(display, 2, 0.6)
        pt.check(sent[0] == sent[1] and sent[0] not in sending, "after the answer the dots give way to a still tick")
        sends = pt.own_calls(control, "SendChatMessage", marker)
        pt.check(len(sends) == 1, f"Enter sent the text once ({len(sends)})")
        swaps = [line for line in program.seen if "send swap" in line]
        pt.check(len(swaps) == 1, f"one local message swapped for its server copy ({len(swaps)})")
        pt.check(len(control("/__control/realtime")["typingEvents"]) == len(before) + len(events),
                 "clearing the input sends no typing notice")

        # Up in the empty input edits the newest own text; the server refuses the edit.
        control("/__control/script", {"operation": "UpdateChatMessage", "times": 1, "result": 5})
        program.key("Up")
        time.sleep(1.0)
        display.shot("composer_edit_started")
        program.type(" (edited)")
        program.key("Return")
        pt.check(program.wait_for("[ChatDetail] send failed:", timeout=15), "the refused edit shows the error sheet")
        time.sleep(1.5)
        display.shot("composer_edit_failed")
        updates = pt.own_calls(control, "UpdateChatMessage", marker)
        pt.check(len(updates) == 1 and "(edited)" in updates[0]["body"], "Up started an edit of the sent text")
        # The sheet closes; the edit and its text stayed, so Enter sends the same edit again.
        program.key("Escape")
        time.sleep(1.0)
        display.shot("composer_edit_kept")
        program.key("Return")
        updates = wait_for_calls(control, "UpdateChatMessage", marker, 2)
        pt.check(len(updates) == 2 and updates[1]["body"] == updates[0]["body"],
                 f"the kept text is sent again as it was ({len(updates)} edits)")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
