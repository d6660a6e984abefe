#!/usr/bin/env python3
"""Pasting formatted text in the real program under Xvfb against the devserver:
sign in as fx-alice and open the chat with Bob; another program (xclip) owns
the clipboard with HTML; Ctrl+V in the composer pastes it as markdown and
Enter sends it: the devserver receives the bold text as "**Bold**" and the
list as "- " items.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import os
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def main():
    with pt.fresh_program("paste-e2e-profile-") as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        time.sleep(1.0)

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
        sent = pt.wait_for_own_calls(control, "SendChatMessage", marker, timeout=20)
        pt.check(len(sent) == 1, f"the pasted text reaches the devserver once ({len(sent)})")
        if sent:
            body = sent[0]["body"]
            pt.check(f"**Bold** and plain {marker}" in body and "- one" in body and "- two" in body,
                     "it arrives as markdown: bold and the list")
        time.sleep(1.5)
        display.shot("pasted_markdown_sent")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
