"""The call screens in the real program under Xvfb against the devserver,
signed in through the web page as fx-alice: the group chat's call opens the
picker sheet; the chat app bar's video call (chat with Dana) opens the outgoing
call page and the user sheet's audio call (contact Bob) the outgoing call card,
each of which creates the room on the server (CreateRoomAndInviteOne); the
invitation is withdrawn (CancelInvite) by the card's Cancel, and by the page
when the join it handed the room to gives up (this world has no gateway). Screenshots go to
$PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# Window coordinates: the chat app bar's call button and the menu's video call
# entry, the outgoing page's Cancel, the rail's contacts entry, the first
# contact's row, the user sheet's audio call button and the call card's Cancel.
CHAT_CALL = (1212, 27)
MENU_VIDEO_CALL = (1178, 120)
CANCEL = (640, 684)
RAIL_CONTACTS = (32, pt.rail_entry_top("contacts") + 24)
FIRST_ROW = (200, 124)
SHEET_AUDIO_CALL = (490, 668)
CARD_CANCEL = (1092, 370)


def main():
    with pt.fresh_program("call-screens-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(1.5)
        slot, group = pt.chat_row(control, "Lighthouse crew")
        if pt.check(group is not None and pt.open_chat_row(program, control, slot, group["id"]), "the group chat opens"):
            time.sleep(1.5)
            program.click(*CHAT_CALL)
            time.sleep(1.5)
            program.click(*MENU_VIDEO_CALL)
            time.sleep(2.0)
            display.shot("call_group_picker")
            program.key("Escape")
            time.sleep(1.0)
        slot, dana = pt.chat_row(control, "Dana Dunn")
        if not pt.check(dana is not None and pt.open_chat_row(program, control, slot, dana["id"]),
                        "the chat with Dana opens"):
            return pt.summary()
        time.sleep(1.5)
        mark = pt.call_mark(control)
        program.click(*CHAT_CALL)
        time.sleep(1.5)
        program.click(*MENU_VIDEO_CALL)
        pt.check(pt.wait_for_own_calls(control, "CreateRoomAndInviteOne", "", 15, mark),
                 "the chat's video call opens the outgoing page, which creates the room")
        time.sleep(1.5)
        display.shot("call_outgoing_from_chat")
        mark = pt.call_mark(control)
        program.click(*CANCEL)
        # This world has no gateway: the join the page handed the room to gives up after
        # its 30 s (under its loading overlay), and the page withdraws the invitation then
        # if its Cancel did not already.
        time.sleep(36)
        display.shot("call_join_given_up")
        program.key("Escape")  # the join's error sheet ("Room join timed out")
        pt.check(pt.wait_for_own_calls(control, "CancelInvite", "", 15, mark),
                 "the outgoing page withdraws the invitation of the room that was not joined")
        time.sleep(1.5)
        program.click(*RAIL_CONTACTS)
        time.sleep(1.5)
        mark = pt.call_mark(control)
        program.click(*FIRST_ROW)
        if not pt.check(pt.wait_for_own_calls(control, "GetLastActivityDate", "", 15, mark), "Bob's user sheet opens"):
            return pt.summary()
        time.sleep(1.0)
        mark = pt.call_mark(control)
        program.click(*SHEET_AUDIO_CALL)
        created = pt.wait_for_own_calls(control, "CreateRoomAndInviteOne", "", 15, mark)
        pt.check(created and "<media>audio</media>" in created[0]["body"],
                 "the user sheet's audio call opens the outgoing card, which creates an audio room")
        time.sleep(1.5)
        display.shot("call_outgoing_from_user_sheet")
        mark = pt.call_mark(control)
        program.click(*CARD_CANCEL)
        pt.check(pt.wait_for_own_calls(control, "CancelInvite", "", 10, mark), "the card's Cancel withdraws the invitation")
        time.sleep(1.0)
        display.shot("call_card_cancelled")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
