#!/usr/bin/env python3
"""The composer's spell checking in the real program under Xvfb against the
devserver, with the host's spell-check plug-in on Hunspell: sign in as
fx-alice, open the chat with Bob, type a misspelled word with several
suggestions (underlined, the toolbar at the caret), then a word with a single
suggestion and a space (corrected, the revert chip shows), and send: the
server receives the corrected word and the uncorrected one as typed.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: the devserver fixture (PELORIN_DEVSERVER_PORT_FILE,
PELORIN_CA_FILE, PELORIN_SETTINGS_FILE) and PELORIN_BUILD_DIR."""
import os
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

SHOTS = os.environ.get("PELORIN_SCREENSHOT_DIR", tempfile.mkdtemp(prefix="spell-e2e-"))
pt.SHOTS = SHOTS


def main():
    os.makedirs(SHOTS, exist_ok=True)
    port, control = pt.devserver_control()
    profile = tempfile.mkdtemp(prefix="spell-e2e-profile-")
    env = pt.program_env(port, profile)
    display = pt.Display()
    program = pt.Program(display, env)
    try:
        pt.open_chat_with_bob(program, display)
        program.type("see you tomorow")
        time.sleep(1.5)  # the 350 ms pause, the check and the suggestions
        display.shot("spell_underline_and_toolbar")
        program.type(" and our goverment ")
        time.sleep(1.5)
        display.shot("spell_revert_chip")
        marker = "run" + uuid.uuid4().hex[:10]
        program.type(marker)
        program.key("Return")
        pt.check(program.wait_for("send swap", timeout=15), "the message is sent")
        time.sleep(1.0)
        display.shot("spell_sent")
        sends = [c for c in control("/__control/calls") if c["operation"] == "SendChatMessage" and marker in c["body"]]
        pt.check(len(sends) == 1, f"one send with the marker ({len(sends)})")
        body = sends[0]["body"] if sends else ""
        pt.check("our government " + marker in body, "the word with one suggestion was corrected")
        pt.check("you tomorow and" in body, "the word with several suggestions stays as typed")
    finally:
        program.stop()
        display.proc.terminate()
    print(f"spell e2e: {pt.passed} passed, {pt.failed} failed; screenshots in {SHOTS}")
    return 1 if pt.failed else 0


if __name__ == "__main__":
    sys.exit(main())
