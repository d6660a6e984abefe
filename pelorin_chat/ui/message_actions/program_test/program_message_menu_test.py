#!/usr/bin/env python3
"""The message menu in the real program under Xvfb against the devserver:
fx-alice signs in, fx-bob writes into their chat (so that it is the top row),
alice opens it and right-clicks his newest message: the menu opens with the
reaction strip; picking the first emoji sends a reaction, whose chip shows
under the bubble; the menu's "Forward" opens the recipient picker, and forwarding
to another chat reaches it. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_DEVSERVER_PORT_FILE, PELORIN_CA_FILE, PELORIN_SETTINGS_FILE
(the devserver fixture), PELORIN_BUILD_DIR (the build tree)."""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "testing"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
from program_harness import ROOT  # noqa: E402
import program_test as base  # noqa: E402

check = base.check


def send_as(port, login, chat, text):
    result = subprocess.run(["node", os.path.join(ROOT, "devserver", "tools", "send_as.js"), "--port", port,
                             "--ca", os.environ["PELORIN_CA_FILE"], "--login", login, "--chat", chat, text],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout + result.stderr)
    return result.returncode == 0


# Window coordinates in the wide layout: bob's newest message (above the
# composer) and, in the menu that opens at it, the first emoji of the strip.
BOB_MESSAGE = (490, 615)
FIRST_EMOJI = (671, 42)
# The same message once its reaction chip has made it taller, and the menu's
# "Forward" row; the bottom of the message list.
BOB_MESSAGE_REACTED = (490, 585)
FORWARD_ROW = (724, 146)
MESSAGES_BOTTOM = [(402, 560, 300, 100)]
# The recipient picker (a full page here): its search field, its first row
# once the search has found the chat with Dana (other tests of the same
# devserver add chats, so the unfiltered order is not fixed); a tap there
# opens Dana's chat with the forward in its composer, whose send button follows.
PICKER_SEARCH = (640, 38)
PICKER_FIRST_ROW = (60, 194)
COMPOSER_SEND = (1248, 688)


def right_click(program, x, y):
    window = program.window()
    program.display.xdotool("mousemove", "--window", window, str(x), str(y), "click", "3")


def main():
    os.makedirs(base.SHOTS, exist_ok=True)
    with open(os.environ["PELORIN_DEVSERVER_PORT_FILE"]) as f:
        port = f.read().strip()
    profile = base.temporary_folder("program-menu-profile-")
    env = base.program_env(port, profile)
    display = base.Display()
    try:
        program = base.Program(display, env)
        _, control = base.devserver_control()
        base.sign_in_to_home(program, display)
        origin = base.window_origin(display)
        home = base.settled_home(display, origin)
        check(send_as(port, "fx-bob", "Alice Archer", "Menu test: react to me"), "fx-bob writes to alice")
        base.frame_after_change(display, origin, home)
        display.shot("menu_home")
        slot, bob = base.chat_row(control, "Bob Brewer")
        check(bob is not None and base.open_chat_row(program, control, slot, bob["id"]),
              "the chat with Bob opens from its row")
        time.sleep(2.5)
        display.shot("menu_chat")
        # Bob's newest message, right above the composer.
        right_click(program, *BOB_MESSAGE)
        check(program.wait_for("[MessageMenu] open with reactions: reply,forward,copy", timeout=10),
              "a right click on bob's message opens the menu with the reaction strip")
        time.sleep(0.8)
        display.shot("menu_open")
        mark = base.call_mark(control)
        before = base.Frame(display, origin)
        program.click(*FIRST_EMOJI)
        check(program.wait_for("[MessageMenu] chose react", timeout=10), "picking an emoji of the strip reacts")
        check(base.wait_for_own_calls(control, "SetChatMessageReaction", f"<chatId>{bob['id']}</chatId>", 15, mark),
              "the reaction reaches the devserver")
        time.sleep(1.5)
        display.shot("menu_reacted")
        after = base.Frame(display, origin)
        check(after.part(MESSAGES_BOTTOM, 0, 0) != before.part(MESSAGES_BOTTOM, 0, 0),
              "the message's bubble changes (its reaction chip)")
        right_click(program, *BOB_MESSAGE_REACTED)
        check(program.wait_for("[MessageMenu] open with reactions", timeout=10), "the menu opens again")
        time.sleep(0.8)
        program.click(*FORWARD_ROW)
        check(program.wait_for("[MessageMenu] chose forward", timeout=10), "the menu's Forward is chosen")
        time.sleep(1.5)
        display.shot("menu_forward_picker")
        program.click(*PICKER_SEARCH)
        program.type("Dana")
        time.sleep(1.0)
        display.shot("menu_forward_picker_search")
        program.click(*PICKER_FIRST_ROW)
        time.sleep(0.5)
        display.shot("menu_forward_picker_picked")
        _, dana = base.chat_row(control, "Dana Dunn")
        mark = base.call_mark(control)
        time.sleep(1.5)
        display.shot("menu_forward_composer")
        program.click(*COMPOSER_SEND)
        check(base.wait_for_own_calls(control, "ForwardChatMessage", f"<targetChatId>{dana['id']}</targetChatId>", 15, mark),
              "the forward to the chat with Dana reaches the devserver")
        time.sleep(1.5)
        display.shot("menu_forwarded")
        program.stop()
    finally:
        display.proc.terminate()
    print(f"{base.passed} passed, {base.failed} failed")
    return 1 if base.failed else 0


if __name__ == "__main__":
    sys.exit(main())
