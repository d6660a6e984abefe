#!/usr/bin/env python3
"""The message menu in the real program under Xvfb against the devserver:
fx-alice signs in, fx-bob writes into their chat (so that it is the top row),
alice opens it and right-clicks his newest message: the menu opens with the
reaction strip; picking the first emoji sends a reaction, whose chip shows
under the bubble; the menu's "Forward" opens the recipient picker, and forwarding
to another chat reaches it. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "testing"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
from program_harness import ROOT, TEST_WINDOW_BOUNDS  # noqa: E402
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
# composer), the same message once its reaction chip has made it taller, the
# bottom of the message list.
BOB_MESSAGE = (490, 615)
BOB_MESSAGE_REACTED = (490, 585)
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


# The message menu opens at the pressed point: below it when it fits above the
# window's bottom less 8 pixels, else above it; from the point rightwards, or
# leftwards when it would pass the window's right edge less 8. Its card (at most
# 300 wide, as wide as that with the reaction strip): 4 pixels, the strip (60
# high, its emoji 48 apart, the first 31 in) and a gap of 8 when reacting is
# allowed, the rows (44 each), 4 pixels. The window is the harness's test window.
MENU_WIDTH, MENU_EDGE, MENU_STRIP, MENU_GAP, MENU_ROW = 300, 4, 60, 8, 44


def menu_offers_reactions(program):
    """Whether the message menu that opened last has the reaction strip, from its console line."""
    line = next((line for line in reversed(program.seen) if "[MessageMenu] open" in line), "")
    return "with reactions:" in line


def menu_entries(program):
    """The ids of the message menu that opened last, from its console line."""
    line = next((line for line in reversed(program.seen) if "[MessageMenu] open" in line), "")
    return line.strip().rsplit(" ", 1)[-1].split(",") if line else []


def menu_card(press, rows, reactions):
    """The message menu's card opened at the press: (left, top, width, height) in window
    coordinates; its width is the widest it can be (the strip's)."""
    window_width, window_height = TEST_WINDOW_BOUNDS["window_width"], TEST_WINDOW_BOUNDS["window_height"]
    height = 2 * MENU_EDGE + (MENU_STRIP + MENU_GAP if reactions else 0) + rows * MENU_ROW
    x, y = press
    top = y + 2 if y + 2 + height <= window_height - 8 else y - 2 - height
    top = max(8, min(top, window_height - 8 - height))
    left = x if x + MENU_WIDTH <= window_width - 8 else x - MENU_WIDTH
    return max(8, left), top, MENU_WIDTH, height


def menu_row_point(program, press, entry):
    """A point on the entry's row of the message menu that opened last at the press; None when
    the menu lacks it. It lies 60 pixels in from the side the menu grew from, inside the card
    however narrow its rows make it."""
    entries = menu_entries(program)
    if entry not in entries:
        return None
    left, top, width, _ = menu_card(press, len(entries), menu_offers_reactions(program))
    x = left + 60 if left >= press[0] else press[0] - 60
    strip = MENU_STRIP + MENU_GAP if menu_offers_reactions(program) else 0
    return x, top + MENU_EDGE + strip + entries.index(entry) * MENU_ROW + MENU_ROW // 2


def menu_emoji_point(program, press, index):
    """The centre of the reaction strip's emoji at the index in the menu that opened last at the press."""
    left, top, _, _ = menu_card(press, len(menu_entries(program)), True)
    return left + 31 + index * 48, top + MENU_EDGE + MENU_STRIP // 2


def open_menu_at(program, display, origin, x, y):
    """Right-clicks at the point; true once a message menu has opened there and its card has
    shown and stopped moving (the popup's opening animation is over)."""
    opened = sum("[MessageMenu] open" in line for line in program.seen)
    before = base.Frame(display, origin)
    right_click(program, x, y)
    if not program.wait_for("[MessageMenu] open", timeout=10, count=opened + 1):
        return False
    card = menu_card((x, y), len(menu_entries(program)), menu_offers_reactions(program))
    return base.frame_after_change(display, origin, before, timeout=10, rects=[card]) is not None


def main():
    os.makedirs(base.SHOTS, exist_ok=True)
    port = base.devserver_port()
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
        check(open_menu_at(program, display, origin, *BOB_MESSAGE)
              and program.wait_for("[MessageMenu] open with reactions: reply,forward,copy", timeout=1),
              "a right click on bob's message opens the menu with the reaction strip")
        display.shot("menu_open")
        mark = base.call_mark(control)
        before = base.Frame(display, origin)
        program.click(*menu_emoji_point(program, BOB_MESSAGE, 0))
        check(program.wait_for("[MessageMenu] chose react", timeout=10), "picking an emoji of the strip reacts")
        check(base.wait_for_own_calls(control, "SetChatMessageReaction", f"<chatId>{bob['id']}</chatId>", 15, mark),
              "the reaction reaches the devserver")
        time.sleep(1.5)
        display.shot("menu_reacted")
        after = base.Frame(display, origin)
        check(after.part(MESSAGES_BOTTOM, 0, 0) != before.part(MESSAGES_BOTTOM, 0, 0),
              "the message's bubble changes (its reaction chip)")
        opened = open_menu_at(program, display, origin, *BOB_MESSAGE_REACTED)
        forward = menu_row_point(program, BOB_MESSAGE_REACTED, "forward") if opened else None
        if check(forward is not None, "the menu opens again, with Forward"):
            program.click(*forward)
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
