#!/usr/bin/env python3
"""Pasting formatted text in the real program under Xvfb against the devserver:
sign in as fx-alice and open the chat with Bob; another program (xclip) owns
the clipboard with HTML; Ctrl+V in the composer pastes it as markdown and
Enter sends it: the devserver receives the bold text as "**Bold**" and the
list as "- " items.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: the devserver fixture (PELORIN_DEVSERVER_PORT_FILE,
PELORIN_CA_FILE, PELORIN_SETTINGS_FILE) and PELORIN_BUILD_DIR."""
import os
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

SHOTS = os.environ.get("PELORIN_SCREENSHOT_DIR", tempfile.mkdtemp(prefix="paste-e2e-"))
pt.SHOTS = SHOTS


def main():
    os.makedirs(SHOTS, exist_ok=True)
    port, control = pt.devserver_control()
    profile = tempfile.mkdtemp(prefix="paste-e2e-profile-")
    env = pt.program_env(port, profile)
    display = pt.Display()
    program = pt.Program(display, env)
    try:
        pt.open_chat_with_bob(program, display)
        time.sleep(1.0)

        def sends(text):
            return [c for c in control("/__control/calls") if c["operation"] == "SendChatMessage" and text in c["body"]]

        def own_clipboard(mime, data):
            subprocess.run(["xclip", "-selection", "clipboard", "-t", mime, "-i"], input=data.encode(),
                           env=dict(os.environ, DISPLAY=display.name), check=True)
            time.sleep(0.5)

        marker = "m" + uuid.uuid4().hex[:8]
        own_clipboard("text/html", f"<meta charset='utf-8'><p><b>Bold</b> and plain {marker}</p><ul><li>one</li><li>two</li></ul>")
        program.key("ctrl+v")
        pt.check(program.wait_for("[paste] html", timeout=10), "the paste reads the clipboard's HTML")
        time.sleep(0.8)
        display.shot("pasted_markdown")
        program.key("Return")
        deadline = time.monotonic() + 20
        sent = []
        while time.monotonic() < deadline and not sent:
            sent = sends(marker)
            time.sleep(0.5)
        pt.check(len(sent) == 1, f"the pasted text reaches the devserver once ({len(sent)})")
        if sent:
            body = sent[0]["body"]
            pt.check(f"**Bold** and plain {marker}" in body and "- one" in body and "- two" in body,
                     "it arrives as markdown: bold and the list")
        time.sleep(1.5)
        display.shot("pasted_markdown_sent")
    finally:
        program.stop()
        display.proc.terminate()
    print(f"{pt.passed} passed, {pt.failed} failed")
    return 1 if pt.failed else 0


if __name__ == "__main__":
    sys.exit(main())
