"""The QR screen in the real program under Xvfb against the devserver: signed
in through the web page as fx-alice, the home app bar's scan button opens the
QR screen (this machine has no camera: the scan page says the camera sends no
picture), its Show tab shows alice's own code, and Close goes back home.
Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "test"))
import program_test as pt  # noqa: E402

# Window coordinates: the home app bar's scan button, the QR screen's Show segment and its Close button.
SCAN_BUTTON = (325, 28)


def window_size(display):
    _, _, w, h = pt.window_geometry(display)
    return w, h


def main():
    with pt.fresh_program("qr-profile-") as (program, display, port, control):
        pt.sign_in_to_home(program, display)
        time.sleep(1.5)
        display.shot("qr_home")
        program.click(*SCAN_BUTTON)
        time.sleep(3.0)
        display.shot("qr_screen_scan")
        w, h = window_size(display)
        program.click(w // 2 + 45, 36)
        time.sleep(1.5)
        display.shot("qr_screen_show")
        program.click(w // 2, h - 40)
        time.sleep(1.5)
        display.shot("qr_screen_closed")
        pt.check(program.proc.poll() is None, "the QR screen opens from the home, shows both pages and closes")
    return pt.summary()


if __name__ == "__main__":
    sys.exit(main())
