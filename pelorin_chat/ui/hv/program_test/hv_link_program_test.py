#!/usr/bin/env python3
"""The road to the link wizard in the real program under Xvfb against the
devserver: fx-alice signs in, opens her one-to-one chat with Bob and presses
the secret-mode lock (Ctrl+Shift+L): with no companion paired, the link
wizard opens at its install step. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def check_road(program, display, control):
    if not pt.sign_in_to_home(program, display):
        return
    pt.settled_home(display, pt.window_origin(display))
    slot, bob = pt.chat_row(control, "Bob Brewer")
    if not pt.check(bob is not None and pt.open_chat_row(program, control, slot, bob["id"]),
                    "the chat with Bob opens from its row"):
        return
    time.sleep(1.5)
    program.key("ctrl+shift+l")
    pt.check(program.wait_for("[HV] link wizard opened, chat=" + bob["id"], timeout=20),
             "the lock of a chat with no companion linked opens the link wizard")
    time.sleep(1.0)
    display.shot("hv_link_wizard_from_chat")


def main():
    with pt.fresh_program("hv-link-profile-") as (program, display, port, control):
        check_road(program, display, control)
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
