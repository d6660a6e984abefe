#!/usr/bin/env python3
"""The wallet in the real program under Xvfb against the devserver: fx-alice
signs in through the web page; her account's role "wallet" offers the wallet
tab first on the rail; its popup shows her two purses' cards, the tiles of
Bob's seeded invoice and of the unread income from Carol, and the history.
fx-bob then sends her 7.50 (the devserver's control "wallet-send", as his
SendFunds would); a pull of the history refreshes the wallet, and the next
state shows the new operation and a second unread income.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402
from program_test import check  # noqa: E402

# The rail's wallet entry (window coordinates).
RAIL_WALLET = (32, pt.rail_entry_top("wallet") + 24)
SHOWN = re.compile(r"\[WalletScreen\] shown body=(\d) cards=(\d+) tiles=(\S+) history=(\d+) list=(-?\d+),(-?\d+),(\d+)x(\d+)")


def last_shown(program, wanted, timeout):
    """The newest "[WalletScreen] shown" line's fields once one is as wanted; the newest seen otherwise."""
    deadline = time.monotonic() + timeout
    newest = None
    while time.monotonic() < deadline:
        program.wait_for("\0never", timeout=0.3)
        lines = [SHOWN.search(line) for line in program.seen]
        lines = [m for m in lines if m]
        if lines:
            newest = lines[-1]
            if wanted(newest):
                return newest
    return newest


def drag(program, x, y, dy):
    """A press at the point, a move down by dy in small steps, the release."""
    window = program.window()
    program.display.xdotool("mousemove", "--window", window, str(x), str(y))
    program.display.xdotool("mousedown", "1")
    for step in range(1, 11):
        program.display.xdotool("mousemove", "--window", window, str(x), str(y + dy * step // 10))
        time.sleep(0.03)
    program.display.xdotool("mouseup", "1")


def main():
    with pt.fresh_program("program-wallet-profile-") as (program, display, port, control):
        if not pt.sign_in_to_home(program, display):
            return pt.summary()
        time.sleep(1.5)
        program.click(*RAIL_WALLET)
        shown = last_shown(program, lambda m: m.group(1) == "3" and int(m.group(4)) > 0 and int(m.group(7)) > 0, 30)
        check(shown is not None and shown.group(1) == "3", "the rail's wallet entry shows the wallet's content")
        if not shown:
            return pt.summary()
        # The newest line once the popup is laid out: where its history is.
        time.sleep(1.5)
        shown = last_shown(program, lambda m: m.group(1) == "3", 1)
        print("shown:", shown.group(0))
        check(shown.group(2) == "2", f"her two purses as cards (got {shown.group(2)})")
        check(shown.group(3) == "invoices:1,income:1", f"the seeded invoice's and the unread income's tiles ({shown.group(3)})")
        history = int(shown.group(4))
        check(history >= 3, f"the history by day ({history} operations)")
        time.sleep(1.0)
        display.shot("program_wallet")

        sent = control("/__control/wallet-send", {"from": "bob", "to": "alice", "amount": "7.5", "desc": "Taxi"})
        check("toOperation" in sent, "fx-bob sends her 7.50")
        mark = pt.call_mark(control)
        x, y, width, height = (int(v) for v in shown.groups()[4:8])
        drag(program, x + width // 2, y + 40, 160)
        check(bool(pt.wait_for_own_calls(control, "GetPursesExt", "", 15, after=mark)), "the pull refreshes the wallet")
        after = last_shown(program, lambda m: int(m.group(4)) == history + 1, 20)
        check(after is not None and int(after.group(4)) == history + 1, "the next state shows the new operation")
        check(after is not None and after.group(3) == "invoices:1,income:2", "and a second unread income")
        time.sleep(1.0)
        display.shot("program_wallet_after_pull")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
