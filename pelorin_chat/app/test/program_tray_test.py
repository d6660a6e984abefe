#!/usr/bin/env python3
"""The real program's tray under Xvfb on a private session bus, against the
devserver: a StatusNotifierWatcher with a host of our own
(testing/fake_status_notifier_watcher, started by session_env.sh) records the
item and the launcher-entry counts. After the web sign-in the item registers
with its tooltip and icon; five messages from fx-bob raise the launcher count
by five and opening his chat takes them off again (the seeded chats keep
theirs, so the count does not reach 0 here: tests of the tray's own logic
show 0 clearing the badge); with the tray on, closing the
window (a WM_DELETE_WINDOW, as a window manager sends) only hides it, the
item's Activate brings it back and the menu's "Quit" ends the program; with
the tray switched off, closing the window ends it.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test  # noqa: E402
from program_test import (ABOUT_CHECK_ROW, BUILD, Program, check, fresh_program, open_chat_titled,  # noqa: E402
                          preferences_file, recorded, send_as_bob, settings_root_row, settled_window, sign_in_to_home,
                          summary, wait_until, window_pixels)


def items(path):
    return [r for r in recorded(path) if r["call"] == "item"]


def counts(path):
    return [r for r in recorded(path) if r["call"] == "LauncherEntry.Update"]


def latest_count(path):
    shown = counts(path)
    return shown[-1]["count"] if shown and shown[-1]["countVisible"] else 0


def bus_of(path):
    return next(r["bus"] for r in recorded(path) if r["call"] == "ready")


def gdbus(path, item, object_path, method, *arguments):
    """A method call on the program's bus (gdbus's text form of the answer, else its error)."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", item["service"], "--object-path", object_path,
                             "--method", method, "--", *arguments],
                            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus_of(path)), capture_output=True, text=True,
                            timeout=10)
    return result.stdout or result.stderr


def shown_windows(display):
    """The program's main windows on screen (the title is the program's name alone)."""
    return display.xdotool("search", "--onlyvisible", "--name", "^Pelorin Chat$").split()


def window_report(display, program):
    """The program's windows with their names and whether they are mapped (for failures)."""
    ids = display.xdotool("search", "--pid", str(program.proc.pid), "").split()
    visible = set(display.xdotool("search", "--onlyvisible", "--pid", str(program.proc.pid), "").split())
    return ", ".join(f"{w}:{display.xdotool('getwindowname', w)!r}{'(shown)' if w in visible else ''}" for w in ids)


def close_window(display, window):
    subprocess.run([os.path.join(BUILD, "bin", "close_window"), window], env=dict(os.environ, DISPLAY=display.name),
                   check=True)


def ends_by_itself(program, timeout=20):
    try:
        program.proc.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        return False


# The offer sheet's action and the install sheet's "Close and install", in window coordinates.
UPDATE_OFFER_ACTION = (640, 476)
UPDATE_INSTALL_ACTION = (640, 446)


def click_menu_item(path, item, label):
    """Clicks the menu item with the label through the item's dbusmenu, as the desktop's panel does."""
    layout = gdbus(path, item, item["menu"], "com.canonical.dbusmenu.GetLayout", "0", "-1", "@as []")
    found = re.search(r"\((\d+), \{[^}]*'label': <'" + re.escape(label) + "'>", layout)
    if not check(found is not None, f"the tray menu at {item['menu']} has \"{label}\" ({layout.strip()[:300]!r})"):
        return
    gdbus(path, item, item["menu"], "com.canonical.dbusmenu.Event", found.group(1), "clicked", "<0>", "0")


def test_installer(record):
    """A stand-in installer: a script that writes the arguments it was started with to record."""
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n"


def check_update_road(program, display, port, control, work):
    """Settings, About, "Check for update" against a manifest offering build 9999 with notes in
    English and Russian: the offer sheet shows the English notes, its action opens the install
    sheet, which downloads and verifies the installer; "Close and install" starts it with its
    three arguments and the program exits through its quit sequence, its log flushed. The
    downloads go to a temporary folder of the profile's (TMPDIR)."""
    record = os.path.join(work, "installer-arguments.txt")
    installer = test_installer(record).encode()
    base = f"https://localhost:{port}"
    manifest = {"page": f"{base}/download", "version": "9.9.99", "build": 9999, "date": "2026-12-04",
                "notes": ["Fallback note"],
                "notesByLocale": {"en": ["Faster start-up", "Sharper tray icon"], "ru": ["Быстрее запуск"]},
                "artifacts": {"windows": {"url": f"{base}/downloads/PelorinChat-9.9.99-9999.exe",
                                          "size": len(installer), "sha256": hashlib.sha256(installer).hexdigest()}}}
    control("/__control/script", {"operation": "DownloadsManifest", "manifest": manifest, "times": 1})
    control("/__control/script", {"operation": "DownloadsInstaller",
                                  "bodyBase64": base64.b64encode(installer).decode(), "times": 1})
    home = window_pixels(display)
    program.key("ctrl+comma")
    settings = settled_window(display, lambda pixels: pixels != home)
    program.click(*settings_root_row("about"))
    about = settled_window(display, lambda pixels: pixels != settings)
    check(about is not None, "the About row shows the about section")
    program.click(*ABOUT_CHECK_ROW)
    offer = settled_window(display, lambda pixels: pixels != about)
    check(offer is not None, "the check finds build 9999 and shows the offer sheet")
    display.shot("program_update_offer")
    program.click(*UPDATE_OFFER_ACTION)
    check(program.wait_for(f"downloaded PelorinChat-9.9.99-9999.exe: {len(installer)} bytes, checks ok", 30),
          "the install sheet downloads and verifies the installer")
    ready = settled_window(display, lambda pixels: pixels != offer)
    check(ready is not None, "and offers to close and install")
    display.shot("program_update_ready")
    program.click(*UPDATE_INSTALL_ACTION)
    check(ends_by_itself(program), "\"Close and install\" ends the program")
    code = program.proc.returncode
    leaks_only = SANITIZER_TREE and code != 0 and only_leak_report(program)
    if leaks_only:
        print("note: the leak checker reported what outlives the program's exit (its widget tree, on every way out)")
    if not check(code == 0 or leaks_only, f"through its quit sequence (exit code {code})"):
        time.sleep(0.5)
        while not program.lines.empty():
            program.seen.append(program.lines.get())
        print("".join(program.seen[-40:]))
    logs = [os.path.join(folder, name) for folder, _, names in os.walk(work) for name in names if name == "app_log.log"]
    check(any("[UpdateInstaller] installer started" in open(path, errors="replace").read() for path in logs),
          f"which wrote the installer's start to the log on disk ({logs})")
    check(wait_until(lambda: os.path.exists(record), 10), "the installer was started")
    arguments = open(record).read().split() if os.path.exists(record) else []
    check(arguments == ["/SILENT", "/NORESTART", "/RELAUNCH=1"], f"with its three arguments ({arguments})")


