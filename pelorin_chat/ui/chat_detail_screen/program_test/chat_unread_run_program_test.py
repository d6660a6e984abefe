#!/usr/bin/env python3
"""A chat with more unread messages than a page, opened in the real program
under Xvfb against the devserver by a new user: fx-bob sends forty messages to
fx-alice before her program first starts (a profile that read the chat first
leaves none of the earlier ones unread). Opening the chat, the first load pages
back to the first of the forty, the divider stands above it, the devserver
sees each of the forty marked read once while the chat is open, and the three
counts agree: the devserver counts none unread, the home list's row shows no
badge and the chat shows no unread pill. Screenshots go to
$PELORIN_SCREENSHOT_DIR."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402
from chat_entry_program_test import drain, read_marks  # noqa: E402

MARKER = f"Unread run {time.strftime('%H%M%S')}"
TEXTS = [f"{MARKER} {i:02d}" for i in range(1, 41)]
PILL_PURPLE = (0xAB, 0x23, 0xD8)  # the unread pill's badge
CHAT_PANE_X = 386  # the chat pane's left edge in the wide layout, in window coordinates


def bob_chat(control):
    return pt.chat_row(control, "Bob Brewer")


def server_unread(control, chat_id):
    return next((c["unread"] for c in control("/__control/chat-list?user=alice") if c["id"] == chat_id), None)


def lines_with(program, text, since):
    return [line for line in drain(program)[since:] if text in line]


def pixels(frame, rect):
    data = frame.part([rect], 0, 0)
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def badge_shown(frame, slot):
    """A badge draws its count on its own colour; a row without one is flat there."""
    x, y, w, h = pt.ROW_BADGE[0]
    return len(set(pixels(frame, (pt.RAIL + x, pt.ROWS_TOP + slot * pt.ROW_PITCH + y, w, h)))) > 4


def pill_shown(frame, geometry):
    """The unread pill's badge colour anywhere in the lower half of the chat pane."""
    width, height = geometry[2], geometry[3]
    area = (CHAT_PANE_X, height // 2, width - CHAT_PANE_X, height // 2)
    return any(abs(p[0] - PILL_PURPLE[0]) + abs(p[1] - PILL_PURPLE[1]) + abs(p[2] - PILL_PURPLE[2]) < 30
               for p in pixels(frame, area))


def read_what_is_unread(control):
    """A first profile opens Bob's chat until the devserver counts nothing unread there."""
    with pt.fresh_program("unread-run-reader-") as (program, display, port, control):
        if not pt.sign_in_to_home(program, display):
            return False
        pt.settled_home(display, pt.window_origin(display))
        slot, bob = bob_chat(control)
        if not pt.check(bob is not None and pt.open_chat_row(program, control, slot, bob["id"]),
                        "a first profile opens the chat with Bob"):
            return False
        return pt.check(pt.wait_until(lambda: server_unread(control, bob["id"]) == 0, 20),
                        "what was unread there is read")


def check_unread_run(program, display, port, control, ids, bob_id):
    if not pt.sign_in_to_home(program, display):
        return
    origin = pt.window_origin(display)
    pt.settled_home(display, origin)
    pt.check(server_unread(control, bob_id) == 40, f"the devserver counts forty unread ({server_unread(control, bob_id)})")
    mark = pt.call_mark(control)
    slot, _ = bob_chat(control)
    since = len(drain(program))
    if not pt.check(pt.open_chat_row(program, control, slot, bob_id), "a click on Bob's row opens his chat"):
        return
    pt.check(pt.wait_until(lambda: lines_with(program, "initialUnreadCount=40", since), 10),
             "the chat opens with forty unread")
    pt.check(pt.wait_until(lambda: lines_with(program, "first unread beyond the cache → loadChatMessagesBefore", since), 10),
             "the first load pages back beyond its page of thirty")
    pt.check(pt.wait_until(lambda: lines_with(program, f"[ChatDetail/Unread] auto-scroll on enter chatId={bob_id} ", since),
                           10), "the entry settle brings the divider to the top")

    def anchor():
        found = [re.search(r"(?:firstUnreadId|now)=(\S+)", line)
                 for line in drain(program)[since:] if "[ChatDetail/Unread] anchor" in line]
        found = [m.group(1) for m in found if m]
        return found[-1] if found else None
    pt.check(pt.wait_until(lambda: anchor() == ids[0], 10), f"the divider stands above the first of the forty ({anchor()})")
    pt.check(pt.wait_until(lambda: len(read_marks(control, ids, mark)) == 40, 15),
             f"each of the forty is marked read while the chat is open ({len(read_marks(control, ids, mark))})")
    pt.check(pt.wait_until(lambda: server_unread(control, bob_id) == 0, 10),
             f"the devserver counts none unread ({server_unread(control, bob_id)})")
    geometry = pt.window_geometry(display)
    frame = pt.settled_frame(display, origin, pt.LIST_ROWS, timeout=6, still=1.0)
    display.shot("unread_run_1_read")
    pt.check(not badge_shown(frame, slot), "the home list's row shows no unread badge")
    pt.check(not pill_shown(frame, geometry), "the chat shows no unread pill")
    marks = read_marks(control, ids, mark)
    pt.check(all(marks.get(i) == 1 for i in ids), f"each of the forty is marked read once ({sorted(set(marks.values()))})")


def main():
    port, control = pt.devserver_control()
    _, bob = bob_chat(control)
    if not pt.check(bob is not None, "alice has a chat with Bob"):
        return pt.summary()
    if server_unread(control, bob["id"]) and not read_what_is_unread(control):
        return pt.summary()
    if not pt.check(pt.send_as(port, "fx-bob", "Alice Archer", *TEXTS) is not None,
                    "fx-bob sends forty messages before alice's program starts"):
        return pt.summary()
    stored = [m for m in control(f"/__control/chat-messages?chat={bob['id']}") if m["text"] in TEXTS]
    ids = [m["id"] for m in sorted(stored, key=lambda m: m["text"])]
    pt.check(len(ids) == 40, f"the devserver holds the forty ({len(ids)})")
    with pt.fresh_program("unread-run-", QT_LOGGING_RULES="pelorin.chatdetail.debug=true") as (
            program, display, port, control):
        check_unread_run(program, display, port, control, ids, bob["id"])
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
