#!/usr/bin/env python3
"""The real program under Xvfb against the devserver, driven as a person
would (mouse clicks and typing through xdotool): the splash, sign-in for a
fresh profile, the web sign-in reaching home; a PIN set through the
settings (Ctrl+comma, the security section, the set-up flow), then a restart
shows the lock and the right PIN opens home; the threshold of wrong PINs signs out
and wipes. Messages that fx-bob sends through the devserver change alice's
rows at home without a refresh; the rows draw the seeded avatars that the
devserver's file store serves; a click on the seeded chat with Dana opens its
chat screen, whose list the wheel scrolls towards older pages. Screenshots go to $PELORIN_SCREENSHOT_DIR.

Environment: PELORIN_CA_FILE, PELORIN_SETTINGS_FILE (the test CA, for the
script's own devserver), PELORIN_BUILD_DIR (the build tree)."""
import contextlib
import json
import os
import queue
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing"))
from program_harness import ROOT, devserver_port, program_env, start_display, start_program, stop_program, temporary_folder  # noqa: E402

BUILD = os.environ.get("PELORIN_BUILD_DIR", os.path.join(ROOT, "build", "linux"))
SHOTS = os.environ.get("PELORIN_SCREENSHOT_DIR") or tempfile.mkdtemp(prefix="program-shots-")
passed = failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok: {what}")
    else:
        failed += 1
        print(f"FAILED: {what}")
    return condition


class Display:
    def __init__(self):
        self.proc, self.name = start_display()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True).stdout.strip()

    def shot(self, name):
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                       env=dict(os.environ, DISPLAY=self.name))


class Program:
    """One run of the program in the profile; its output lines arrive in a queue."""

    def __init__(self, display, env):
        self.display = display
        self.env = env
        self.lines = queue.Queue()
        self.seen = []
        self.proc = start_program([os.path.join(BUILD, "bin", "pelorin_chat")], dict(env, DISPLAY=display.name))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def wait_for(self, text, timeout=30, count=1):
        """True once count lines with the text have come (this run's lines so far included)."""
        deadline = time.monotonic() + timeout
        found = sum(text in line for line in self.seen)
        while found < count and time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            self.seen.append(line)
            found += text in line
        return found >= count

    def gate(self, label, timeout=30):
        return self.wait_for(f"#75641 gate | home={label} ", timeout)

    def window(self):
        ids = self.display.xdotool("search", "--name", "Pelorin Chat").split()
        return ids[0] if ids else None

    def click(self, x, y):
        """Clicks at a point of the program's window."""
        window = self.window()
        self.display.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def type(self, text):
        window = self.window()
        self.display.xdotool("windowfocus", "--sync", window)
        self.display.xdotool("type", "--delay", "60", text)

    def type_into_dialog(self, text):
        """Types into the program's topmost window other than the main one (a
        dialog it opened): with no window manager here, nothing gives a new
        window the keyboard."""
        main = self.window()
        shown = [w for w in self.display.xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid), "").split()
                 if w != main]
        self.display.xdotool("windowfocus", "--sync", shown[-1] if shown else main)
        self.display.xdotool("type", "--delay", "60", text)

    def key(self, name):
        self.display.xdotool("key", name)

    def stop(self):
        stop_program(self.proc)


# ---- home follows messages from another account ----

# The wide layout of a fresh profile, in window coordinates: the rail and its
# divider, the list pane's default width, the app bar and the filter chips
# above the first row, the row pitch (row and divider).
RAIL, LIST_WIDTH, ROWS_TOP, ROW_PITCH = 65, 320, 96, 73
# Parts of a row, from its top-left: who it is (the top of the avatar, above
# the online dot, and the start of the title), the start of the preview, the
# unread badge at the end of the second line.
ROW_IDENTITY = [(12, 12, 48, 28), (72, 8, 110, 22)]
ROW_PREVIEW = [(72, 34, 180, 22)]
ROW_BADGE = [(LIST_WIDTH - 12 - 44, 30, 44, 24)]
# The rail's entries, 48 high and 8 apart from its top at 8: the demo accounts
# carry the role "wallet", which puts the wallet tab before the default ones.
RAIL_TABS = ["wallet", "chats", "contacts", "settings"]


def rail_entry_top(tab):
    return 8 + 56 * RAIL_TABS.index(tab)


RAIL_BADGE = [(8, rail_entry_top("chats"), 56, 30)]


