"""Forwarding in the real program under Xvfb against the devserver: signed in
as fx-alice with the chat with Bob open, a long press on Bob's message, Forward
in the selection bar, the recipient picker switched to several recipients by
its mode menu, Files and Formatting picked, "Forward (2)", Enter in the
composer: two ForwardChatMessage calls reach the devserver. The chat that
got the newest forward, opened from the top of the list, shows it in the
forward card (its accent stripe at the bubble's side). Screenshots of every
step go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# The recipient picker (a full page): its search field, its first row under the "Chats"
# header, and the height the picked chats' pills add above the list.
PICKER_SEARCH, PICKER_FIRST_ROW, PILLS_HEIGHT = (640, 38), (92, 194), 52
CARD_STRIPE = (50, 106, 251)  # the forward card's accent stripe, 3 px wide
# The picker's mode menu button (top right) and its menu, which opens under it,
# leftwards from the window's right edge: its rows are 44 high from 6 pixels under
# the button (46 high), the second one "Multiple recipients".
MODE_BUTTON = (1258, 28)
MODE_MENU = [(1020, 53, 240, 2 * 44 + 8)]
MULTIPLE_RECIPIENTS = (MODE_BUTTON[0] - 80, MODE_BUTTON[1] + 23 + 6 + 44 + 22)
CHAT_PANE = (400, 70, 880, 600)  # window coordinates: left, top, width, height


def card_stripes(frame):
    """The columns of the chat pane where an accent stripe 3 px wide runs down at least 30 px."""
    left, top, width, height = CHAT_PANE
    stripe = bytes(CARD_STRIPE)
    accent = []
    for y in range(height):
        start = ((frame.origin[1] + top + y) * frame.width + frame.origin[0] + left) * 3
        row = frame.pixels[start:start + width * 3]
        # A stripe at a fractional x is a unit or two off in its edge columns.
        accent.append([all(abs(row[x * 3 + c] - stripe[c]) <= 4 for c in range(3)) for x in range(width)])
    found = []
    for x in range(1, width - 3):
        run = 0
        for y in range(height):
            a = accent[y]
            run = run + 1 if a[x] and a[x + 1] and a[x + 2] and not a[x - 1] and not a[x + 3] else 0
            if run >= 30:
                found.append(x)
                break
    return found


def main():
    with pt.fresh_program("fwd-profile-") as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        # Bob's newest message, a one-line text, sits at the bottom of the chat whatever other
        # tests sent into it before.
        pt.check(pt.send_as_bob(port, "Alice Archer", f"Pass this on ({time.strftime('%H:%M:%S')})"),
                 "fx-bob writes into the direct chat")
        time.sleep(2.5)
        display.shot("fwd_1_chat")
        w = program.window()
        # A long press on Bob's message (window coordinates of the wide layout).
        display.xdotool("mousemove", "--window", w, "450", "646")
        display.xdotool("mousedown", "1")
        time.sleep(0.9)
        display.xdotool("mouseup", "1")
        time.sleep(1.0)
        display.shot("fwd_2_selected")
        program.click(945, 684)  # Forward in the selection bar
        time.sleep(1.5)
        display.shot("fwd_3_picker")
        origin = pt.window_origin(display)
        before = pt.Frame(display, origin)
        program.click(*MODE_BUTTON)
        pt.check(pt.frame_after_change(display, origin, before, timeout=10, rects=MODE_MENU) is not None,
                 "the picker's mode menu opens under its button")
        display.shot("fwd_4_mode")
        program.click(*MULTIPLE_RECIPIENTS)
        time.sleep(1.0)
        # Other tests on the devserver add chats and move chats up: each chat is searched for
        # and picked as the list's first row, below the picked ones' pills after the first.
        program.click(*PICKER_SEARCH)
        program.type("Files")
        time.sleep(1.0)
        program.click(*PICKER_FIRST_ROW)
        time.sleep(1.0)
        display.shot("fwd_5_one_picked")
        program.type("Formatting")
        time.sleep(1.0)
        program.click(PICKER_FIRST_ROW[0], PICKER_FIRST_ROW[1] + PILLS_HEIGHT)
        time.sleep(1.0)
        display.shot("fwd_6_two_picked")
        mark = pt.call_mark(control)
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
            forwards = [c for c in control("/__control/calls") if c["seq"] > mark and c["operation"] == "ForwardChatMessage"]
        time.sleep(1.0)
        display.shot("fwd_8_sent")
        pt.check(len(forwards) == 2, "the message is forwarded to the two picked chats")
        targets = {c["body"].split("<targetChatId>")[1].split("<")[0] for c in forwards if "<targetChatId>" in c["body"]}
        picked = {pt.chat_row(control, title)[1]["id"] for title in ("Files", "Formatting")}
        pt.check(targets == picked, "each picked chat gets its forward")
        top = pt.chat_rows(control)[0]
        pt.check(top["id"] in targets and pt.open_chat_row(program, control, 0, top["id"]),
                 "the chat that got the newest forward opens from the top of the list")
        time.sleep(2.5)
        display.shot("fwd_9_card")
        pt.check(bool(card_stripes(pt.Frame(display, pt.window_origin(display)))),
                 "the forwarded message shows in its forward card")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
