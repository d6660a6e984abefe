#!/usr/bin/env python3
"""The desktop glue in the real program under Xvfb against the devserver.
Window bounds: a fresh profile opens centred at the default size; a moved and
resized window comes back where it was after a restart; saved bounds off
every screen open centred again. Share intake with the real share-receiver
plug-in: a second start with a file beside a signed-in instance opens the
share-target picker over home, and Escape closes it; an empty payload is
refused by the share receiver and delivers nothing; a shared text with a
"pelorin:" link opens the link; two
shares while the PIN lock shows reach the picker as the second only, right
after the unlock; a shared file whose temporary copy is gone shows the
unreadable-file bar. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import json
import os
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402
from program_harness import ROOT, program_env, start_program, stop_program  # noqa: E402

SCREEN = (1600, 900)
PIN = "2468"


def geometry(display):
    """(x, y, width, height) of the program's main window."""
    ids = display.xdotool("search", "--name", "Pelorin Chat").split()
    for window in ids:
        out = display.xdotool("getwindowgeometry", window)
        pos = out.split("Position: ")[1].split(" ")[0].split(",")
        size = out.split("Geometry: ")[1].strip().split("x")
        if int(size[0]) > 1:
            return int(pos[0]), int(pos[1]), int(size[0]), int(size[1])
    return None


def preferences(profile):
    with open(os.path.join(profile, "data", "Pelorin Chat", "preferences.json")) as f:
        return json.load(f)


def run_bounds_program(display, env):
    """One run without the tests' seeded bounds; its output lines."""
    program = pt.Program.__new__(pt.Program)
    program.display = display
    import queue
    import threading
    program.lines, program.seen = queue.Queue(), []
    program.proc = start_program([os.path.join(pt.BUILD, "bin", "pelorin_chat")], dict(env, DISPLAY=display.name),
                                 window_bounds=False)
    threading.Thread(target=program._read, daemon=True).start()
    return program


