#!/usr/bin/env python3
"""The real program's face-password offer under Xvfb against the devserver:
fx-erin (face sign-in without a face password) signs in through the web
page, and after home's first frame the offer sheet shows over home. Esc
declines it, nothing reaches the server's password operations, and the offer
is recorded: the next start of the same profile does not offer it again.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test  # noqa: E402
from program_test import check, fresh_program, own_calls, call_mark, settled_window, sign_in_through_web  # noqa: E402

OFFER_LOG = "maybeOfferAccountPassword"


def offer_line(program, timeout=30):
    """The offer's log line of this run, once it came; empty when none did."""
    program.wait_for(OFFER_LOG, timeout=timeout)
    return next((line for line in program.seen if OFFER_LOG in line), "")


def main():
    profile = program_test.temporary_folder("program-offer-profile-")
    with fresh_program("program-offer-profile-", profile) as (program, display, port, control):
        control("/__control/script", {"operation": "SsoSignInPage", "account": "fx-erin"})
        check(program.gate("login"), "a fresh profile shows the sign-in screen")
        time.sleep(1.0)
        mark = call_mark(control)
        sign_in_through_web(program, display)
        check(program.gate("home", timeout=45), "erin reaches home")
        line = offer_line(program)
        check("state=notSet" in line and "count=0 due=true forgotten=false" in line,
              f"the offer is due for an account without a face password ({line.strip()!r})")
        offered = settled_window(display)
        check(offered is not None, "the offer sheet is drawn over home")
        display.shot("program_password_offer")
        display.xdotool("windowfocus", "--sync", program.window())
        program.key("Escape")
        declined = settled_window(display, wanted=lambda pixels: pixels != offered)
        check(declined is not None, "Esc closes the offer")
        display.shot("program_password_offer_declined")
        touched = [c for op in ("SetAccountPassword", "CheckAccountPasswordReset", "ResetAccountPassword")
                   for c in own_calls(control, op, "", mark)]
        check(not touched, f"declining sends nothing to the password operations ({len(touched)} calls)")
    with fresh_program("program-offer-profile-", profile) as (program, display, port, control):
        check(program.gate("home", timeout=45), "the next start is signed in at home")
        line = offer_line(program)
        check("count=1 due=false" in line, f"the recorded offer is not due again ({line.strip()!r})")
    print(f"{program_test.passed} passed, {program_test.failed} failed")
    return 1 if program_test.failed else 0


if __name__ == "__main__":
    sys.exit(main())