class Frame:
    """The screen's pixels (8-bit RGB) at one moment, for comparing parts."""

    def __init__(self, display, origin):
        raw = os.path.join(tempfile.gettempdir(), f"frame-{os.getpid()}.rgb")
        subprocess.run(["import", "-window", "root", "-depth", "8", f"rgb:{raw}"],
                       env=dict(os.environ, DISPLAY=display.name), check=True)
        with open(raw, "rb") as f:
            self.pixels = f.read()
        os.remove(raw)
        self.width = int(display.xdotool("getdisplaygeometry").split()[0])
        self.origin = origin

    def part(self, rects, left, top):
        """The pixels of the rectangles (x, y, w, h) placed at left, top of the window."""
        out = bytearray()
        for x, y, w, h in rects:
            for row in range(self.origin[1] + top + y, self.origin[1] + top + y + h):
                start = (row * self.width + self.origin[0] + left + x) * 3
                out += self.pixels[start:start + w * 3]
        return bytes(out)

    def row(self, rects, slot):
        return self.part(rects, RAIL, ROWS_TOP + slot * ROW_PITCH)


def nearly_equal(a, b, share=0.01):
    """Whether two parts of the same rectangles differ in at most that share of their pixels: a text
    drawn again at a fraction of a pixel's offset differs at its glyphs' edges, a sheet or a new
    bubble in most of the part."""
    if len(a) != len(b):
        return False
    differing = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    return differing <= share * len(a) / 3


def window_geometry(display):
    """The program's visible main window on the screen: (left, top, width, height), its width
    cut at the screen's edge; None when it is not found."""
    for window in display.xdotool("search", "--onlyvisible", "--name", "Pelorin Chat").split():
        geometry = dict(line.split("=") for line in display.xdotool("getwindowgeometry", "--shell", window).split())
        if int(geometry["WIDTH"]) > 600:
            left, top = int(geometry["X"]), int(geometry["Y"])
            screen_width = int(display.xdotool("getdisplaygeometry").split()[0])
            return left, top, min(int(geometry["WIDTH"]), screen_width - left), int(geometry["HEIGHT"])
    return None


def window_origin(display, timeout=10):
    """The top-left corner of the program's visible window on the screen, waited for up to
    timeout seconds (once, in a loaded sanitizer run, it was not found right after the sign-in;
    a line says so when the wait was needed); None when it never shows."""
    deadline = time.monotonic() + timeout
    geometry = window_geometry(display)
    waited = False
    while geometry is None and time.monotonic() < deadline:
        waited = True
        time.sleep(0.1)
        geometry = window_geometry(display)
    if waited:
        print(f"note: the program's window was not visible at once ({'found' if geometry else 'never found'})")
    return geometry[:2] if geometry else None


