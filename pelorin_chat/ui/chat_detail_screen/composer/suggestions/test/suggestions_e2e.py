#!/usr/bin/env python3
"""The suggestion aids in the real program under Xvfb against the devserver:
sign in as fx-alice, open the seeded group "Lighthouse crew", type "@" (the
mention picker lists the members), a few letters, Enter (the member's name goes
in, nothing is sent), then ":" and a name (the emoji strip) and a closed code.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import os
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def main():
    with pt.fresh_program("suggestions-e2e-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(2.0)
        display.shot("suggestions_home")
        marker = "run" + uuid.uuid4().hex[:8]
        # "Lighthouse crew", the seeded group of six, found through the devserver (other tests move chats up).
        slot, crew = pt.chat_row(control, "Lighthouse crew")
        pt.check(crew is not None and pt.open_chat_row(program, control, slot, crew["id"]),
                 "the group opens from its row")
        time.sleep(1.0)
        program.type("@")
        pt.check(program.wait_for("[Composer] mention picker: 5 members", timeout=10),
                 "an at sign in the group lists the five other members")
        time.sleep(0.8)
        display.shot("suggestions_mention_picker")
        program.type("bo")
        time.sleep(0.8)
        display.shot("suggestions_mention_filtered")
        program.key("Return")
        time.sleep(0.8)
        program.type(f"see :fire {marker}")
        time.sleep(0.5)
        program.key("ctrl+a")
        program.key("BackSpace")
        program.type("hot :fir")
        pt.check(program.wait_for("[Composer] emoji strip:", timeout=10), "a colon and a name open the emoji strip")
        time.sleep(0.8)
        display.shot("suggestions_emoji_strip")
        program.key("ctrl+a")
        program.key("BackSpace")
        program.type("@bo")
        time.sleep(0.5)
        program.key("Return")
        program.type(f"look :fire: {marker}")
        time.sleep(0.8)
        display.shot("suggestions_before_send")
        program.key("Return")
        sends = pt.wait_for_own_calls(control, "SendChatMessage", marker, timeout=15)
        pt.check(len(sends) == 1, f"one message sent ({len(sends)})")
        body = sends[0]["body"] if sends else ""
        print("sent:", body[:400])
        pt.check("@bob" in body, "the picked member goes out as its user id")
        pt.check("\U0001F525" in body or "&#128293;" in body, "the closed code went out as its emoji")
        pt.check(":fire:" not in body, "no code left in the text")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
