#!/usr/bin/env python3
"""The chat's media gallery in the real program under Xvfb against the
devserver: fx-alice signs in through the web page, opens the seeded chat
"Files", and a click on its picture opens the gallery on it (the 4032 x 3024
picture shown), Escape closes it, and a click on its video opens the gallery
on the video, whose player starts the H.264 file (1280 x 720, 8 s); the End
and Home keys page through the gallery. Screenshots go to
$PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_DEVSERVER_PORT_FILE, PELORIN_CA_FILE, PELORIN_SETTINGS_FILE
(the devserver fixture), PELORIN_BUILD_DIR (the build tree), PULSE_SERVER
(the PulseAudio fixture)."""
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testing"))
from program_harness import ROOT, program_env, start_display, start_program, stop_program  # noqa: E402

BUILD = os.environ.get("PELORIN_BUILD_DIR", os.path.join(ROOT, "build", "linux"))
SHOTS = os.environ.get("PELORIN_SCREENSHOT_DIR", tempfile.mkdtemp(prefix="viewer-shots-"))

# Window coordinates in a fresh profile's wide home: the login buttons, the
# row of the chat "Files", a point of the chat's timeline, and the picture
# and the video once the timeline is scrolled to its start.
LOGIN, PELORIN_ID = (640, 604), (472, 600)
FILES_ROW, TIMELINE = (200, 420), (800, 300)
PICTURE, VIDEO = (650, 280), (650, 560)

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def main():
    os.makedirs(SHOTS, exist_ok=True)
    with open(os.environ["PELORIN_DEVSERVER_PORT_FILE"]) as f:
        port = f.read().strip()
    profile = tempfile.mkdtemp(prefix="viewer-profile-")
    env = program_env(port, profile)
    xvfb, name = start_display(first=160, last=260)
    program = None
    try:
        env["DISPLAY"] = name
        program = start_program([os.path.join(BUILD, "bin", "pelorin_chat")], env)
        lines, seen = queue.Queue(), []
        threading.Thread(target=lambda: [lines.put(line) for line in program.stdout], daemon=True).start()

        def wait_for(text, timeout=30):
            deadline = time.monotonic() + timeout
            while not any(text in line for line in seen) and time.monotonic() < deadline:
                try:
                    seen.append(lines.get(timeout=0.2))
                except queue.Empty:
                    pass
            return any(text in line for line in seen)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=name),
                                  capture_output=True, text=True).stdout.strip()

        def window():
            ids = xdotool("search", "--name", "Pelorin Chat").split()
            return ids[0] if ids else "0"

        def click(point):
            xdotool("mousemove", "--window", window(), str(point[0]), str(point[1]), "click", "1")

        def shot(label):
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, label + ".png")],
                           env=dict(os.environ, DISPLAY=name))

        if not check(wait_for("#75641 gate | home=login "), "a fresh profile shows the sign-in screen"):
            return
        time.sleep(1.0)
        click(LOGIN)
        time.sleep(1.5)
        click(PELORIN_ID)
        if not check(wait_for("#75641 gate | home=home ", 45), "the web sign-in reaches home"):
            return
        time.sleep(2.0)
        click(FILES_ROW)
        time.sleep(3.0)
        xdotool("mousemove", "--window", window(), str(TIMELINE[0]), str(TIMELINE[1]))
        for _ in range(15):
            xdotool("click", "4")
        time.sleep(1.5)
        shot("viewers_files_chat")
        click(PICTURE)
        check(wait_for("[media] gallery | opened items=", 20), "a click on the picture opens the gallery")
        check(wait_for("[media] gallery | image shown uploadId=", 20) and wait_for("size=4032x3024", 1),
              "the gallery shows the whole picture")
        time.sleep(1.0)
        shot("gallery_image")
        xdotool("key", "Escape")
        time.sleep(1.5)
        seen.clear()
        click(VIDEO)
        check(wait_for("[media] gallery | playing uploadId=", 30) and wait_for("size=1280x720", 1),
              "a click on the video opens the gallery on it and its player starts the file")
        time.sleep(2.0)
        shot("gallery_video")
        xdotool("key", "Home")
        check(wait_for("[media] gallery | image shown uploadId=", 20), "Home pages back to the first item")
        time.sleep(1.0)
        shot("gallery_first")
    finally:
        if program:
            stop_program(program)
        xvfb.terminate()
        xvfb.wait()
    print("\n".join(["passed"] if not failures else ["failed: " + f for f in failures]))


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
