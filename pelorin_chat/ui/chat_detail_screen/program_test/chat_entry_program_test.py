#!/usr/bin/env python3
"""Opening a chat at its unread divider in the real program under Xvfb
against the devserver: fx-alice signs in, opens her chat with Bob (what was
unread there is read) and opens another chat; fx-bob sends thirty messages
while she is away from his chat. With the newer-messages load of the chat
held 3 s, a click on Bob's row opens his chat with the divider above the
first of the thirty brought to the top; the list shows the same rows once
the load is in. The devserver sees each of the thirty marked read once, also
after she leaves the chat again. Screenshots go to $PELORIN_SCREENSHOT_DIR."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

PANE_TOP = [(386, 70, 894, 330)]  # the upper part of the chat pane's list, below its app bar
# The run's time makes the texts its own, so that a rerun against the same devserver never
# counts an earlier run's messages.
MARKER = f"Entry check {time.strftime('%H%M%S')}"
TEXTS = [f"{MARKER} {i:02d}" for i in range(1, 31)]
TAIL_DELAY_MS = 3000


def open_other_chat(program, control, bob_id):
    """Opens the first chat of alice's list that is not Bob's (she leaves his chat)."""
    slot, other = next((slot, chat) for slot, chat in enumerate(pt.chat_rows(control)) if chat["id"] != bob_id)
    return pt.open_chat_row(program, control, slot, other["id"])


def read_marks(control, ids, after):
    """How often each of the ids was sent as read in the calls after the mark."""
    count = {}
    for call in pt.own_calls(control, "SetChatMessagesState", ">Read<", after):
        for found in re.findall(r">([^<>]+)</", call["body"]):
            if found in ids:
                count[found] = count.get(found, 0) + 1
    return count


def drain(program):
    """The program's output lines so far, all of them read."""
    while not program.lines.empty():
        program.seen.append(program.lines.get())
    return program.seen


def wait_for_line(program, text, since, timeout):
    """True once an output line after the first `since` lines holds the text."""
    return wait_until(lambda: any(text in line for line in drain(program)[since:]), timeout)


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.5)
    return condition()


def check_entry(program, display, port, control):
    if not pt.sign_in_to_home(program, display):
        return
    origin = pt.window_origin(display)
    pt.settled_home(display, origin)
    slot, bob = pt.chat_row(control, "Bob Brewer")
    if not pt.check(bob is not None and pt.open_chat_row(program, control, slot, bob["id"]),
                    "the chat with Bob opens from its row"):
        return
    time.sleep(2.5)  # what was unread there is marked read
    pt.check(open_other_chat(program, control, bob["id"]), "alice leaves Bob's chat for another one")
    time.sleep(1.5)

    if not pt.check(pt.send_as(port, "fx-bob", "Alice Archer", *TEXTS) is not None,
                    "fx-bob sends thirty messages while alice is in another chat"):
        return
    stored = [m for m in control(f"/__control/chat-messages?chat={bob['id']}") if m["text"] in TEXTS]
    ids = [m["id"] for m in sorted(stored, key=lambda m: m["text"])]
    pt.check(len(ids) == 30, f"the devserver holds the thirty ({len(ids)})")
    time.sleep(3.0)  # the socket brings them into alice's cache

    control("/__control/script", {"operation": "GetChatMessagesAfterDate", "delayMs": TAIL_DELAY_MS})
    mark = pt.call_mark(control)
    slot, _ = pt.chat_row(control, "Bob Brewer")
    since = len(drain(program))
    opened = time.monotonic()
    if not pt.check(pt.open_chat_row(program, control, slot, bob["id"]), "a click on Bob's row opens his chat again"):
        return
    pt.check(wait_for_line(program, "initialLoad cached=", since, 10),
             "the first load asks only for messages newer than the cached ones (the held load)")
    pt.check(wait_for_line(program, f"firstUnreadId={ids[0]} " if ids else "firstUnreadId=", since, 10),
             "the unread anchor is the first of the thirty, from the cache")
    pt.check(wait_for_line(program, f"[ChatDetail/Unread] auto-scroll on enter chatId={bob['id']} ", since, 10),
             "the entry settle brings the divider to the top")
    before = pt.settled_frame(display, origin, PANE_TOP, timeout=2, still=0.4)
    waited = time.monotonic() - opened
    display.shot("entry_1_before_load")
    pt.check(not any(f"initialLoad finished chatId={bob['id']}" in line for line in drain(program)[since:]),
             f"the frame before the load is taken while the load is held ({waited:.1f} s after the click)")
    pt.check(wait_for_line(program, f"initialLoad finished chatId={bob['id']}", since, 15), "the held load ends")
    after = pt.settled_frame(display, origin, PANE_TOP, timeout=6, still=1.0)
    display.shot("entry_2_after_load")
    pt.check(after.part(PANE_TOP, 0, 0) == before.part(PANE_TOP, 0, 0),
             "the rows at the top of the list are the same before and after the load")

    pt.check(wait_until(lambda: len(read_marks(control, ids, mark)) == 30, 15),
             "each of the thirty is marked read while the chat is open")
    leave = pt.call_mark(control)
    pt.check(open_other_chat(program, control, bob["id"]), "alice leaves Bob's chat")
    time.sleep(2.0)
    marks = read_marks(control, ids, mark)
    pt.check(all(marks.get(i) == 1 for i in ids), f"each of the thirty is marked read once ({sorted(set(marks.values()))})")
    pt.check(not read_marks(control, ids, leave), "leaving sends none of them again")


def main():
    with pt.fresh_program("entry-profile-", QT_LOGGING_RULES="pelorin.chatdetail.debug=true") as (
            program, display, port, control):
        check_entry(program, display, port, control)
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
