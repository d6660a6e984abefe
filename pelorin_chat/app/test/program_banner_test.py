#!/usr/bin/env python3
"""The real program's message banners under Xvfb against the devserver:
fx-alice signs in through the web page; fx-bob sends her messages through
the SOAP service; each push reaches her program over SignalR. While her
window does not have the focus, a message shows exactly one banner on the
session bus (our test notification server, started by session_env.sh,
records it); its "mark as read" button marks the message read on the server,
whose read push closes the banner; a click on a banner opens its chat
screen. With her window focused on that chat a message shows no banner.
Chat links handed over by a second start open only chats of her list.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test  # noqa: E402
from program_test import BUILD, Display, Program, check, recorded, send_as_bob, sign_in_through_web, wait_until  # noqa: E402

def notifies(path):
    return [r for r in recorded(path) if r["call"] == "Notify"]


def closed(path):
    return [r["id"] for r in recorded(path) if r["call"] == "CloseNotification"]


def press(path, banner_id, action):
    """Presses a banner's action (the default action is a click) on the program's bus."""
    bus = next(r["bus"] for r in recorded(path) if r["call"] == "ready")
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
                    "/org/freedesktop/Notifications", "org.freedesktop.Notifications.InvokeAction",
                    f"uint32:{banner_id}", f"string:{action}"],
                   env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus), check=True, capture_output=True)


def main():
    port = program_test.devserver_port()
    profile = program_test.temporary_folder("program-banner-profile-")
    record = os.path.join(profile, "banners.jsonl")
    env = program_test.program_env(port, profile,
                                   PELORIN_NOTIFICATION_SERVER=os.path.join(BUILD, "bin", "fake_notification_server"),
                                   PELORIN_NOTIFICATION_RECORD=record)
    os.makedirs(program_test.SHOTS, exist_ok=True)
    display = Display()
    try:
        program = Program(display, env)
        check(program.gate("login"), "a fresh profile shows the sign-in screen")
        time.sleep(1.0)
        sign_in_through_web(program, display)
        check(program.gate("home", timeout=45), "alice reaches home")
        check(program.wait_for("[SignalR] connected to", timeout=30), "alice's program connects SignalR")

        chat = send_as_bob(port, "Alice Archer", "Lunch at **noon** <today>?")
        check(bool(chat), "bob writes to alice")
        check(wait_until(lambda: len(notifies(record)) >= 1, 20), "bob's message shows a banner")
        time.sleep(3.0)  # the socket's copy of the message must not add one
        shown = notifies(record)
        check(len(shown) == 1, f"exactly one banner (got {len(shown)})")
        if shown:
            check(shown[0]["summary"] == "Bob Brewer", f"the banner's title is bob's name ({shown[0]['summary']!r})")
            check(shown[0]["body"] == "Lunch at noon &lt;today&gt;?",
                  f"the body is the plain text, escaped for the server's markup ({shown[0]['body']!r})")
            check("mark_read" in shown[0]["actions"], "the banner offers mark as read")

        # "Mark as read": the server's read push closes the banner.
        first = shown[0]["id"] if shown else 0
        press(record, first, "mark_read")
        check(wait_until(lambda: first in closed(record), 15), "marking it read closes the banner")

        # A click on the next banner opens its chat.
        send_as_bob(port, "Alice Archer", "Still on?")
        check(wait_until(lambda: len(notifies(record)) == 2, 20), "the next message shows a banner")
        second = notifies(record)[-1]["id"]
        check(second != first, "a banner of its own")
        press(record, second, "default")
        check(program.wait_for(f"navigated chatId={chat}", timeout=15), "clicking the banner opens the chat")
        display.shot("program_banner_chat_opened")

        # With the window focused on the open chat, no banner.
        program.display.xdotool("windowfocus", "--sync", program.window())
        time.sleep(1.0)
        send_as_bob(port, "Alice Archer", "Hello?")
        check(program.wait_for(f"skip banner (foreground-ui) src=signalr chatId={chat} ", timeout=15),
              "a message to the focused window is held back")
        time.sleep(1.0)
        check(len(notifies(record)) == 2, f"no banner while focused (got {len(notifies(record))})")

        # Chat links of a second start: the open chat is refreshed, a chat not in the list is not opened.
        program_test.second_start(env, display, f"pelorin://chat/{chat}")
        check(program.wait_for(f"same chat already open → refresh chatId={chat}", timeout=15),
              "a link to the open chat refreshes it")
        program_test.second_start(env, display, "pelorin://chat/chat-nobody")
        check(program.wait_for("chat is not in the list, skip chatId=chat-nobody", timeout=15),
              "a link to a chat that is not in the list opens nothing")
        display.shot("program_banner_home")
        program.stop()
        if program_test.failed:
            program.wait_for("never printed", timeout=0.5)
            for line in program.seen:
                if re.search(r"SignalR|PelMessagePush|Notifications|pel-message|socket-banner|notification", line):
                    print("program:", line.rstrip())
    finally:
        display.proc.terminate()
    print(f"{program_test.passed} passed, {program_test.failed} failed")
    return 1 if program_test.failed else 0


if __name__ == "__main__":
    sys.exit(main())
