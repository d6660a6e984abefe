#!/usr/bin/env python3
"""The application log in the real program under Xvfb against the devserver:
fx-alice, made a tester, signs in through the web page, sends Bob a message,
tops her wallet up with a voucher and sets a PIN through the settings; the
about section shows the app log row, the log screen opens from it and its
share menu saves the whole log to a file through the save dialog. Neither
that file nor any file the program wrote into its profile holds the session
id, the sign-in token, the PIN or the voucher's code. The settings root shows
the debug row, the debug section opens from it, its wizard row opens the tester's wizard menu, and its re-activation test makes the next
server call fail to authenticate, which resets the activation: the next start asks for a new sign-in.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test  # noqa: E402
from program_test import (check, fresh_program, set_pin_through_settings, settings_root_row, settled_window,  # noqa: E402
                          sign_in_through_web)

PIN = "2468"
# A demo voucher the devserver redeems once, into the euro purse.
VOUCHER_NUMBER = "4000-0000-0001"
VOUCHER_CODE = "7351"
# The rail's wallet entry (the wallet opens over the wide home), the first
# card's top-up chip, the top-up menu's "Redeem code" tile, and the voucher
# sheet's two fields and its button.
RAIL_WALLET = (32, program_test.rail_entry_top("wallet") + 24)
CARD_TOP_UP_CHIP = (184, 184)
REDEEM_CODE_TILE = (593, 630)
VOUCHER_NUMBER_FIELD = (650, 520)
VOUCHER_CODE_FIELD = (650, 610)
VOUCHER_BUTTON = (650, 678)
# In the wide home's chat pane: the about section's app log row (below the
# version rows, the update rows, the agreements, the information and the call
# reports switch), the
# log screen's share button, and the share menu's "Save to file…".
ABOUT_APP_LOG_ROW = (700, 711)
SHARE_BUTTON = (1235, 675)
SAVE_TO_FILE_ITEM = (1190, 576)
# The settings root's Debug row, in a group of its own under the sister apps.
DEBUG_ROOT_ROW = (220, 559)
# The debug section's first and last rows in the pane (the last ones below a
# 720-high window: the section is looked at in a window 780 high).
DEBUG_RESUBSCRIBE_ROW = (700, 88)
DEBUG_WIZARD_ROW = (700, 627)
DEBUG_TEST_ACTIVATION_ROW = (700, 725)
DEBUG_WINDOW_HEIGHT = 780


def secrets_of(calls):
    """The session ids and the sign-in tokens of the devserver's call record."""
    sessions, tokens = set(), set()
    for call in calls:
        text = json.dumps(call)
        sessions.update(re.findall(r"<sessionId>([^<]{8,})</sessionId>", text))
        tokens.update(re.findall(r"[?&]token=([A-Za-z0-9_%-]{8,})", text))
    return sessions, tokens


def files_under(folder):
    for base, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(base, name)


def holders(paths, secrets, *numbers):
    """(file, what) for every file that holds a secret, or one of the numbers (the PIN, the
    voucher's code) as a number of its own."""
    alone = [(n, re.compile(rb"(?<![0-9])" + n.encode() + rb"(?![0-9])")) for n in numbers]
    out = []
    for path in paths:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        out += [(path, secret) for secret in secrets if secret.encode() in data]
        out += [(path, f"the number {n}") for n, pattern in alone if pattern.search(data)]
    return out


