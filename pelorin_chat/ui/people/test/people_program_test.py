"""The people screens in the real program under Xvfb against the devserver:
signed in through the web page as fx-alice, the contacts tab from the rail
lists her contacts, a click on Bob opens his user sheet. Screenshots go to
$PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# The rail's contacts entry and the middle of the contacts page's first row
# (window coordinates; the row spans 98 to 149).
RAIL_CONTACTS = (32, pt.rail_entry_top("contacts") + 24)
FIRST_ROW = (200, int(os.environ.get("PEOPLE_FIRST_ROW_Y", "124")))


def main():
    with pt.fresh_program("people-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(1.5)
        display.shot("people_home")
        program.click(*RAIL_CONTACTS)
        time.sleep(1.5)
        display.shot("people_contacts_tab")
        mark = pt.call_mark(control)
        program.click(*FIRST_ROW)
        pt.check(pt.wait_for_own_calls(control, "GetLastActivityDate", "", 15, mark),
                 "the user sheet asks for the contact's last activity")
        time.sleep(1.0)
        display.shot("people_user_sheet")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
