#!/usr/bin/env python3
"""The composer in the real program under Xvfb against the devserver, driven
as a person would: sign in as fx-alice, open the chat with Bob, type in three
bursts over about six seconds (the devserver's socket.io server sees at most
one "user-action" typing notice per 3 s), press Enter (one SendChatMessage
with the text, one bubble swap), then Up in the empty input edits that
message and an edit the server refuses shows the error sheet. Screenshots go
to $PELORIN_SCREENSHOT_DIR.

Environment: the devserver fixture (PELORIN_DEVSERVER_PORT_FILE,
PELORIN_CA_FILE, PELORIN_SETTINGS_FILE) and PELORIN_BUILD_DIR."""
import os
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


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

        program.key("Return")
        pt.check(program.wait_for("send swap", timeout=15), "the reply swaps the sent message in")
        time.sleep(2.0)
        display.shot("composer_sent")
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
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