def check_window_bounds(display, port):
    profile = pt.temporary_folder("desktop-bounds-")
    env = program_env(port, profile)
    program = run_bounds_program(display, env)
    pt.check(program.wait_for("[Host] first frame"), "the first start shows its window")
    time.sleep(1.0)
    width, height = 1026, 867  # 866.67 rounded; the screen's visible height is 900
    centred = ((SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2, width, height)
    pt.check(geometry(display) == centred, f"a fresh profile opens centred at the default size ({geometry(display)})")

    window = display.xdotool("search", "--name", "Pelorin Chat").split()[0]
    display.xdotool("windowmove", window, "140", "70")
    display.xdotool("windowsize", window, "900", "640")
    time.sleep(1.5)  # the save follows 500 ms after the last move
    saved = preferences(profile)
    pt.check((saved.get("window_x"), saved.get("window_y"), saved.get("window_width"), saved.get("window_height"))
             == (140, 70, 900, 640), f"the moved and resized bounds are saved ({saved})")
    stop_program(program.proc)

    program = run_bounds_program(display, env)
    pt.check(program.wait_for("[Host] first frame"), "the restart shows its window")
    time.sleep(1.0)
    pt.check(geometry(display) == (140, 70, 900, 640), f"the restart opens where the window was ({geometry(display)})")
    display.shot("desktop_bounds_restored")
    stop_program(program.proc)

    # A monitor that was removed: the saved place is off every screen now.
    path = os.path.join(profile, "data", "Pelorin Chat", "preferences.json")
    values = preferences(profile)
    values.update(window_x=3900, window_y=2400)
    with open(path, "w") as f:
        json.dump(values, f)
    program = run_bounds_program(display, env)
    pt.check(program.wait_for("[Host] first frame"), "the start with off-screen bounds shows its window")
    time.sleep(1.0)
    pt.check(geometry(display) == centred, f"off-screen saved bounds open centred at the default size ({geometry(display)})")
    display.shot("desktop_bounds_offscreen_centred")
    stop_program(program.proc)


def second_start(env, *arguments):
    """A second start of the program with the arguments; its exit status and output."""
    done = subprocess.run([os.path.join(ROOT, "scripts", "session_env.sh"), os.path.join(pt.BUILD, "bin", "pelorin_chat"),
                           *arguments], env=env, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def hand_over(profile, payload):
    """Hands a share payload to the running instance the way a second start does."""
    path = os.path.join(profile, "runtime", "PELORIN_CHAT_HOST_WINDOW-pelorin_chat")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(path)
        s.sendall((json.dumps({"share": json.dumps(payload), "arguments": []}) + "\n").encode())
        s.settimeout(10)
        return s.recv(16)


def wait_for_line(program, *parts, timeout=30):
    """Waits for an output line that holds every part; gives it, or None."""
    deadline = time.monotonic() + timeout
    while True:
        for line in program.seen:
            if all(part in line for part in parts):
                return line
        if time.monotonic() >= deadline:
            return None
        program.wait_for(parts[0], timeout=0.5)
        while not program.lines.empty():
            program.seen.append(program.lines.get())


def shared_file(folder, name, size):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("x" * size)
    return path


def check_share_intake(display, port):
    profile = pt.temporary_folder("desktop-share-")
    files = pt.temporary_folder("desktop-share-files-")
    env = dict(program_env(port, profile), DISPLAY=display.name)
    program = pt.Program(display, env)
    try:
        pt.sign_in_to_home(program, display)
        time.sleep(1.5)

        origin = pt.window_origin(display)
        rail = [(0, 0, 64, 320)]  # the home's rail, which a full-page screen covers
        home = pt.Frame(display, origin).part(rail, 0, 0)
        status, out = second_start(env, shared_file(files, "notes.txt", 7))
        pt.check(status == 0 and "handed over to the running instance" in out, "the second start hands its file over")
        pt.check(wait_for_line(program, "[#share] getMediaStream (warm) count=1 [0 type=file ", "exists=true size=7]"),
                 "the running instance receives the share")
        pt.check(program.wait_for("[#share] deliver: direct=null binaryEntries=true resolvedFiles=1 hasText=false"),
                 "the share is delivered")
        time.sleep(1.5)
        display.shot("desktop_share_picker")
        pt.check(pt.Frame(display, origin).part(rail, 0, 0) != home, "the share-target picker opens over home")
        program.key("Escape")
        time.sleep(1.0)
        pt.check(pt.Frame(display, origin).part(rail, 0, 0) == home, "Escape closes the picker back to home")

        delivered = sum("[#share] deliver:" in line for line in program.seen)
        hand_over(profile, [])
        pt.check(program.wait_for("[Sharewell] refused a share payload"), "the share receiver refuses an empty payload")
        time.sleep(1.0)
        pt.check(sum("[#share] deliver:" in line for line in program.seen) == delivered,
                 "an empty payload delivers nothing and resets nothing")

        answer = hand_over(profile, [{"path": "have a look: pelorin://chat/no-such-chat thanks", "type": "text"}])
        pt.check(answer.startswith(b"ok"), "the running instance takes a shared text")
        pt.check(program.wait_for("[#share] consumed as pelorin link"), "a text with a pelorin link opens the link")
        pt.check(program.wait_for("chat link | chatId=no-such-chat"), "the link reaches the deep-link handler")
        program.stop()

        pt.check(pt.seed_profile(env, "--pin", PIN), "a PIN is set")
        program = pt.Program(display, env)
        pt.check(program.gate("pinLock"), "with a PIN the restart shows the lock")
        time.sleep(1.5)
        first = shared_file(files, "first.txt", 3)
        second = shared_file(files, "second.txt", 5)
        pt.check(second_start(env, first)[0] == 0 and second_start(env, second)[0] == 0, "two shares while locked")
        pt.check(wait_for_line(program, "[#share] getMediaStream (warm) count=1 [0 type=file ", "exists=true size=5]"),
                 "both reach the running instance")
        pt.check(len([l for l in program.seen if "app not ready (auth/pin lock)" in l]) == 2
                 or program.wait_for("app not ready (auth/pin lock) \u2192 pending direct=null count=1"),
                 "both wait behind the lock")
        program.type(PIN)
        pt.check(program.gate("home", timeout=20), "the right PIN opens home")
        flushed = wait_for_line(program, "[#share] flush pending count=1 direct=null [0 type=file ", "exists=true size=5]")
        pt.check(flushed, f"right after the unlock only the second share is flushed ({flushed})")
        pt.check(not any("size=3]" in l and "flush pending" in l for l in program.seen), "the first share was replaced")
        pt.check(program.wait_for("[#share] deliver: direct=null binaryEntries=true resolvedFiles=1 hasText=false"),
                 "the second share reaches the picker")
        time.sleep(1.5)
        display.shot("desktop_share_picker_after_unlock")
        program.stop()

        program = pt.Program(display, env)
        pt.check(program.gate("pinLock"), "the lock shows again")
        time.sleep(1.5)
        gone = shared_file(files, "gone.txt", 4)
        pt.check(second_start(env, gone)[0] == 0, "a share while locked")
        pt.check(program.wait_for("app not ready (auth/pin lock)"), "it waits behind the lock")
        os.remove(gone)  # the temporary copy is gone before the unlock
        program.type(PIN)
        pt.check(program.wait_for("[#share] deliver: all shared files unreadable"), "the missing copy is not delivered")
        time.sleep(0.6)
        display.shot("desktop_share_unreadable")
        pt.check(not program.wait_for("resolvedFiles=1", timeout=1), "no picker opens")
    finally:
        program.stop()


def main():
    os.makedirs(pt.SHOTS, exist_ok=True)
    port, _ = pt.devserver_control()
    display = pt.Display.__new__(pt.Display)
    from program_harness import start_display
    display.proc, display.name = start_display(screen=f"{SCREEN[0]}x{SCREEN[1]}x24")
    try:
        check_window_bounds(display, port)
        check_share_intake(display, port)
    finally:
        display.proc.terminate()
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
