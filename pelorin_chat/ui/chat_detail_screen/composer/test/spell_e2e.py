#!/usr/bin/env python3
"""The composer's spell checking in the real program under Xvfb against the
devserver, with the host's spell-check plug-in on Hunspell: sign in as
fx-alice, open the chat with Bob, type a misspelled word with several
suggestions (underlined, the toolbar at the caret), then a word with a single
suggestion and a space (corrected, the revert chip shows), and send: the
server receives the corrected word and the uncorrected one as typed.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import os
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def main():
    with pt.fresh_program("spell-e2e-profile-") as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        program.type("see you tomorow")
        time.sleep(1.5)  # the 350 ms pause, the check and the suggestions
        display.shot("spell_underline_and_toolbar")
        program.type(" and our goverment ")
        time.sleep(1.5)
        display.shot("spell_revert_chip")
        marker = "run" + uuid.uuid4().hex[:10]
        program.type(marker)
        program.key("Return")
        pt.check(program.wait_for("send swap", timeout=15), "the message is sent")
        time.sleep(1.0)
        display.shot("spell_sent")
        sends = pt.own_calls(control, "SendChatMessage", marker)
        pt.check(len(sends) == 1, f"one send with the marker ({len(sends)})")
        body = sends[0]["body"] if sends else ""
        pt.check("our government " + marker in body, "the word with one suggestion was corrected")
        pt.check("you tomorow and" in body, "the word with several suggestions stays as typed")
    print(f"spell e2e: screenshots in {pt.SHOTS}")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
