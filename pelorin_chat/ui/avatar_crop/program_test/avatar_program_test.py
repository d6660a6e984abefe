#!/usr/bin/env python3
"""The group picture in the real program under Xvfb against the devserver:
fx-alice owns a new group (made through the messenger service before the
program starts), signs in through the web page, opens the group, its title
opens the group details, the change-image chip opens the picture menu,
"Select image" the file chooser, a typed path and Enter the crop screen, and
its Done button crops, uploads and sets the group's picture (SetChatAvatar);
then "Take photo" opens the camera screen (no camera here: it says so) and its
cross closes it.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# Window coordinates in a fresh profile's wide home: the open chat's title,
# then the group details sheet's change-image chip and the crop screen's
# button (full window). The chip's picture menu opens under the chip (46
# square), from its left edge: its rows, 44 high, start 4 pixels below its top,
# 2 below the chip; points on its "Select image" and "Take photo" rows.
CHAT_TITLE, CHIP, DONE = (520, 28), (806, 367), (640, 684)
SELECT_IMAGE = (CHIP[0] + 40, CHIP[1] + 23 + 2 + 4 + 22)
TAKE_PHOTO = (SELECT_IMAGE[0], SELECT_IMAGE[1] + 44)
PICTURE_MENU = [(CHIP[0] - 23, CHIP[1] + 25, 150, 2 * 44 + 8)]


def open_picture_menu(program, display):
    """Clicks the change-image chip; true once its picture menu has shown under it and stopped moving."""
    origin = pt.window_origin(display)
    before = pt.Frame(display, origin)
    program.click(*CHIP)
    return pt.frame_after_change(display, origin, before, timeout=10, rects=PICTURE_MENU) is not None


def dialog_shown(program, display, timeout=15):
    """True once the program shows a window besides its main one (the file chooser); the
    program runs under scripts/session_env.sh, so its windows are found by their class."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        main = program.window()
        if [w for w in display.xdotool("search", "--onlyvisible", "--class", "pelorin").split() if w != main]:
            return True
        time.sleep(0.2)
    return False


def make_group(port, name):
    result = subprocess.run(["node", os.path.join(pt.ROOT, "devserver", "tools", "send_as.js"), "--port", port,
                             "--ca", os.environ["PELORIN_CA_FILE"], "--login", "fx-alice", "--chat", name,
                             "--new-group", "bob,carol", "a new group for its picture"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stderr)
    return result.returncode == 0


def picture_file():
    path = os.path.join(pt.temporary_folder("avatar-source-"), "harbour.png")
    subprocess.run(["convert", "-size", "900x600", "gradient:#2a6fdb-#f2b134", path], check=True)
    return path


def main():
    source = picture_file()
    with pt.fresh_program("avatar-profile-") as (program, display, port, control):
        check = pt.check
        name = f"Picture group {os.getpid()}"
        if not check(make_group(port, name), "fx-alice owns a new group"):
            return pt.summary()
        if not pt.sign_in_to_home(program, display):
            return pt.summary()
        time.sleep(2.5)
        display.shot("avatar_home")
        # Other tests on the devserver move chats up: the group's row is found through it.
        slot, group = pt.chat_row(control, name)
        if not check(group is not None and pt.open_chat_row(program, control, slot, group["id"]),
                     "the new group opens from its row"):
            return pt.summary()
        time.sleep(2.5)
        display.shot("avatar_chat")
        program.click(*CHAT_TITLE)
        time.sleep(2.0)
        display.shot("avatar_group_details")
        check(open_picture_menu(program, display), "the change-image chip opens the picture menu under it")
        display.shot("avatar_menu")
        program.click(*SELECT_IMAGE)
        check(dialog_shown(program, display), "Select image opens the file chooser")
        display.shot("avatar_file_chooser")
        program.type_into_dialog(source)
        program.key("Return")
        time.sleep(3.0)
        display.shot("avatar_crop_screen")
        mark = pt.call_mark(control)
        program.click(*DONE)
        sent = pt.wait_for_own_calls(control, "SetChatAvatar", f"<chatId>{group['id']}</chatId>", 20, mark)
        check(len(sent) == 1, f"Done crops the picture, uploads it and sets the group's picture (SetChatAvatar, {len(sent)})")
        time.sleep(2.0)
        display.shot("avatar_group_picture_set")
        # Take photo opens the camera screen; this machine has no camera, so it says it could not open one.
        check(open_picture_menu(program, display), "the picture menu opens again")
        program.click(*TAKE_PHOTO)
        time.sleep(3.0)
        display.shot("avatar_camera_screen")
        program.click(28, 28)  # its close button
        time.sleep(1.5)
        display.shot("avatar_camera_closed")
        check(program.proc.poll() is None, "the camera screen opens from the menu and closes again")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
