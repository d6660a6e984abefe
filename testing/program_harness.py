"""What the scripts that run the real program share (the program tests and
the benchmarks): a virtual display of their own, a devserver of their own, the
program's environment and the program started in a profile of its own through
scripts/session_env.sh, and its stop; temporary folders (profiles, files to send)
that go when the script ends."""
import atexit
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SESSION_ENV = os.path.join(ROOT, "scripts", "session_env.sh")


def start_display(screen="1280x800x24"):
    """Starts Xvfb on a free display number that Xvfb itself takes (scripts run
    side by side cannot pick the same one); gives (process, ":N") once it serves."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", screen],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        xvfb.wait()
        sys.exit(f"Xvfb did not start (exit {xvfb.returncode})")
    return xvfb, f":{number}"


_devserver_port = None


def devserver_port():
    """The port of this script's own devserver, started on the first call with the
    test CA ($PELORIN_CA_FILE's folder) and stopped when the script ends. Each script
    has its own world, call record and scripted replies, so that scripts that drive
    the program run side by side."""
    global _devserver_port
    if _devserver_port is None:
        state = temporary_folder("devserver-")
        fixture = os.path.join(ROOT, "devserver", "tools", "fixture.js")
        subprocess.run(["node", fixture, "start", "--state-dir", state,
                        "--tls-dir", os.path.dirname(os.environ["PELORIN_CA_FILE"])],
                       check=True, stdout=subprocess.DEVNULL)
        # Registered after the folder's removal, so it runs before it.
        atexit.register(subprocess.run, ["node", fixture, "stop", "--state-dir", state])
        with open(os.path.join(state, "port")) as f:
            _devserver_port = f.read().strip()
    return _devserver_port


def temporary_folder(prefix):
    """A new folder under the system's temporary folder whose name starts with
    prefix; it goes, with all it holds, when the script ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


def program_env(port, profile, **extra):
    """The environment of a program run in the profile folder against the
    devserver on port, with the extra variables; without the caller's session
    bus (scripts/session_env.sh starts the run's own)."""
    env = dict(os.environ, PELORIN_PROFILE_DIR=profile, PELORIN_API_HOST=f"localhost:{port}", **extra)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


# The window the tests' click positions were measured in: the host's old
# fixed place and size. A profile without saved bounds gets them, so the
# program opens there rather than centred at its default size.
TEST_WINDOW_BOUNDS = {"window_x": 10, "window_y": 10, "window_width": 1280, "window_height": 720}


def seed_window_bounds(profile):
    """Saves TEST_WINDOW_BOUNDS in the profile's preferences unless it has bounds."""
    folder = os.path.join(profile, "data", "Pelorin Chat")
    path = os.path.join(folder, "preferences.json")
    values = {}
    if os.path.exists(path):
        with open(path) as f:
            values = json.load(f)
    if "window_x" in values:
        return
    os.makedirs(folder, exist_ok=True)
    values.update(TEST_WINDOW_BOUNDS)
    with open(path, "w") as f:
        json.dump(values, f)


def start_program(command, env, window_bounds=True):
    """Runs the command (the program and its arguments) in the profile that
    env's PELORIN_PROFILE_DIR names; its output lines on stdout. With
    window_bounds the profile opens the window at TEST_WINDOW_BOUNDS."""
    env = dict(env)
    if window_bounds and env.get("PELORIN_PROFILE_DIR"):
        seed_window_bounds(env["PELORIN_PROFILE_DIR"])
    env.pop("QT_QPA_PLATFORM", None)
    return subprocess.Popen([SESSION_ENV, *command], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, bufsize=1)


def stop_program(proc):
    """Stops the program (session_env.sh passes the stop on) and waits for it."""
    proc.terminate()
    try:
        proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        subprocess.run(["pkill", "-KILL", "-P", str(proc.pid)])
        proc.kill()
        proc.wait()
