#!/usr/bin/env python3
"""The file tiles in the real program under Xvfb against the devserver: fx-alice
signs in through the web page and opens the seeded chat "Files" (a picture, a
video, a voice note, a PDF, an encrypted container and a contact); the column
of tiles is shot at its start. A click on the voice note's button plays it on
the program's shared voice player (a playing stream on the PulseAudio
fixture), its speed pill goes to 1.5x, and a second click pauses it (the
stream corked). Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree), PULSE_SERVER
(the PulseAudio fixture)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# Window coordinates in a fresh profile's wide home, the chat opened at its
# end: the voice note's play button and speed pill, the part of the timeline
# around them; then a point of the timeline to scroll it to its start.
VOICE_BUTTON, VOICE_PILL = (470, 305), (702, 305)
VOICE_ROW = [(430, 270, 320, 70)]
TIMELINE = (800, 300)


def process_tree(root):
    """The process ids of root and of every process under it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, todo = set(), [root]
    while todo:
        pid = todo.pop()
        tree.add(pid)
        todo += children.get(pid, [])
    return tree


def playing_streams(program):
    """The streams of this program's processes (it runs under a session wrapper) on the PulseAudio
    fixture that are not corked (paused). The fixture is shared with the media tests and the other
    programs' tests that run beside this one, so their streams are not counted."""
    out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    ours = {f'application.process.id = "{pid}"' for pid in process_tree(program.proc.pid)}
    playing = 0
    for stream in out.split("Sink Input #")[1:]:
        lines = [line.strip() for line in stream.splitlines()]
        playing += any(line in ours for line in lines) and "Corked: no" in lines
    return playing


def main():
    with pt.fresh_program("file-tiles-profile-") as (program, display, port, control):
        check = pt.check
        if not pt.sign_in_to_home(program, display):
            return pt.summary()
        time.sleep(2.0)
        pt.open_chat_titled(program, control, "Files")
        # The tiles lay out as their pictures and posters come in, later on a busy machine: the
        # voice note's row is clicked once it has stopped changing.
        pt.settled_frame(display, pt.window_origin(display), VOICE_ROW, timeout=30, still=1.5)
        display.shot("file_tiles_files_chat_end")
        check(playing_streams(program) == 0, "nothing plays before the tap")
        program.click(*VOICE_BUTTON)
        # The first player loads the playback back end first (tens of seconds under the sanitizer).
        # At least one: the back end's first stream may still be open beside the note's.
        check(pt.wait_until(lambda: playing_streams(program) >= 1, 45),
              "a click on the voice note's button plays it (a playing stream)")
        check(program.wait_for("[media] playback back end warmed:", 20), "the first player loads the playback back end")
        program.click(*VOICE_PILL)
        time.sleep(2.0)
        display.shot("file_tiles_voice_playing")
        program.click(*VOICE_BUTTON)
        check(pt.wait_until(lambda: playing_streams(program) == 0, 10), "a second click pauses it (the stream corked)")
        time.sleep(1.0)
        display.shot("file_tiles_voice_paused")
        display.xdotool("mousemove", "--window", program.window(), str(TIMELINE[0]), str(TIMELINE[1]))
        for _ in range(15):
            display.xdotool("click", "4")
        time.sleep(2.0)
        display.shot("file_tiles_files_chat_start")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
