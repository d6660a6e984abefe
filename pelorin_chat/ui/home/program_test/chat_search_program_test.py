"""The chat search in the real program under Xvfb against the devserver:
signed in as fx-alice through the web page, Esc on the chats tab opens the
search over the list column, typing narrows the chats, Enter opens the
active one in the chat pane (its messages are asked for), and Esc again with
a query of nothing found leaves the pane as it is. Then, in a fresh profile,
the row texts that follow fx-bob live: a photo he sends shows the same
summary line ("📷 Photo") whatever the file, not his text before it, and his
typing shows in alice's row and in the app bar of his chat in the pane, and
clears again. Screenshots of every step go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


APP_BAR = [(386, 0, 600, 64)]  # the pane's app bar: title and subtitle
TOP_PREVIEW = [(pt.RAIL + x, pt.ROWS_TOP + y, w, h) for x, y, w, h in pt.ROW_PREVIEW]  # the top row's preview


def write_png(path, tint):
    """A 64×64 gradient picture of that blue."""
    rows = b"".join(b"\0" + b"".join(bytes([x * 4, y * 4, tint]) for x in range(64)) for y in range(64))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return path


def wait_for_frame(display, origin, changed, timeout=15):
    """The first frame for which changed(frame) holds, or None after the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        frame = pt.Frame(display, origin)
        if changed(frame):
            return frame
        time.sleep(0.3)
    return None


def check_live_lines(program, display, port, control):
    """fx-bob sends a photo, a text and another photo of another name into his
    chat with alice: her row's preview after either photo is the same line,
    and differs from the text's. Then his typing shows in the row and in the
    pane's app bar of the opened chat, and both clear by themselves."""
    if not pt.sign_in_to_home(program, display):
        return
    origin = pt.window_origin(display)
    display.xdotool("mousemove", str(origin[0] + 900), str(origin[1] + 600))  # no row under the pointer
    start = pt.settled_home(display, origin)
    # Where Bob's chat is before his sends (earlier tests on the devserver reorder the list).
    bob_before, bob = pt.chat_row(control, "Bob Brewer")
    if not pt.check(bob_before is not None and bob_before < 6, f"the chat with Bob is in view (row {bob_before})"):
        return
    folder = pt.temporary_folder("live-lines-")
    previews = []
    frame = start
    sends = [("--photo", write_png(os.path.join(folder, "harbour.png"), 200)), ("text", f"Photo above ({time.strftime('%H:%M:%S')})"),
             ("--photo", write_png(os.path.join(folder, "quay-at-dusk.png"), 90))]
    for kind, value in sends:
        sent = pt.send_as(port, "fx-bob", "Alice Archer", flags=(kind, value)) if kind == "--photo" \
            else pt.send_as(port, "fx-bob", "Alice Archer", value)
        if not pt.check(sent, f"fx-bob sends {os.path.basename(value) if kind == '--photo' else 'a text'}"):
            return
        frame = pt.frame_after_change(display, origin, frame)
        if not pt.check(frame is not None, "alice's list changes without a refresh"):
            return
        previews.append(frame.row(pt.ROW_PREVIEW, 0))
        display.shot(f"live_{len(previews)}_{'photo' if kind == '--photo' else 'text'}")
    pt.check(start.row(pt.ROW_IDENTITY, bob_before) == frame.row(pt.ROW_IDENTITY, 0), "the chat with Bob is the top row")
    pt.check(previews[0] == previews[2] and previews[1] != previews[0],
             "a photo's row shows the same summary line whatever its file, and not the text before it")

    pt.check(pt.open_chat_row(program, control, 0, bob["id"]), "a click on the top row opens Bob's chat in the pane")
    display.xdotool("mousemove", str(origin[0] + 900), str(origin[1] + 400))
    quiet = pt.settled_frame(display, origin, TOP_PREVIEW + APP_BAR)
    display.shot("live_4_chat_open")
    pt.check(pt.send_as(port, "fx-bob", "Alice Archer", flags=("--typing",)), "fx-bob starts typing")
    typing = wait_for_frame(display, origin, lambda f: f.row(pt.ROW_PREVIEW, 0) != quiet.row(pt.ROW_PREVIEW, 0)
                            and f.part(APP_BAR, 0, 0) != quiet.part(APP_BAR, 0, 0), timeout=8)
    pt.check(typing is not None, "the typing label shows in alice's row and in the chat's app bar")
    display.shot("live_5_typing")
    cleared = wait_for_frame(display, origin, lambda f: f.row(pt.ROW_PREVIEW, 0) == quiet.row(pt.ROW_PREVIEW, 0)
                             and f.part(APP_BAR, 0, 0) == quiet.part(APP_BAR, 0, 0), timeout=15)
    pt.check(cleared is not None, "the typing label clears from both by itself")
    display.shot("live_6_typing_cleared")


def main():
    with pt.fresh_program("chat-search-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        pt.settled_home(display, pt.window_origin(display))
        display.shot("search_1_home")
        program.key("Escape")  # Esc on the chats tab opens the chat search
        time.sleep(1.0)
        display.shot("search_2_open")
        program.type("bob")
        time.sleep(0.8)
        display.shot("search_3_typed")
        mark = pt.call_mark(control)
        program.key("Return")
        opened = pt.wait_for_own_calls(control, "GetLastChatMessages", "", 15, mark)
        time.sleep(1.0)
        display.shot("search_4_opened")
        pt.check(bool(opened), "Enter opens the chosen chat, whose screen loads its messages")
        program.key("Escape")  # closes the chat in the pane (its placeholder shows)
        time.sleep(0.5)
        program.key("Escape")  # opens the chat search again
        time.sleep(1.0)
        display.shot("search_5_again")
        program.type("zebra-nothing")
        time.sleep(0.8)
        display.shot("search_6_nothing_found")
        mark = pt.call_mark(control)
        program.key("Return")
        time.sleep(2.0)
        display.shot("search_7_enter_nothing")
        pt.check(not pt.own_calls(control, "GetLastChatMessages", "", mark), "Enter with nothing found opens no chat")
    with pt.fresh_program("live-lines-profile-") as (program, display, port, control):
        check_live_lines(program, display, port, control)
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