def send_as(port, login, chat, *texts, flags=()):
    """The demo account sends the texts into its chat of that name, through the devserver's
    messenger service (no texts: it only looks the chat up); gives the chat's id, or None
    when the sign-in, the look-up or a send failed. Flags go to send_as.js first
    ("--typing", "--photo", FILE)."""
    result = subprocess.run(["node", os.path.join(ROOT, "devserver", "tools", "send_as.js"), "--port", port,
                             "--ca", os.environ["PELORIN_CA_FILE"], "--login", login, "--chat", chat, *flags, *texts],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return next((line.split(" ", 1)[1] for line in result.stdout.splitlines() if line.startswith("chat ")), "")


def send_as_bob(port, chat, text):
    return send_as(port, "fx-bob", chat, text)


LIST_ROWS = [(RAIL, ROWS_TOP, LIST_WIDTH, 6 * ROW_PITCH)]  # the list pane's first six rows


def settled_frame(display, origin, rects, timeout=8, still=0.4):
    """A frame whose parts in rects (window coordinates) have stayed the same for still seconds
    (animations and late repaints done), or the last one grabbed when the timeout passes first."""
    frame = Frame(display, origin)
    since = time.monotonic()
    deadline = since + timeout
    while time.monotonic() < deadline:
        time.sleep(0.4)
        later = Frame(display, origin)
        if later.part(rects, 0, 0) != frame.part(rects, 0, 0):
            since = time.monotonic()
        elif time.monotonic() - since >= still:
            return later
        frame = later
    return frame


def settled_home(display, origin):
    """The home's first frame once its list has been still for two seconds: the rows and the
    avatar pictures that arrive after them are in."""
    return settled_frame(display, origin, LIST_ROWS, timeout=15, still=2.0)


def frame_after_change(display, origin, before, timeout=20, rects=LIST_ROWS):
    """The first frame whose parts in rects (the list pane's rows unless given) differ from
    before, once they have stopped moving (the row's move and its badge's animation, a
    popup's opening, are over); None when nothing changes."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.3)
        if Frame(display, origin).part(rects, 0, 0) != before.part(rects, 0, 0):
            return settled_frame(display, origin, rects)
    return None


def chat_rows(control, user="alice"):
    """The user's chats in the devserver's world ({id, title, type, lastMessageAt}) in the order
    of the home list's rows: newest last message first, a chat without one last, chats of the
    same instant in the order the chat list gives them. Other tests on the devserver move chats
    up, so a test finds its rows here rather than by a fixed place."""
    chats = control(f"/__control/chat-list?user={user}")
    return sorted(chats, key=lambda chat: chat["lastMessageAt"] or 0, reverse=True)


def chat_row(control, title, user="alice"):
    """(slot, chat) of the first chat of that title in the user's home list, or (None, None)."""
    return next(((slot, chat) for slot, chat in enumerate(chat_rows(control, user)) if chat["title"] == title),
                (None, None))


def row_point(slot):
    """A point on the title line of the home list's row in that slot, in window coordinates."""
    return 200, ROWS_TOP + 36 + slot * ROW_PITCH


def check_home_follows_messages(display, port):
    """Signed in as fx-alice at home: messages fx-bob sends reach the rows
    without a refresh. One into the group first (so that it is the newest),
    then one into the direct chat, which must move from below the group to
    the top with a new preview and a new badge, the rows above it one slot
    down and the rows below it in place."""
    origin = window_origin(display)
    if not check(origin is not None, "the program's window is found"):
        return
    display.xdotool("mousemove", str(origin[0] + 900), str(origin[1] + 600))  # no row under the pointer
    time.sleep(0.5)
    start = Frame(display, origin)
    # ctest runs a failed test again against the same devserver: texts of this run's own, so
    # that a rerun's previews differ from the ones the first run left.
    run = time.strftime("%H:%M:%S")
    check(send_as_bob(port, "Weekend trip", f"The tent is packed ({run})"), "fx-bob writes into the group")
    group_first = frame_after_change(display, origin, start)
    if not check(group_first is not None, "the list changes after the group message, without a refresh"):
        return
    display.shot("program_home_group_message")
    check(send_as_bob(port, "Alice Archer", f"See you at the lake ({run})"), "fx-bob writes into the direct chat")
    after = frame_after_change(display, origin, group_first)
    if not check(after is not None, "the list changes after the direct message, without a refresh"):
        return
    display.shot("program_home_direct_message")
    slots = range(6)
    top = after.row(ROW_IDENTITY, 0)
    moved_from = next((k for k in slots if k > 0 and group_first.row(ROW_IDENTITY, k) == top), None)
    if not check(moved_from is not None, "the direct chat moves up from below the group to the top"):
        return
    check(all(after.row(ROW_IDENTITY, j + 1) == group_first.row(ROW_IDENTITY, j) for j in range(moved_from)),
          "the rows above it move one place down")
    check(all(after.row(ROW_IDENTITY, j) == group_first.row(ROW_IDENTITY, j) for j in slots if j > moved_from),
          "the rows below it stay in place")
    check(after.row(ROW_PREVIEW, 0) != group_first.row(ROW_PREVIEW, moved_from), "its preview shows the new message")
    check(after.row(ROW_BADGE, 0) != group_first.row(ROW_BADGE, moved_from), "its unread badge changes")
    check(after.part(RAIL_BADGE, 0, 0) != group_first.part(RAIL_BADGE, 0, 0), "the chats badge of the rail changes")


# ---- the chat screen from home ----

# The initials avatars' palette, and the part of a row's avatar circle that the online dot
# leaves free (row coordinates).
PALETTE = [bytes.fromhex(c) for c in ("5C6BC0", "26A69A", "EC407A", "8D6E63", "42A5F5", "7E57C2", "66BB6A")]
AVATAR_MIDDLE = [(22, 20, 26, 26)]


def draws_initials(pixels):
    """True when every pixel is one palette colour or a blend of it with the initials' white:
    an initials avatar. A picture has colours off those blends (the demo pictures are
    gradients, some between two palette colours)."""
    colours = {pixels[i:i + 3] for i in range(0, len(pixels), 3)}

    def on_blend(pixel, base):
        # pixel = base + t (white - base), one t for every channel
        rises = [(p - b, 255 - b) for p, b in zip(pixel, base)]
        rise, room = max(rises, key=lambda pair: pair[1])
        t = rise / room
        return -0.02 <= t <= 1.02 and all(abs(t * room - rise) <= 8 for rise, room in rises)

    return any(all(on_blend(colour, base) for colour in colours) for base in PALETTE)


def devserver_serves(port, path):
    """True when the devserver answers a GET of the path with 200."""
    context = ssl.create_default_context(cafile=os.environ["PELORIN_CA_FILE"])
    try:
        with urllib.request.urlopen(f"https://localhost:{port}{path}", context=context, timeout=10) as reply:
            return reply.status == 200
    except urllib.error.HTTPError:
        return False


def check_home_avatars(display, port, control, mark):
    """The avatars of chats with a picture (the devserver's chat list says which) are pictures
    of its file store: it is asked for the seeded ones after the mark, and of the rows in view
    those of chats with a picture draw one, the others initials. Other tests on the devserver
    add chats and move chats up, so the rows are found through it."""
    deadline = time.monotonic() + 20
    asked = set()
    while time.monotonic() < deadline and not {"dana.png", "lighthouse-crew.png"} <= asked:
        asked = {c["path"].rsplit("/", 1)[-1] for c in control("/__control/calls")
                 if c["seq"] > mark and c.get("operation") == "PublicPicture"}
        time.sleep(0.3)
    check({"dana.png", "lighthouse-crew.png"} <= asked, "home asks the file store for the seeded avatars")
    check(devserver_serves(port, "/files/avatars/dana.png"),
          "the devserver serves the seeded avatars (scripts/make_demo_files.sh build/demo-files makes them)")
    geometry = window_geometry(display)
    in_view = chat_rows(control)[:(geometry[3] - ROWS_TOP) // ROW_PITCH] if geometry else []
    pictured = {slot for slot, chat in enumerate(in_view) if chat["picture"]}
    if not check(pictured, f"a chat with a picture is in view ({len(pictured)} of {len(in_view)} rows)"):
        return
    frame = settled_home(display, geometry[:2])
    initials = {slot for slot in range(len(in_view)) if draws_initials(frame.row(AVATAR_MIDDLE, slot))}
    check(not pictured & initials,
          f"the chat rows draw their avatar pictures ({len(pictured - initials)} of {len(pictured)})")
    plain = set(range(len(in_view))) - pictured
    check(plain <= initials, f"the other rows draw initials ({len(plain & initials)} of {len(plain)})")
    display.shot("program_home_avatars")


def check_chat_screen_opens(program, display, control):
    """A click on the chat with Dana opens its screen: it asks for the chat's
    pinned messages and unread reactions, which only the chat screen loads."""
    slot, dana = chat_row(control, "Dana Dunn")
    if not check(dana is not None, "alice has a chat with Dana"):
        return
    mark = call_mark(control)
    check(open_chat_row(program, control, slot, dana["id"]),
          "a click on the chat with Dana opens its chat screen (its pinned messages are loaded)")
    check(wait_for_own_calls(control, "GetChatUnreadReactions", f"<chatId>{dana['id']}</chatId>", 15, mark),
          "the chat screen loads the chat's unread reactions")
    time.sleep(1.0)
    display.shot("program_chat")
    check_chat_scrolls(display, control, dana["id"])


# The chat screen's message list, in window coordinates (under the pinned bar, above the composer).
CHAT_LIST = [(420, 190, 820, 460)]


def check_chat_scrolls(display, control, chat_id):
    """The wheel over the open 3,000-message chat scrolls it towards older messages: the list
    shows other rows and, past the cached ones, asks the devserver for an older page."""
    geometry = window_geometry(display)
    before = Frame(display, geometry[:2]).part(CHAT_LIST, 0, 0)
    mark = call_mark(control)
    display.xdotool("mousemove", str(geometry[0] + 800), str(geometry[1] + 400))
    display.xdotool("click", "--repeat", "200", "--delay", "15", "4")
    check(wait_for_own_calls(control, "GetChatMessagesBeforeDate", f"<chatId>{chat_id}</chatId>", 15, mark),
          "wheeling up the chat with Dana asks for an older page")
    time.sleep(1.0)
    check(Frame(display, geometry[:2]).part(CHAT_LIST, 0, 0) != before, "the wheel moves the chat's list")
    display.shot("program_chat_scrolled")


# The settings in the wide home, in window coordinates: the security
# section's first row in the chat pane, and the set-up flow's "Done".
# The root list's rows stand 49 px apart from y 98: the profile, Interface,
# Chats, Permissions, Notification sounds, Security, Data, then About.
SETTINGS_ROOT_ROWS = ["profile", "interface", "chat", "permissions", "notifSounds", "security", "data", "about"]


def settings_root_row(name):
    return (220, 98 + 49 * SETTINGS_ROOT_ROWS.index(name))


SECURITY_ROW = settings_root_row("security")
SECURITY_FIRST_ROW = (700, 88)
# The data section's rows: Call history, Media data, then Sync messages.
DATA_SYNC_ROW = (700, 98 + 49 * 2)
# The about section's rows: Version, Build, Date, the beta switch, then "Check for update".
ABOUT_CHECK_ROW = (700, 98 + 49 * 4)
SETUP_DONE = (640, 648)


def window_pixels(display):
    """The pixels of the program's whole window now; None when it is not found."""
    geometry = window_geometry(display)
    if geometry is None:
        return None
    return Frame(display, geometry[:2]).part([(0, 0, *geometry[2:])], 0, 0)


def settled_window(display, wanted=lambda pixels: True, timeout=20, still=0.5):
    """The window's pixels once they have stayed the same for still seconds (animations,
    spinners and shakes are over) and are as wanted; None when the timeout passes first."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        pixels = window_pixels(display)
        if pixels != last:
            last, since = pixels, time.monotonic()
        elif pixels is not None and time.monotonic() - since >= still and wanted(pixels):
            return pixels
        time.sleep(0.2)
    return None


def preferences_file(profile):
    """The profile's preferences file (JSON)."""
    return os.path.join(profile, "data", "Pelorin Chat", "preferences.json")


def seed_profile(env, *arguments):
    """Runs profile_seed with the arguments in the profile of env (the program stopped); true when it succeeded."""
    return subprocess.run([os.path.join(ROOT, "scripts", "session_env.sh"), os.path.join(BUILD, "bin", "profile_seed"),
                           *arguments], env=env).returncode == 0


def second_start(env, display, *arguments):
    """A second start of the program with the arguments, in the running first start's profile and
    single-instance folder; its completed process (output captured)."""
    runtime = os.path.join(env["PELORIN_PROFILE_DIR"], "runtime")
    return subprocess.run([os.path.join(BUILD, "bin", "pelorin_chat"), *arguments], capture_output=True, text=True,
                          env=dict(env, XDG_RUNTIME_DIR=runtime, DISPLAY=display.name), timeout=60)


def pin_failed_count(profile):
    """The count of wrong PINs in the profile's preferences; None while the file cannot be read."""
    try:
        with open(preferences_file(profile)) as f:
            return json.load(f).get("pin_failed_count", 0)
    except (OSError, ValueError):
        return None


def recorded(path):
    """The JSON lines a test service wrote to its record file (none before it exists)."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def wait_until(condition, timeout):
    """True once the condition holds, checked every 0.2 s; false when the timeout passes first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def set_pin_through_settings(program, display, control, pin):
    """Ctrl+comma opens the settings tab (the interface section in the
    pane), the root's rows show their sections (the data section's sync row
    starts the sync), the root's Security row shows the security section; "Set up PIN
    code", the PIN twice, then "Done" of the lock settings ends the flow back
    in the section. Each step waits for the window to change and settle."""
    home = window_pixels(display)  # an open chat's caret blinks: never still
    program.key("ctrl+comma")
    settings = settled_window(display, lambda pixels: pixels != home)
    program.click(*settings_root_row("profile"))
    profile = settled_window(display, lambda pixels: pixels != settings)
    check(profile is not None, "the profile row shows the profile in the pane")
    display.shot("program_settings_profile")
    program.click(*settings_root_row("chat"))
    chats = settled_window(display, lambda pixels: pixels != profile)
    check(chats is not None, "the Chats row shows the chat section")
    display.shot("program_settings_chat")
    for section in ("notifSounds", "data"):
        program.click(*settings_root_row(section))
        shown = settled_window(display, lambda pixels: pixels != chats)
        check(shown is not None, "the %s row shows its section" % section)
        display.shot("program_settings_" + section)
        chats = shown
    # The data section's sync row starts the sync of every chat (it loads the chat list
    # first) and shows its report sheet; Escape closes the sheet.
    mark = call_mark(control)
    program.click(*DATA_SYNC_ROW)
    report = settled_window(display, lambda pixels: pixels != chats)
    check(report is not None, "the sync row opens the sync report")
    check(wait_for_own_calls(control, "GetChatList", "", 15, after=mark), "the sync row starts the sync")
    display.shot("program_settings_data_sync")
    program.key("Escape")
    chats = settled_window(display, lambda pixels: pixels != report)
    check(chats is not None, "Escape closes the sync report")
    program.click(*settings_root_row("about"))
    about = settled_window(display, lambda pixels: pixels != chats)
    check(about is not None, "the About row shows the about section")
    display.shot("program_settings_about")
    # "Check for update" asks the devserver's download site, which has this build.
    program.click(*ABOUT_CHECK_ROW)
    checked = settled_window(display, lambda pixels: pixels != about)
    check(checked is not None, "the check shows its result")
    display.shot("program_settings_update_checked")
    program.key("Escape")
    chats = settled_window(display, lambda pixels: pixels != checked)
    program.click(*SECURITY_ROW)
    security = settled_window(display, lambda pixels: pixels != chats)
    display.shot("program_settings_security")
    program.click(*SECURITY_FIRST_ROW)
    create = settled_window(display, lambda pixels: pixels != security)
    display.shot("program_settings_pin_create")
    program.type(pin)
    repeat = settled_window(display, lambda pixels: pixels != create)
    check(repeat is not None, "the first PIN leads to the repeat step")
    program.type(pin)
    check(settled_window(display, lambda pixels: pixels != repeat) is not None,
          "the repeated PIN leads to the lock settings")
    display.shot("program_settings_lock_defaults")
    program.click(*SETUP_DONE)
    if not check(program.wait_for("[Settings] PIN set-up flow done", timeout=10),
                 "a PIN is set through the settings' security section"):
        print("".join(program.seen[-60:]))
    settled_window(display)
    display.shot("program_settings_pin_set")


PAD_EMPTIED = "[Lock] the pad is empty after a wrong PIN"


def check_wrong_pins_wipe(program, display, profile):
    """Wrong PINs up to the threshold (5) on the lock: each is counted in the profile's
    preferences and the program says when the pad has emptied afterwards (only then does it
    take digits again); the fourth brings the last-attempt warning, Return closes it; the
    fifth signs out."""
    lock = settled_window(display)
    if not check(lock is not None, "the lock is drawn and still"):
        return
    display.shot("program_pad_empty")
    for attempt in range(1, 5):
        program.type("0000")
        check(wait_until(lambda: pin_failed_count(profile) == attempt, 20), f"wrong PIN {attempt} is counted")
        if not check(program.wait_for(PAD_EMPTIED, timeout=20, count=attempt),
                     f"the pad empties after wrong PIN {attempt}"):
            display.shot(f"program_pad_after_wrong_pin_{attempt}")
    check(settled_window(display, lambda pixels: pixels != lock) is not None, "the last-attempt warning shows")
    display.shot("program_last_attempt_warning")
    program.key("Return")
    if not check(settled_window(display, lambda pixels: pixels == lock) is not None,
                 "Return closes the warning over the empty pad"):
        display.shot("program_after_warning_closed")
    program.type("0000")
    check(program.gate("login", timeout=30), "the fifth wrong PIN signs out to the sign-in screen")


def check_push_filter_report(program, display):
    """The window loses the focus and gets it back: the report sheet offers to
    send the log; Return sends its cleaned copy to the support chat."""
    time.sleep(1.0)
    root = display.xdotool("search", "--maxdepth", "0", "--name", "")
    display.xdotool("windowfocus", root.split()[0] if root else "0")
    time.sleep(0.5)
    display.xdotool("windowfocus", "--sync", program.window())
    time.sleep(1.5)
    display.shot("program_push_filter_report")
    # A slow build (the sanitizer tree) can show the sheet after the first
    # Return: it is pressed again until the report is sent.
    sent = False
    for _ in range(4):
        program.key("Return")
        if program.wait_for("#75957 report | log sent to chat", timeout=5):
            sent = True
            break
    if not check(sent, "the push-filter report sends the cleaned log to the support chat"):
        print("".join(line for line in program.seen if "#75957" in line
                      or "resumed" in line or "inactive" in line))


def passkey_without_security_key(program, display):
    """"Log in", then the Passkey way: no security key is plugged in, so the
    platform's client has nowhere to make or use a passkey and the sheet says so;
    Escape closes it and the login screen is idle again."""
    program.click(640, 604)
    time.sleep(1.5)
    program.click(640, 480)
    check(program.wait_for("passkey login failed: PasskeyClientException(noProvider)", timeout=15),
          "the passkey way without a security key fails as no provider")
    time.sleep(1.0)
    display.shot("program_login_passkey_no_key")
    program.key("Escape")
    time.sleep(1.0)


def sign_in_through_web(program, display):
    """"Log in", then the Pelorin ID way: the devserver's page signs in fx-alice."""
    program.click(640, 604)
    time.sleep(1.5)
    display.shot("program_login_ways")
    program.click(528, 480)


def sign_in_to_home(program, display):
    """A fresh profile's sign-in screen, then the web sign-in as fx-alice up to home; true once home shows."""
    if not check(program.gate("login"), "a fresh profile shows the sign-in screen"):
        return False
    time.sleep(1.0)
    sign_in_through_web(program, display)
    return check(program.gate("home", timeout=45), "the web sign-in reaches home")


def devserver_control():
    """The port of the script's own devserver and a caller of its control routes (GET, or POST with a JSON body)."""
    port = devserver_port()
    context = ssl.create_default_context(cafile=os.environ["PELORIN_CA_FILE"])

    def control(path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"https://localhost:{port}{path}", data=data,
                                         headers={"Content-Type": "application/json"})
        return json.load(urllib.request.urlopen(request, context=context))

    return port, control


@contextlib.contextmanager
def fresh_program(profile_prefix, profile=None, **extra):
    """The start-up and end of a script driving the program against its own
    devserver: the screenshot folder, a fresh profile (unless given, a temporary
    folder that goes when the script ends), the display and the program, run with the extra
    environment variables. Gives (program, display, port, control); the
    program and the display stop at the end."""
    os.makedirs(SHOTS, exist_ok=True)
    port, control = devserver_control()
    env = program_env(port, profile or temporary_folder(profile_prefix), **extra)
    display = Display()
    program = Program(display, env)
    try:
        yield program, display, port, control
    finally:
        program.stop()
        display.proc.terminate()


def call_mark(control):
    """The sequence number of the newest call the devserver has recorded (0
    before any): the calls after it have higher ones. The record keeps only the newest calls,
    so a count or an index of them taken earlier does not say which calls came later."""
    calls = control("/__control/calls")
    return calls[-1]["seq"] if calls else 0


def own_calls(control, operation, text, after=0):
    """The recorded calls of the operation whose body holds the text, of those after the mark.
    A marker of the step or a mark taken before the action picks out the step's own among the
    script's earlier calls."""
    return [c for c in control("/__control/calls")
            if c["seq"] > after and c["operation"] == operation and text in c["body"]]


def wait_for_own_calls(control, operation, text, timeout, after=0):
    """own_calls once at least one has arrived, or when the timeout has passed."""
    deadline = time.monotonic() + timeout
    sent = []
    while time.monotonic() < deadline and not sent:
        sent = own_calls(control, operation, text, after)
        time.sleep(0.5)
    return sent


def drag_file_onto(display, path, to_x, to_y, while_over=None):
    """Drags the file from another program's window (file_drag_source, moved to
    the screen's bottom-right corner) onto the screen point through the window
    system's drag and drop; while_over runs while it hovers there. Gives the
    source's last line ("drag ended accepted=yes" once the drop is taken); the
    source stays until the drop's data has been read."""
    source = subprocess.Popen([os.path.join(BUILD, "bin", "file_drag_source"), path],
                              env=dict(os.environ, DISPLAY=display.name), stdout=subprocess.PIPE, text=True)
    try:
        source_window = ""
        for _ in range(50):
            source_window = display.xdotool("search", "--onlyvisible", "--name", "file drag source")
            if source_window:
                break
            time.sleep(0.1)
        check(bool(source_window), "the drag source's window shows")
        screen_width, screen_height = (int(v) for v in display.xdotool("getdisplaygeometry").split())
        display.xdotool("windowmove", source_window.split()[0], str(screen_width - 140), str(screen_height - 140))
        time.sleep(0.5)
        from_x, from_y = screen_width - 80, screen_height - 80
        display.xdotool("mousemove", str(from_x), str(from_y))
        time.sleep(0.2)
        display.xdotool("mousedown", "1")
        for step in range(1, 21):
            display.xdotool("mousemove", str(from_x + (to_x - from_x) * step // 20),
                            str(from_y + (to_y - from_y) * step // 20))
            time.sleep(0.05)
        time.sleep(0.8)
        if while_over:
            while_over()
        display.xdotool("mouseup", "1")
        ended = source.stdout.readline().strip()
        # The drop's data is read from the source after its drag loop has ended: it stays until then.
        time.sleep(1.5)
        return ended
    finally:
        source.terminate()
        source.wait()


def open_chat_row(program, control, slot, chat_id, timeout=15):
    """Clicks the home list's row in the slot; true once the chat of that id asks for its
    pinned messages, which only its chat screen loads (its newest messages it asks for only
    when none are cached yet)."""
    mark = call_mark(control)
    program.click(*row_point(slot))
    return bool(wait_for_own_calls(control, "GetPinnedChatMessages", f"<chatId>{chat_id}</chatId>", timeout, mark))


def open_chat_titled(program, control, title):
    """Clicks the row of the chat with that title, found through the devserver (other tests
    move chats up); checked, true once its chat screen opened."""
    slot, chat = chat_row(control, title)
    return check(chat is not None and open_chat_row(program, control, slot, chat["id"]),
                 f"the chat \"{title}\" opens from its row")


def summary():
    """Prints the count of checks passed and failed; gives the exit status."""
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


def open_chat_with_bob(program, display):
    """A fresh profile signed in through the web page as fx-alice, the chat with Bob open. Other
    tests on the devserver move chats up, so his row is found through it."""
    sign_in_to_home(program, display)
    time.sleep(1.5)
    _, control = devserver_control()
    slot, bob = chat_row(control, "Bob Brewer")
    check(bob is not None and open_chat_row(program, control, slot, bob["id"]), "the chat with Bob opens from its row")
    time.sleep(2.5)


def main():
    os.makedirs(SHOTS, exist_ok=True)
    port, control = devserver_control()
    profile = temporary_folder("program-profile-")
    env = program_env(port, profile)
    display = Display()
    try:
        # A fresh profile: the splash, then the sign-in screen.
        mark = call_mark(control)
        program = Program(display, env)
        check(program.gate("splash(authBootstrapping)"), "the splash shows first")
        check(program.gate("login"), "a fresh profile shows the sign-in screen")
        time.sleep(1.0)
        display.shot("program_login")
        passkey_without_security_key(program, display)
        sign_in_through_web(program, display)
        check(program.gate("home", timeout=45), "the web sign-in reaches home")
        check(program.wait_for("maybeOfferAccountName | loggedIn=true assigned=true", timeout=10),
              "home asks after its first frame whether the account-name offer is due (not for a chosen name)")
        time.sleep(0.5)
        display.shot("program_home")
        check_home_avatars(display, port, control, mark)
        check_home_follows_messages(display, port)
        check_chat_screen_opens(program, display, control)
        set_pin_through_settings(program, display, control, "1357")
        program.stop()

        # The PIN set in the settings locks the app: a restart shows the lock; the right PIN opens home.
        # Two banners held back meanwhile: back at home, the push-filter report is offered.
        check(seed_profile(env, "--push-report", "2"), "two held-back banners are recorded")
        program = Program(display, env)
        check(program.gate("pinLock"), "with a PIN the restart shows the lock")
        settled_window(display)
        display.shot("program_lock")
        program.type("1357")
        check(program.gate("home", timeout=20), "the right PIN opens home")
        if os.environ.get("PELORIN_SANITIZER_TREE"):
            print("skipped in the sanitizer tree: the push-filter report step")
        else:
            check_push_filter_report(program, display)
        program.stop()

        # Wrong PINs up to the threshold (5): a warning before the last, then the wipe.
        program = Program(display, env)
        check(program.gate("pinLock"), "the lock shows again after a restart")
        check_wrong_pins_wipe(program, display, profile)
        program.stop()

        # The wipe holds across a restart: signed out, no lock.
        program = Program(display, env)
        check(program.gate("login"), "after the wipe a restart shows sign-in, not the lock")
        program.stop()
    finally:
        display.proc.terminate()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
