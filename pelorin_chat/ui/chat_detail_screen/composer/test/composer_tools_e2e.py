#!/usr/bin/env python3
"""Drafts and the composer's text tools in the real program under Xvfb
against the devserver: sign in as fx-alice, open the chat with Bob, type a
draft, switch to another chat and back (the draft comes back), type more and
kill the program with SIGKILL 1 s later; after the restart the draft comes
back again. Then Ctrl+A and Ctrl+B make the text bold (the sent text has the
markers), and a right click on the empty input shows the context menu.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver) and PELORIN_BUILD_DIR."""
import os
import queue
import re
import signal
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# The input of the chat pane: right of the list, above the bottom edge.
INPUT = (700, 684)


def restored_lengths(program):
    return [int(m.group(1)) for line in program.seen
            for m in [re.search(r"\[ChatDetail/draft\].*restored chatId=\S+ length=(\d+)", line)] if m]


def wait_restored(program, count, timeout=15):
    """The restored lengths once `count` restores were logged (or at the timeout)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and len(restored_lengths(program)) < count:
        try:
            program.seen.append(program.lines.get(timeout=0.3))
        except queue.Empty:
            pass
    return restored_lengths(program)


def program_pid(proc):
    """The pelorin_chat process under the session wrapper."""
    stack = [proc.pid]
    while stack:
        pid = stack.pop()
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip().startswith("pelorin_chat"):
                    return pid
        except OSError:
            continue
        found = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
        stack.extend(int(p) for p in found)
    return None


def visible_windows(display, pid):
    return display.xdotool("search", "--onlyvisible", "--pid", str(pid)).split()


def main():
    profile = pt.temporary_folder("composer-tools-e2e-profile-")
    marker = "d" + uuid.uuid4().hex[:8]
    with pt.fresh_program("composer-tools-e2e-", profile=profile) as (program, display, port, control):
        pt.open_chat_with_bob(program, display)
        # Bob's row and another, found through the devserver (other tests move chats up).
        slot, _ = pt.chat_row(control, "Bob Brewer")
        bob_row, other_row = pt.row_point(slot), pt.row_point(slot + 1 if slot == 0 else slot - 1)
        first = f"Draft {marker}"
        program.type(first)
        time.sleep(0.3)
        program.click(*other_row)  # leaves before 500 ms: the tear-down saves it
        time.sleep(2.0)
        program.click(*bob_row)
        lengths = wait_restored(program, 1)
        display.shot("composer_draft_back_after_switch")
        pt.check(lengths[-1:] == [len(first)], f"the draft comes back after a chat switch ({lengths})")

        program.type(" more")
        time.sleep(1.0)
        display.shot("composer_draft_before_kill")
        pid = program_pid(program.proc)
        pt.check(pid is not None, "the program runs under its session wrapper")
        os.kill(pid, signal.SIGKILL)
        try:
            program.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            program.stop()

        env = pt.program_env(port, profile)
        again = pt.Program(display, env)
        try:
            pt.check(again.gate("home", timeout=45), "the restarted program opens home")
            time.sleep(1.5)
            again.click(*bob_row)
            lengths = wait_restored(again, 1)
            display.shot("composer_draft_back_after_kill")
            pt.check(lengths[-1:] == [len(first) + 5], f"killed 1 s after typing, the draft returns ({lengths})")

            time.sleep(1.5)  # the input takes the focus after the restore
            again.key("ctrl+a")
            time.sleep(0.8)
            display.shot("composer_format_chips")
            again.key("ctrl+b")
            time.sleep(0.5)
            display.shot("composer_bold_shortcut")
            again.key("Return")
            sent = pt.wait_for_own_calls(control, "SendChatMessage", marker, timeout=15)
            pt.check(len(sent) == 1 and f"**Draft {marker} more**" in sent[0]["body"],
                     f"Ctrl+B wrapped the selection in bold markers ({[c['body'][-120:] for c in sent]})")

            time.sleep(1.0)
            running = program_pid(again.proc)
            before = visible_windows(display, running)
            again.display.xdotool("mousemove", "--window", again.window(), str(INPUT[0]), str(INPUT[1]), "click", "3")
            time.sleep(1.0)
            display.shot("composer_context_menu")
            after = visible_windows(display, running)
            pt.check(len(after) > len(before), f"a right click on the input shows the context menu ({before} -> {after})")
            again.key("Escape")
        finally:
            again.stop()
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
