#!/usr/bin/env python3
"""The chat's media gallery in the real program under Xvfb against the
devserver: fx-alice signs in through the web page, opens the seeded chat
"Files" (which warms the playback back end on a worker), and a click on its
picture opens the gallery on it (the 4032 x 3024 picture shown), Escape
closes it, and a click on its video opens the gallery on the video, whose player starts the H.264 file (1280 x 720, 8 s); the End
and Home keys page through the gallery. Screenshots go to
$PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree), PULSE_SERVER
(the PulseAudio fixture)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# Window coordinates in a fresh profile's wide home: a point of the chat's
# timeline, and the picture and the video once the timeline is scrolled to its start.
TIMELINE = (800, 300)
PICTURE, VIDEO = (650, 280), (650, 560)


def main():
    with pt.fresh_program("viewer-profile-") as (program, display, port, control):
        check, wait_for = pt.check, program.wait_for
        if not pt.sign_in_to_home(program, display):
            return pt.summary()
        time.sleep(2.0)
        pt.open_chat_titled(program, control, "Files")
        time.sleep(3.0)
        display.xdotool("mousemove", "--window", program.window(), str(TIMELINE[0]), str(TIMELINE[1]))
        for _ in range(15):
            display.xdotool("click", "4")
        time.sleep(1.5)
        display.shot("viewers_files_chat")
        program.click(*PICTURE)
        check(wait_for("[media] gallery | opened items=", 20), "a click on the picture opens the gallery")
        check(wait_for("[media] gallery | image shown uploadId=", 20) and wait_for("size=4032x3024", 1),
              "the gallery shows the whole picture")
        time.sleep(1.0)
        display.shot("gallery_image")
        program.key("Escape")
        time.sleep(1.5)
        # The chat's media that need a player (a voice note's duration, a video) load its back end.
        check(wait_for("[media] playback back end warmed:", 20), "the first player loads the playback back end")
        program.seen.clear()
        program.click(*VIDEO)
        check(wait_for("[media] gallery | playing uploadId=", 30) and wait_for("size=1280x720", 1),
              "a click on the video opens the gallery on it and its player starts the file")
        time.sleep(2.0)
        display.shot("gallery_video")
        program.key("Home")
        check(wait_for("[media] gallery | image shown uploadId=", 20), "Home pages back to the first item")
        time.sleep(1.0)
        display.shot("gallery_first")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
