#!/usr/bin/env python3
"""The real program relocks while a slow deep link is on its way, under Xvfb
against the devserver: fx-alice signs in through the web page, then has a PIN
and "lock at once". A second start hands over a calling-card link to bob,
whose look-up the devserver holds for a few seconds; meanwhile the window
loses the focus and the program relocks. Bob's user sheet, opened when the
look-up ends, goes beneath the lock: the window still shows the lock, the
lock keeps the keyboard (the PIN typed unlocks), and bob's sheet is there
once it is gone. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test as pt  # noqa: E402

PIN = "1357"
BOB_INTERNAL_ID = 1002  # fx-bob in the devserver's world
LOOK_UP_HELD_MS = 8000


def seed_lock(env, profile):
    """A PIN in the profile's secret store and "lock at once" in its preferences (the program is stopped)."""
    seeded = pt.seed_profile(env, "--pin", PIN)
    with open(pt.preferences_file(profile)) as f:
        values = json.load(f)
    values["relock_seconds"] = 0
    with open(pt.preferences_file(profile), "w") as f:
        json.dump(values, f)
    return seeded


def main():
    port, control = pt.devserver_control()
    profile = pt.temporary_folder("program-relock-profile-")
    env = pt.program_env(port, profile)
    os.makedirs(pt.SHOTS, exist_ok=True)
    display = pt.Display()
    program = None
    try:
        program = pt.Program(display, env)
        if not pt.sign_in_to_home(program, display):
            return pt.summary()
        # The sign-in's state is saved after home's first frame.
        program.wait_for("maybeOfferAccountName | loggedIn=true", timeout=20)
        time.sleep(3.0)
        program.stop()
        pt.check(seed_lock(env, profile), "a PIN and lock at once are set")

        program = pt.Program(display, env)
        pt.check(program.gate("pinLock"), "with a PIN the start shows the lock")
        # The relock shows the same lock screen: what a lock on top looks like.
        lock = pt.settled_window(display)
        program.type(PIN)
        if not pt.check(program.gate("home", timeout=30), "the PIN opens home"):
            return pt.summary()
        time.sleep(1.5)
        home = pt.settled_window(display)

        # The link's look-up is held; the link comes from a second start.
        control("/__control/script", {"operation": "FindUserById", "times": 1, "delayMs": LOOK_UP_HELD_MS})
        mark = pt.call_mark(control)
        second = pt.second_start(env, display, f"pelorin://user-id={BOB_INTERNAL_ID}")
        pt.check(second.returncode == 0 and "handed over to the running instance" in second.stdout,
                 "the second start hands its link over")
        pt.check(pt.wait_for_own_calls(control, "FindUserById", str(BOB_INTERNAL_ID), 15, mark),
                 "the link looks bob up")

        # Away and back while the look-up is held: the program relocks.
        root = display.xdotool("search", "--maxdepth", "0", "--name", "")
        display.xdotool("windowfocus", root.split()[0] if root else "0")
        relocked = program.wait_for("[Lock] relocked", timeout=10)
        display.xdotool("windowfocus", "--sync", program.window())
        if not pt.check(relocked, "losing the focus relocks the program"):
            return pt.summary()
        pt.check(lock is not None and pt.settled_window(display, lambda pixels: pixels == lock, timeout=10) is not None,
                 "the relock shows the lock, with nothing over it while the look-up is on its way")
        display.shot("program_relock_lock")

        # The look-up ends: bob's sheet opens (it asks for his last activity), beneath the lock.
        pt.check(pt.wait_for_own_calls(control, "GetLastActivityDate", "", LOOK_UP_HELD_MS / 1000 + 20, mark),
                 "bob's user sheet opens once the look-up ends")
        time.sleep(1.0)
        pt.check(lock is not None and pt.settled_window(display, lambda pixels: pixels == lock, timeout=10) is not None,
                 "the lock stays on top of the sheet")
        display.shot("program_relock_lock_over_sheet")

        program.type(PIN)
        pt.check(program.wait_for("[Lock] unlocked", timeout=20), "the lock keeps the keyboard: the PIN unlocks")
        sheet = pt.settled_window(display, lambda pixels: pixels != lock and pixels != home)
        pt.check(sheet is not None, "bob's sheet is shown once the lock is gone")
        display.shot("program_relock_sheet_after_unlock")
    finally:
        if program:
            program.stop()
            if pt.failed:
                print("".join(line for line in program.seen if "gate" in line or "Lock" in line or "PIN" in line))
        display.proc.terminate()
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
