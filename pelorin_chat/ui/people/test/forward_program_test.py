"""Forwarding in the real program under Xvfb against the devserver: signed in
as fx-alice with the chat with Bob open, a long press on Bob's message, Forward
in the selection bar, the recipient picker switched to several recipients by
its mode menu, Files and Formatting picked, "Forward (2)", Enter in the
composer: two ForwardChatMessage calls reach the devserver. Screenshots of
every step go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_DEVSERVER_PORT_FILE, PELORIN_CA_FILE, PELORIN_SETTINGS_FILE
(the devserver fixture), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def main():
    with pt.fresh_program("fwd-profile-") as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        display.shot("fwd_1_chat")
        w = program.window()
        # A long press on Bob's message (window coordinates of the wide layout).
        display.xdotool("mousemove", "--window", w, "515", "556")
        display.xdotool("mousedown", "1")
        time.sleep(0.9)
        display.xdotool("mouseup", "1")
        time.sleep(1.0)
        display.shot("fwd_2_selected")
        program.click(945, 684)  # Forward in the selection bar
        time.sleep(1.5)
        display.shot("fwd_3_picker")
        program.click(1258, 28)  # the picker's mode menu
        time.sleep(1.0)
        display.shot("fwd_4_mode")
        program.click(763, 432)  # Multiple recipients
        time.sleep(1.0)
        program.click(92, 340)  # Files
        time.sleep(1.0)
        display.shot("fwd_5_one_picked")
        program.click(118, 392)  # Formatting
        time.sleep(1.0)
        display.shot("fwd_6_two_picked")
        before = len([c for c in control("/__control/calls") if c["operation"] == "ForwardChatMessage"])
        program.click(1220, 142)  # Forward (2)
        time.sleep(1.5)
        display.shot("fwd_7_banner")
        program.click(600, 684)  # the composer's input
        time.sleep(0.3)
        program.key("Return")
        deadline = time.monotonic() + 15
        forwards = []
        while time.monotonic() < deadline and len(forwards) < 2:
            time.sleep(0.5)
            forwards = [c for c in control("/__control/calls") if c["operation"] == "ForwardChatMessage"][before:]
        time.sleep(1.0)
        display.shot("fwd_8_sent")
        pt.check(len(forwards) == 2, "the message is forwarded to the two picked chats")
        targets = {c["body"].split("<targetChatId>")[1].split("<")[0] for c in forwards if "<targetChatId>" in c["body"]}
        pt.check(len(targets) == 2, "each picked chat gets its forward")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