# In the sanitizer tree the program's widget tree outlives its exit on every
# way out, which the leak checker reports (status 1); any other sanitizer
# error in the run still fails the quit's check.
SANITIZER_TREE = bool(os.environ.get("PELORIN_SANITIZER_TREE"))


def only_leak_report(program):
    """True when the ended program's output has the leak checker's report and no other sanitizer error."""
    time.sleep(0.5)
    while not program.lines.empty():
        program.seen.append(program.lines.get())
    output = "".join(program.seen)
    return "ERROR: LeakSanitizer" in output and "ERROR: AddressSanitizer" not in output \
        and "runtime error:" not in output


def main():
    profile = program_test.temporary_folder("program-tray-profile-")
    record = os.path.join(profile, "tray.jsonl")
    extra = dict(PELORIN_TRAY_WATCHER=os.path.join(BUILD, "bin", "fake_status_notifier_watcher"),
                 PELORIN_TRAY_RECORD=record)
    with fresh_program("program-tray-profile-", profile=profile, **extra) as (program, display, port, control):
        if not sign_in_to_home(program, display):
            return summary()
        check(wait_until(lambda: bool(items(record)), 20), "the tray item registers with the watcher")
        item = items(record)[-1] if items(record) else {}
        check(item.get("tooltip") == "Pelorin Chat", f"its tooltip is \"Pelorin Chat\" ({item.get('tooltip')!r})")
        sizes = set(item.get("iconSizes", []))
        check({"16x16", "32x32"} <= sizes or bool(item.get("iconName")), f"it shows its icon ({sorted(sizes)})")

        time.sleep(2.0)  # the count of the seeded chats settles
        base = latest_count(record)
        for n in range(5):
            send_as_bob(port, "Alice Archer", f"Tray check {n + 1}")
        check(wait_until(lambda: latest_count(record) == base + 5, 20),
              f"the launcher count rises by five (from {base} to {latest_count(record)})")
        open_chat_titled(program, control, "Bob Brewer")
        # His chat may hold seeded unread messages too: the five and those go.
        check(wait_until(lambda: latest_count(record) <= base, 20),
              f"reading his chat takes the count down to {base} or less (now {latest_count(record)})")
        display.shot("program_tray_window")

        window = (shown_windows(display) or [program.window()])[0]
        close_window(display, window)
        check(wait_until(lambda: window not in shown_windows(display), 10),
              f"with the tray on, closing the window {window} hides it ({window_report(display, program)})")
        check(program.proc.poll() is None, "and the program keeps running")
        gdbus(record, item, item["path"], "org.kde.StatusNotifierItem.Activate", "0", "0")
        check(wait_until(lambda: window in shown_windows(display), 10), "the item's Activate brings the window back")

        click_menu_item(record, item, "Quit")
        check(ends_by_itself(program), "the menu's Quit ends the program")

        env = program_test.program_env(port, profile, TMPDIR=profile, **extra)
        program = Program(display, env)
        if check(program.gate("home", timeout=45), "the second start reaches home"):
            time.sleep(1.0)
            check_update_road(program, display, port, control, profile)

        # The tray switched off: closing the window ends the program.
        with open(preferences_file(profile)) as f:
            preferences = json.load(f)
        preferences["desktop_tray_icon_enabled"] = False
        with open(preferences_file(profile), "w") as f:
            json.dump(preferences, f)
        env = program_test.program_env(port, profile, **extra)
        program = Program(display, env)
        check(program.gate("home", timeout=45), "the next start reaches home")
        time.sleep(1.0)
        close_window(display, (shown_windows(display) or [program.window()])[0])
        check(ends_by_itself(program), "with the tray off, closing the window ends the program")
    return summary()


if __name__ == "__main__":
    sys.exit(main())
