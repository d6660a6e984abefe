#!/usr/bin/env python3
"""Acting on messages and searching a chat in the real program under Xvfb
against the devserver, driven by mouse and keys. In the seeded group
"Lighthouse crew" fx-alice writes four messages, long-presses the newest,
taps the two above it and presses Delete: after the confirmation one batch
delete reaches the devserver and the three turn into deleted messages. The
message menu of the fourth opens its views sheet and pins it (its pin mark
shows). A photo fx-bob sends is copied from its menu to the clipboard as a
picture. In the seeded chat with Dana (3,000 messages) Ctrl+F searches for
the word only the oldest message holds: the search pages to the end of the
history, the match shows, and a click on it leaves the search and jumps to
it. Screenshots of every step go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "home", "program_test"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "message_actions", "program_test"))
import program_test as pt  # noqa: E402
from chat_search_program_test import write_png  # noqa: E402
from program_message_menu_test import menu_entries, menu_row_point, open_menu_at  # noqa: E402

check = pt.check

# Window coordinates in the wide layout of a fresh profile (1280x720): the
# composer's input; the centre line of the chat pane's own one-line bubbles
# (right-aligned, the newest just above the composer) and their pitch; the
# pitch of a deleted message's bubble; the parts of the pane that show the
# newest bubbles; the "Yes" of the delete question; a point on a photo fx-bob
# has just sent (his newest message, above the composer).
COMPOSER_INPUT = (800, 688)
OWN_BUBBLE_X = 1200
NEWEST_BUBBLE_Y = 626
BUBBLE_PITCH = 69
DELETED_PITCH = 49
NEWEST_BUBBLES = [(1100, 520, 175, 140)]
FIRST_OF_FOUR_AFTER_DELETE = [(1130, 450, 145, 58)]
CONFIRM_DELETE = (1050, 684)
THEIR_PHOTO = (640, 500)
# The search's single match: the list's only bubble (alice's own) right above
# the search panel; the app bar; the list area under it.
SEARCH_MATCH = (1070, 470)
APP_BAR = [(386, 0, 894, 56)]
LIST_AREA = [(386, 60, 894, 460)]


def long_press(program, x, y, hold=0.8):
    window = program.window()
    program.display.xdotool("mousemove", "--window", window, str(x), str(y))
    program.display.xdotool("mousedown", "1")
    time.sleep(hold)
    program.display.xdotool("mouseup", "1")


def choose_from_menu(program, x, y, entry):
    """Right-clicks at the point and picks the entry of the message menu that opens there; false
    when the menu does not open or lacks it."""
    if not open_menu_at(program, program.display, pt.window_origin(program.display), x, y):
        return False
    row = menu_row_point(program, (x, y), entry)
    if row is None:
        print(f"menu entries: {menu_entries(program)}")
        return False
    program.click(*row)
    return program.wait_for(f"[MessageMenu] chose {entry}", timeout=10)


def chat_messages(control, chat_id):
    return control(f"/__control/chat-messages?chat={chat_id}")


def check_acting(program, display, port, control):
    slot, crew = pt.chat_row(control, "Lighthouse crew")
    if not check(crew is not None and pt.open_chat_row(program, control, slot, crew["id"]),
                 "the seeded group opens from its row"):
        return
    time.sleep(2.0)
    origin = pt.window_origin(display)
    # The input starts a sentence with a capital letter.
    run = time.strftime("%H%M%S")
    texts = [f"Act {run} {i}" for i in range(1, 5)]
    for text in texts:
        mark = pt.call_mark(control)
        program.click(*COMPOSER_INPUT)
        program.type(text)
        program.key("Return")
        check(bool(pt.wait_for_own_calls(control, "SendChatMessage", text, 15, mark)), f"alice sends '{text}'")
    time.sleep(2.0)
    display.shot("acting_1_sent")
    ids = {m["text"]: m["id"] for m in chat_messages(control, crew["id"]) if m["text"] in texts}
    if not check(len(ids) == 4, "the devserver holds the four messages"):
        return

    # The newest by a long press (the reaction pill floats over the one above it), then taps on
    # the second and the first above; Delete asks, then deletes the three at once.
    long_press(program, OWN_BUBBLE_X, NEWEST_BUBBLE_Y)
    time.sleep(1.0)
    display.shot("acting_2_long_pressed")
    for above in (2, 1):
        program.click(OWN_BUBBLE_X, NEWEST_BUBBLE_Y - above * BUBBLE_PITCH)
        time.sleep(0.6)
    display.shot("acting_3_three_selected")
    before = pt.Frame(display, origin)
    mark = pt.call_mark(control)
    program.key("Delete")
    time.sleep(1.0)
    display.shot("acting_4_delete_question")
    program.click(*CONFIRM_DELETE)
    batches = pt.wait_for_own_calls(control, "DeleteChatMessages", f"<chatId>{crew['id']}</chatId>", 15, mark)
    time.sleep(1.0)
    check(len(batches) == 1 and all(f"<string>{ids[text]}</string>" in batches[0]["body"] for text in texts[1:])
          and f"<string>{ids[texts[0]]}</string>" not in batches[0]["body"],
          "one batch delete of the three selected messages reaches the devserver")
    check(not pt.own_calls(control, "DeleteChatMessage", "", mark), "no single delete is sent")
    statuses = {m["id"]: m["status"] for m in chat_messages(control, crew["id"])}
    check([statuses.get(ids[text]) == "Deleted" for text in texts] == [False, True, True, True],
          "the devserver holds the three as deleted and the first as it was")
    after = pt.settled_frame(display, origin, NEWEST_BUBBLES)
    display.shot("acting_5_deleted")
    check(after.part(NEWEST_BUBBLES, 0, 0) != before.part(NEWEST_BUBBLES, 0, 0),
          "the three bubbles turn into deleted messages")

    # The first of the four stands above the three deleted ones: its views, then its pin.
    first = (OWN_BUBBLE_X, NEWEST_BUBBLE_Y - 3 * DELETED_PITCH)
    mark = pt.call_mark(control)
    if check(choose_from_menu(program, *first, "views"), "the first message's menu offers Views"):
        check(bool(pt.wait_for_own_calls(control, "GetChatMessageRecipientStates", ids[texts[0]], 15, mark)),
              "the views sheet loads the message's recipient states")
        time.sleep(1.5)
        display.shot("acting_6_views")
        program.key("Escape")
        time.sleep(1.0)
    before = pt.settled_frame(display, origin, FIRST_OF_FOUR_AFTER_DELETE)
    mark = pt.call_mark(control)
    if check(choose_from_menu(program, *first, "toggle_pin"), "the first message's menu offers Pin"):
        pins = pt.wait_for_own_calls(control, "PinChatMessage", ids[texts[0]], 15, mark)
        check(bool(pins) and "<forAll>true</forAll>" in pins[0]["body"], "the pin reaches the devserver, for all")
        after = pt.settled_frame(display, origin, FIRST_OF_FOUR_AFTER_DELETE)
        display.shot("acting_7_pinned")
        check(after.part(FIRST_OF_FOUR_AFTER_DELETE, 0, 0) != before.part(FIRST_OF_FOUR_AFTER_DELETE, 0, 0),
              "the pin mark shows on the bubble")


def clipboard_targets(display):
    return subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"],
                          env=dict(os.environ, DISPLAY=display.name), capture_output=True, text=True).stdout.split()


def check_copy_image(program, display, port, control):
    folder = pt.temporary_folder("copy-image-")
    if not check(pt.send_as(port, "fx-bob", "Alice Archer", flags=("--photo", write_png(os.path.join(folder, "quay.png"), 140))),
                 "fx-bob sends a photo"):
        return
    time.sleep(2.0)
    slot, bob = pt.chat_row(control, "Bob Brewer")
    if not check(bob is not None and pt.open_chat_row(program, control, slot, bob["id"]), "the chat with Bob opens"):
        return
    time.sleep(3.0)
    display.shot("copy_image_1_chat")
    if check(choose_from_menu(program, *THEIR_PHOTO, "copy_image"), "the photo's menu offers Copy image"):
        deadline = time.monotonic() + 10
        targets = []
        while time.monotonic() < deadline and "image/png" not in targets:
            time.sleep(0.5)
            targets = clipboard_targets(display)
        check("image/png" in targets, f"the clipboard holds a picture ({' '.join(targets)})")


def check_search(program, display, port, control):
    slot, dana = pt.chat_row(control, "Dana Dunn")
    if not check(dana is not None and pt.open_chat_row(program, control, slot, dana["id"]), "the chat with Dana opens"):
        return
    time.sleep(2.5)
    origin = pt.window_origin(display)
    program.key("ctrl+f")
    time.sleep(1.0)
    display.shot("search_1_prompt")
    program.type("marigold")
    program.key("Return")
    check(program.wait_for(f"deepSearch start chatId={dana['id']}", timeout=10), "Ctrl+F starts the deep search")
    check(program.wait_for(f"deepSearch reached end chatId={dana['id']}", timeout=90),
          "the deep search pages to the end of the history")
    time.sleep(1.5)
    display.shot("search_2_match")
    before = pt.settled_frame(display, origin, APP_BAR + LIST_AREA)
    program.click(*SEARCH_MATCH)
    after = pt.settled_frame(display, origin, APP_BAR + LIST_AREA)
    display.shot("search_3_jumped")
    check(after.part(APP_BAR, 0, 0) != before.part(APP_BAR, 0, 0), "a click on the match leaves the search")
    check(after.part(LIST_AREA, 0, 0) != before.part(LIST_AREA, 0, 0),
          "the list jumps to the match and shows the messages after it")


def main():
    with pt.fresh_program("chat-screen-profile-") as (program, display, port, control):
        if not pt.sign_in_to_home(program, display):
            return pt.summary()
        time.sleep(1.5)
        check_acting(program, display, port, control)
        check_copy_image(program, display, port, control)
        check_search(program, display, port, control)
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