def main():
    profile = program_test.temporary_folder("program-applog-profile-")
    with fresh_program("program-applog-profile-", profile) as (program, display, port, control):
        control("/__control/account-tester", {"user": "alice", "tester": True})
        check(program.gate("login"), "a fresh profile shows the sign-in screen")
        time.sleep(1.0)
        sign_in_through_web(program, display)
        check(program.gate("home", timeout=45), "alice reaches home")
        time.sleep(1.5)
        text = "Hello from the log run " + str(int(time.time()))
        if program_test.open_chat_titled(program, control, "Bob Brewer"):
            mark = program_test.call_mark(control)
            time.sleep(2.5)
            program.type(text)
            program.key("Return")
            check(program_test.wait_for_own_calls(control, "SendChatMessage", text, 15, mark),
                  "a message to Bob reaches the server")
        # A voucher tops the wallet up (its code must not be kept anywhere).
        mark = program_test.call_mark(control)
        program.click(*RAIL_WALLET)
        wallet = settled_window(display)
        program.click(*CARD_TOP_UP_CHIP)
        menu = settled_window(display, lambda pixels: pixels != wallet)
        program.click(*REDEEM_CODE_TILE)
        settled_window(display, lambda pixels: pixels != menu)
        program.click(*VOUCHER_NUMBER_FIELD)
        program.type(VOUCHER_NUMBER)
        program.click(*VOUCHER_CODE_FIELD)
        program.type(VOUCHER_CODE)
        display.shot("program_applog_voucher")
        program.click(*VOUCHER_BUTTON)
        check(program_test.wait_for_own_calls(control, "TopupPurseViaKestal", VOUCHER_NUMBER, 15, mark),
              "the voucher reaches the server")
        topped_up = settled_window(display)
        display.shot("program_applog_topped_up")
        program.key("Escape")
        check(settled_window(display, lambda pixels: pixels != topped_up) is not None, "Escape closes the wallet")
        set_pin_through_settings(program, display, control, PIN)
        before = settled_window(display)
        program.click(*settings_root_row("about"))
        about = settled_window(display, lambda pixels: pixels != before)
        display.shot("program_applog_about")
        program.click(*ABOUT_APP_LOG_ROW)
        log = settled_window(display, lambda pixels: pixels != about)
        check(log is not None, "the app log row opens the log screen")
        display.shot("program_applog_screen")
        program.click(*SHARE_BUTTON)
        menu = settled_window(display, lambda pixels: pixels != log)
        check(menu is not None, "the share button opens the share menu")
        display.shot("program_applog_share_menu")
        target = os.path.join(program_test.temporary_folder("program-applog-export-"), "exported")
        program.click(*SAVE_TO_FILE_ITEM)
        time.sleep(2.0)
        display.shot("program_applog_save_dialog")
        program.type_into_dialog("")
        program.key("ctrl+a")
        program.type_into_dialog(target)
        program.key("Return")
        saved = target + ".log"
        check(program_test.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 20),
              "the save dialog's path without an extension gets .log and holds the log")
        sheet = settled_window(display)
        display.shot("program_applog_file_saved")
        with open(saved, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        check(any("\tactivation\t" in line for line in lines), f"the saved log holds the activation entries ({len(lines)} lines)")
        calls = control("/__control/calls")
        sessions, tokens = secrets_of(calls)
        check(sessions and tokens, f"the devserver's record names session ids ({len(sessions)}) and tokens ({len(tokens)})")
        secrets = sessions | tokens
        leaks = holders([saved] + list(files_under(profile)), secrets, PIN, VOUCHER_CODE)
        check(not leaks, f"no exported or program file holds a secret, the PIN or the voucher code: {leaks[:5]}")
        program.key("Escape")
        closed = settled_window(display, lambda pixels: pixels != sheet)
        window = program.window()
        geometry = dict(line.split("=") for line in display.xdotool("getwindowgeometry", "--shell", window).split())
        display.xdotool("windowsize", "--sync", window, geometry["WIDTH"], str(DEBUG_WINDOW_HEIGHT))
        closed = settled_window(display)
        program.click(*DEBUG_ROOT_ROW)
        debug = settled_window(display, lambda pixels: pixels != closed)
        check(debug is not None, "the tester's Debug row opens the debug section")
        display.shot("program_applog_debug_section")
        # The tester's wizard menu opens from its row and Escape closes it.
        program.click(*DEBUG_WIZARD_ROW)
        menu = settled_window(display, lambda pixels: pixels != debug)
        check(menu is not None, "the Визард row opens the wizard menu")
        display.shot("program_applog_wizard_menu")
        program.key("Escape")
        check(settled_window(display, lambda pixels: pixels != menu) is not None, "Escape closes the wizard menu")
        # "Test re-activation" spoils the stored secret and the session id: the
        # next server call (the push renewal) fails to authenticate while the
        # window is active, so the stored activation is reset.
        program.click(*DEBUG_TEST_ACTIVATION_ROW)
        check(program.wait_for("manual debug action: writing ZVLVKTFRM_WDF_COHC to pelorin_ss", timeout=10),
              "the re-activation test is logged")
        time.sleep(1.0)
        program.click(*DEBUG_RESUBSCRIBE_ROW)
        check(program.wait_for("BaseWebService.api_activation_required | method=AuthenticateAppWithOptions", timeout=30),
              "the next server call fails to authenticate and reaches the activation handling")
        check(program.wait_for("lifecycle=resumed, action=onUnauthorized", timeout=5),
              "with the window active, the application reads resumed")
        check(program.wait_for("UnauthorizedHandler.onUnauthorized | authIdPresent=true", timeout=5),
              "which resets the stored activation")
        display.shot("program_applog_after_reactivation")
        program.stop()
        program = program_test.Program(display, program_test.program_env(port, profile))
        check(program.wait_for("AppController._init force_logout", timeout=30),
              "the next start finds the signed-in state without its activation and signs out")
        check(program.gate("login"), "and asks for a new sign-in")
        settled_window(display)
        display.shot("program_applog_sign_in_after_reactivation")
        program.stop()
    print(f"{program_test.passed} passed, {program_test.failed} failed")
    return 1 if program_test.failed else 0


if __name__ == "__main__":
    sys.exit(main())
