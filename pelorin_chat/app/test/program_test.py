#!/usr/bin/env python3
"""The real program under Xvfb against the devserver, driven as a person
would (mouse clicks and typing through xdotool): the splash, sign-in for a
fresh profile, the web sign-in reaching home; with a PIN set, a restart shows
the lock and the right PIN opens home; the threshold of wrong PINs signs out
and wipes. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_DEVSERVER_PORT_FILE, PELORIN_CA_FILE, PELORIN_SETTINGS_FILE
(the devserver fixture), PELORIN_BUILD_DIR (the build tree)."""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing"))
from program_harness import ROOT, start_display, start_program, stop_program  # noqa: E402

BUILD = os.environ.get("PELORIN_BUILD_DIR", os.path.join(ROOT, "build", "linux"))
SHOTS = os.environ.get("PELORIN_SCREENSHOT_DIR", tempfile.mkdtemp(prefix="program-shots-"))
passed = failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok: {what}")
    else:
        failed += 1
        print(f"FAILED: {what}")
    return condition


class Display:
    def __init__(self):
        self.proc, self.name = start_display(first=150)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True).stdout.strip()

    def shot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                       env=dict(os.environ, DISPLAY=self.name))


class Program:
    """One run of the program in the profile; its output lines arrive in a queue."""

    def __init__(self, display, env):
        self.display = display
        self.lines = queue.Queue()
        self.seen = []
        self.proc = start_program([os.path.join(BUILD, "bin", "pelorin_chat")], dict(env, DISPLAY=display.name))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        if any(text in line for line in self.seen):
            return True
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            self.seen.append(line)
            if text in line:
                return True
        return False

    def gate(self, label, timeout=30):
        return self.wait_for(f"#75641 gate | home={label} ", timeout)

    def window(self):
        ids = self.display.xdotool("search", "--name", "Pelorin Chat").split()
        return ids[0] if ids else None

    def click(self, x, y):
        """Clicks at a point of the program's window."""
        window = self.window()
        self.display.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def type(self, text):
        window = self.window()
        self.display.xdotool("windowfocus", "--sync", window)
        self.display.xdotool("type", "--delay", "60", text)

    def key(self, name):
        self.display.xdotool("key", name)

    def stop(self):
        stop_program(self.proc)


def main():
    os.makedirs(SHOTS, exist_ok=True)
    with open(os.environ["PELORIN_DEVSERVER_PORT_FILE"]) as f:
        port = f.read().strip()
    profile = tempfile.mkdtemp(prefix="program-profile-")
    env = dict(os.environ, PELORIN_PROFILE_DIR=profile, PELORIN_API_HOST=f"localhost:{port}")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    display = Display()
    try:
        # A fresh profile: the splash, then the sign-in screen.
        program = Program(display, env)
        check(program.gate("splash(authBootstrapping)"), "the splash shows first")
        check(program.gate("login"), "a fresh profile shows the sign-in screen")
        time.sleep(1.0)
        display.shot("program_login")
        # "Log in", then the Pelorin ID way: the devserver's page signs in fx-alice.
        program.click(640, 604)
        time.sleep(1.5)
        display.shot("program_login_ways")
        program.click(472, 600)
        check(program.gate("home", timeout=45), "the web sign-in reaches home")
        time.sleep(0.5)
        display.shot("program_home")
        program.stop()

        # A PIN for the app lock; a restart shows the lock; the right PIN opens home.
        seed = subprocess.run([os.path.join(ROOT, "scripts", "session_env.sh"),
                               os.path.join(BUILD, "bin", "profile_seed"), "--pin", "1357"], env=env)
        check(seed.returncode == 0, "a PIN is set")
        program = Program(display, env)
        check(program.gate("pinLock"), "with a PIN the restart shows the lock")
        time.sleep(1.0)
        display.shot("program_lock")
        program.type("1357")
        check(program.gate("home", timeout=20), "the right PIN opens home")
        program.stop()

        # Wrong PINs up to the threshold (5): a warning before the last, then the wipe.
        program = Program(display, env)
        check(program.gate("pinLock"), "the lock shows again after a restart")
        time.sleep(1.0)
        for attempt in range(1, 5):
            program.type("0000")
            time.sleep(1.5)
        display.shot("program_last_attempt_warning")
        program.key("Return")  # closes the last-attempt warning
        time.sleep(0.8)
        program.type("0000")
        check(program.gate("login", timeout=30), "the fifth wrong PIN signs out to the sign-in screen")
        program.stop()

        # The wipe holds across a restart: signed out, no lock.
        program = Program(display, env)
        check(program.gate("login"), "after the wipe a restart shows sign-in, not the lock")
        program.stop()
    finally:
        display.proc.terminate()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
