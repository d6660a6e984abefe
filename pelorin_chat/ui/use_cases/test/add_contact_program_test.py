"""The add-contact menu in the real program under Xvfb against the devserver:
signed in through the web page as fx-alice, the contacts popup from the rail,
its floating button opens the menu of three tiles; with Dana's user id on the
clipboard, "Check the clipboard" looks her up and opens her user sheet; "Send
an invitation" asks for a name and fetches the invitation of a new room.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# Window coordinates: the rail's contacts entry and the contacts popup's floating button.
RAIL_CONTACTS = (32, pt.rail_entry_top("contacts") + 24)
CONTACTS_FAB = tuple(int(v) for v in os.environ.get("ADD_CONTACT_FAB", "1235,675").split(","))
MENU_LINE = "[AddContact] menu open tiles=3 at "


def tile_points(program):
    """The tiles' centres from the menu's console line (invitation, QR code, clipboard)."""
    line = next((l for l in program.seen if MENU_LINE in l), "")
    return [tuple(int(v) for v in p.split(",")) for p in re.findall(r"(\d+,\d+)", line.split(MENU_LINE, 1)[-1])]


def put_on_clipboard(display, text):
    """Owns the clipboard with the text until stopped (xclip serves it)."""
    owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=display.name))
    owner.stdin.write(text.encode())
    owner.stdin.close()
    time.sleep(0.5)
    return owner


def main():
    with pt.fresh_program("add-contact-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(1.5)
        program.click(*RAIL_CONTACTS)
        time.sleep(1.5)
        display.shot("add_contact_contacts")
        program.click(*CONTACTS_FAB)
        opened = pt.check(program.wait_for(MENU_LINE, timeout=10), "the floating button opens the add-contact menu")
        time.sleep(0.5)
        display.shot("add_contact_menu")
        tiles = tile_points(program)
        if opened and pt.check(len(tiles) == 3, "the menu shows three tiles"):
            owner = put_on_clipboard(display, "dana")
            try:
                mark = pt.call_mark(control)
                program.click(*tiles[2])
                pt.check(pt.wait_for_own_calls(control, "FindUser", "<search>dana</search>", 15, mark),
                         "the clipboard's user id is looked up")
                pt.check(pt.wait_for_own_calls(control, "GetLastActivityDate", "dana", 15, mark),
                         "her user sheet opens (it asks for her last activity)")
                time.sleep(1.0)
                display.shot("add_contact_user_sheet")
            finally:
                owner.terminate()
            program.key("Escape")
            time.sleep(1.0)
            program.click(*CONTACTS_FAB)
            if pt.check(program.wait_for(MENU_LINE, timeout=10, count=2), "the menu opens again"):
                time.sleep(0.5)
                mark = pt.call_mark(control)
                program.click(*tiles[0])
                time.sleep(1.5)
                display.shot("add_contact_invite_name")
                program.type("Erin")
                program.key("Return")
                pt.check(pt.wait_for_own_calls(control, "GetLinkToRoomWithInvite", "<name>Erin</name>", 15, mark),
                         "the invitation of a new room is fetched for the name")
                time.sleep(1.5)
                display.shot("add_contact_invite_sheet")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
