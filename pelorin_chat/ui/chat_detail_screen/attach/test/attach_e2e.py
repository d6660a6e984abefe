#!/usr/bin/env python3
"""Attaching files in the real program under Xvfb against the devserver:
sign in as fx-alice and open the chat with Bob. A PNG is dragged from another
program's window onto the chat through the window system's drag and drop (the
drop hint shows), given a caption and sent with Enter: one file message with
the caption reaches the devserver (SendChatFile). Then the attach button, the
File tile and a real PNG chosen in the program's file dialog, a caption and
Enter send a second one, and its bubble shows. Screenshots go to
$PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import os
import struct
import sys
import time
import uuid
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def write_png(path, size=64):
    """A small real PNG (a colour gradient)."""
    rows = b"".join(b"\x00" + bytes(v for x in range(size) for v in (x * 4 % 256, y * 4 % 256, 128)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    files = pt.temporary_folder("attach-e2e-files-")
    marker = "pic" + uuid.uuid4().hex[:8]
    png = os.path.join(files, marker + ".png")
    write_png(png)
    with pt.fresh_program("attach-e2e-profile-") as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        geometry = pt.window_geometry(display)
        pt.check(geometry is not None, "the program's window is found")
        left, top, width, height = geometry

        # A desktop drop: another program's window drags a file onto the chat.
        dropped_marker = "drop" + uuid.uuid4().hex[:8]
        dropped = os.path.join(files, dropped_marker + ".png")
        write_png(dropped, size=96)
        ended = pt.drag_file_onto(display, dropped, left + width // 2, top + height // 2,
                                  while_over=lambda: display.shot("drop_hint"))
        pt.check(ended == "drag ended accepted=yes", f"the chat accepts the desktop drop ({ended})")
        display.shot("drop_attached")
        program.type("dropped " + dropped_marker)
        program.key("Return")
        sent = pt.wait_for_own_calls(control, "SendChatFile", dropped_marker, timeout=30)
        pt.check(len(sent) == 1, f"the dropped file with its caption reaches the devserver once ({len(sent)})")
        time.sleep(2.0)
        display.shot("drop_sent")

        def click(x, y):
            display.xdotool("mousemove", str(left + x), str(top + y), "click", "1")

        # The attach button: left of the 48 px action button, in the 8 px margin of the composer.
        click(width - 8 - 48 - 24, height - 8 - 24)
        pt.check(program.wait_for("attach sheet open", timeout=10), "the attach button opens the attach sheet")
        time.sleep(1.0)
        display.shot("attach_sheet_open")
        # The tiles, in order, each 104 px wide: the fourth is File.
        tiles = [line for line in program.seen if "attach sheet open" in line][-1]
        x, y = (int(v) for v in tiles.split("file tile at ")[1].split()[0].split(","))
        display.xdotool("mousemove", str(x), str(y), "click", "1")
        time.sleep(2.0)
        display.shot("attach_file_dialog")
        display.xdotool("type", "--delay", "40", png)
        display.xdotool("key", "Return")
        pt.check(program.wait_for("attach file picked count=1 name=\"" + marker + ".png\"", timeout=15),
                 "the chosen file is attached")
        time.sleep(1.5)
        display.shot("attach_file_attached")
        program.type("caption " + marker)
        program.key("Return")
        sent = pt.wait_for_own_calls(control, "SendChatFile", marker, timeout=30)
        pt.check(len(sent) == 1, f"one file message with the caption reaches the devserver ({len(sent)})")
        time.sleep(2.0)
        display.shot("attach_file_sent")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
