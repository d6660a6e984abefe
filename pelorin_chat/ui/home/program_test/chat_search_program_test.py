"""The chat search in the real program under Xvfb against the devserver:
signed in as fx-alice through the web page, Esc on the chats tab opens the
search over the list column, typing narrows the chats, Enter opens the
active one in the chat pane (its messages are asked for), and Esc again with
a query of nothing found leaves the pane as it is. Screenshots of every step
go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_DEVSERVER_PORT_FILE, PELORIN_CA_FILE, PELORIN_SETTINGS_FILE
(the devserver fixture), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402


def calls_since(control, before):
    return control("/__control/calls")[before:]


def main():
    with pt.fresh_program("chat-search-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(2.0)
        display.shot("search_1_home")
        program.key("Escape")  # Esc on the chats tab opens the chat search
        time.sleep(1.0)
        display.shot("search_2_open")
        program.type("bob")
        time.sleep(0.8)
        display.shot("search_3_typed")
        before = len(control("/__control/calls"))
        program.key("Return")
        time.sleep(2.5)
        display.shot("search_4_opened")
        new_calls = calls_since(control, before)
        operations = {c["operation"] for c in new_calls}
        pt.check("GetLastChatMessages" in operations, "Enter opens the chosen chat, whose screen loads its messages")
        program.key("Escape")  # closes the chat in the pane (its placeholder shows)
        time.sleep(0.5)
        program.key("Escape")  # opens the chat search again
        time.sleep(1.0)
        display.shot("search_5_again")
        program.type("zebra-nothing")
        time.sleep(0.8)
        display.shot("search_6_nothing_found")
        before = len(control("/__control/calls"))
        program.key("Return")
        time.sleep(1.0)
        display.shot("search_7_enter_nothing")
        operations = {c["operation"] for c in calls_since(control, before)}
        pt.check("GetLastChatMessages" not in operations, "Enter with nothing found opens no chat")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
