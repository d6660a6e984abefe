#!/usr/bin/env python3
"""Previews of attachments before they are sent, in the real program under
Xvfb against the devserver: sign in as fx-alice and open the chat with Bob.
Another program (xclip) owns the clipboard with a PNG; Ctrl+V attaches it and
a click on its tile above the composer opens the picture's preview (the whole
picture shown); its back button returns to the composer. Then a video dropped
from another program's window becomes the attachment, and a click on its tile
opens the video preview, whose player starts the H.264 clip and plays it once
to its end. Back again, a caption and Enter send the video: the previews kept
the attachment. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PULSE_SERVER (the PulseAudio fixture), PELORIN_BUILD_DIR and
the demo files (scripts/make_demo_files.sh build/demo-files)."""
import os
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

DEMO = os.path.join(pt.ROOT, "build", "demo-files")
# The attachment's 56 px tile in the composer's banner, from the window's
# bottom-left corner of the chat pane (the rail and the list pane to its left).
TILE_FROM_PANE_LEFT, TILE_ABOVE_BOTTOM = 12 + 28, 8 + 48 + 8 + 8 + 28
BACK = (8 + 20, 8 + 20)


def main():
    picture, clip = os.path.join(DEMO, "screenshot.png"), os.path.join(DEMO, "harbour.mp4")
    if not pt.check(os.path.exists(picture) and os.path.exists(clip), f"the demo files are made ({DEMO})"):
        return pt.summary()
    with pt.fresh_program("previews-e2e-profile-") as (program, display, port, control):
        check, wait_for = pt.check, program.wait_for
        pt.open_chat_with_bob(program, display)
        geometry = pt.window_geometry(display)
        if not check(geometry is not None, "the program's window is found"):
            return pt.summary()
        left, top, width, height = geometry
        tile = (pt.RAIL + pt.LIST_WIDTH + 1 + TILE_FROM_PANE_LEFT, height - TILE_ABOVE_BOTTOM)

        with open(picture, "rb") as f:
            subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i"], stdin=f,
                           env=dict(os.environ, DISPLAY=display.name), check=True)
        time.sleep(0.5)
        program.key("ctrl+v")
        time.sleep(2.0)
        display.shot("preview_picture_attached")
        program.click(*tile)
        check(wait_for("[media] local preview | image shown size=", 15),
              "a click on the pasted picture's tile opens its preview")
        time.sleep(1.0)
        display.shot("preview_picture")
        program.click(*BACK)
        time.sleep(1.5)
        display.shot("preview_picture_closed")

        ended = pt.drag_file_onto(display, clip, left + width // 2, top + height // 2)
        check(ended == "drag ended accepted=yes", f"the chat accepts the dropped video ({ended})")
        display.shot("preview_video_attached")
        program.seen.clear()
        program.click(*tile)
        check(wait_for("[media] local preview | playing size=1280x720", 30),
              "a click on the video's tile opens its preview and the player starts the clip")
        time.sleep(2.0)
        display.shot("preview_video_playing")
        # The 8 s clip plays once: at its end the player is paused with the play icon over it.
        check(wait_for("[media] local preview | ended", 20), "the clip plays once to its end")
        time.sleep(1.0)
        display.shot("preview_video_ended")
        program.click(*BACK)
        time.sleep(1.5)
        marker = "clip" + uuid.uuid4().hex[:8]
        program.type("harbour " + marker)
        program.key("Return")
        sent = pt.wait_for_own_calls(control, "SendChatFile", marker, timeout=30)
        check(len(sent) == 1 and "harbour.mp4" in sent[0]["body"],
              f"after the previews the video with its caption is sent ({len(sent)})")
        time.sleep(2.0)
        display.shot("preview_video_sent")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
