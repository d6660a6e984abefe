#!/usr/bin/env python3
"""Printing in the real program under Xvfb against the devserver: fx-alice
signs in, fx-bob writes a markdown message into their chat, alice opens it,
right-clicks the message and picks "Print…": the print preview opens with the
message's pages and the format chooser; Escape goes back to the chat; a long
press selects the message and Ctrl+P opens the preview again.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "testing"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "message_actions", "program_test"))
import program_test as base  # noqa: E402
from program_message_menu_test import send_as, open_menu_at, menu_row_point, BOB_MESSAGE  # noqa: E402

check = base.check


def wait_for_another(program, text, timeout):
    """Waits for one more output line holding the text than were seen so far."""
    seen = sum(text in line for line in program.seen)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        program.wait_for("\0never", timeout=0.3)  # drains the queue into program.seen
        if sum(text in line for line in program.seen) > seen:
            return True
    return False


def main():
    os.makedirs(base.SHOTS, exist_ok=True)
    port = base.devserver_port()
    env = base.program_env(port, base.temporary_folder("program-print-profile-"))
    display = base.Display()
    try:
        program = base.Program(display, env)
        _, control = base.devserver_control()
        base.sign_in_to_home(program, display)
        origin = base.window_origin(display)
        home = base.settled_home(display, origin)
        check(send_as(port, "fx-bob", "Alice Archer", "Print test: **bold** and https://example.org/."),
              "fx-bob writes to alice")
        base.frame_after_change(display, origin, home)
        slot, bob = base.chat_row(control, "Bob Brewer")
        check(bob is not None and base.open_chat_row(program, control, slot, bob["id"]),
              "the chat with Bob opens from its row")
        time.sleep(2.5)
        opened = open_menu_at(program, display, origin, *BOB_MESSAGE)
        print_row = menu_row_point(program, BOB_MESSAGE, "print") if opened else None
        check(print_row is not None, "a right click opens the menu, with Print…")
        display.shot("print_menu_open")
        if print_row:
            program.click(*print_row)
        check(program.wait_for("[app] print | open preview name=Pelorin Chat", timeout=15),
              "the menu's Print… opens the preview")
        time.sleep(2.5)
        display.shot("print_preview")
        program.key("Escape")
        time.sleep(1.0)
        display.shot("print_preview_closed")
        # A long press selects the message; Ctrl+P prints the selection.
        window = program.window()
        display.xdotool("mousemove", "--window", window, str(BOB_MESSAGE[0]), str(BOB_MESSAGE[1]))
        display.xdotool("mousedown", "1")
        time.sleep(0.9)
        display.xdotool("mouseup", "1")
        time.sleep(1.0)
        display.shot("print_selected")
        program.wait_for("\0never", timeout=0.3)
        program.key("ctrl+p")
        check(wait_for_another(program, "[app] print | open preview name=Pelorin Chat", timeout=15),
              "Ctrl+P on the selection opens the preview")
        time.sleep(2.0)
        display.shot("print_preview_selection")
        program.stop()
    finally:
        display.proc.terminate()
    return base.summary()


if __name__ == "__main__":
    sys.exit(main())
