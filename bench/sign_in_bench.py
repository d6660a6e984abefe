#!/usr/bin/env python3
"""Web sign-in of the real program against a local devserver, measured from
outside: under Xvfb, with a private session (scripts/session_env.sh), the
time from the sign-in callback caught by the embedded browser ("[WebAuth]
callback") to the root gate's signed-in home ("gate | home=home"): the token
exchange, the new session, GetAccountInfo and the commit. Each run starts a
fresh profile, presses Log in and picks the web provider with xdotool.
The program runs with PELORIN_SIGN_IN_PROBE=1, so it logs the longest hold of
its UI thread from the callback to the end of home's first frame
("ui-stall | sign-in ..."; target no hold over 16 ms). A hold is how late a
2 ms timer tick runs: the time the event loop spent inside one piece of work,
the painting and flushing of a frame included; the frame that ends the
stretch counts too.

After each sign-in the program idles for 10 s, then the bench counts the
browser's processes still running under it (the sign-in browser helper,
data/sign_in_browser, and the engine's own QtWebEngineProcess helpers) and
reads its resident memory (with the helpers'); then the program is started again on
the same profile (signed in, no browser) and its idle memory read the same
way. Prints min / median / max of each.

  taskset -c 0-3 python3 bench/sign_in_bench.py [--runs N] [--build build/linux]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
from program_harness import ROOT, start_display, start_program, stop_program  # noqa: E402
from program_bench import arguments, resident_kib, spread  # noqa: E402


def start_devserver():
    proc = subprocess.Popen(["node", os.path.join(ROOT, "devserver", "server.js"), "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
    for line in proc.stdout:
        if line.startswith("listening on "):
            return proc, int(line.split()[2])
    sys.exit("the devserver did not start")


IDLE_SECONDS = 10


def descendants(pid):
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,comm="], capture_output=True, text=True).stdout
    children = {}
    for row in out.splitlines():
        fields = row.split(None, 2)
        if len(fields) == 3:
            children.setdefault(int(fields[1]), []).append((int(fields[0]), fields[2]))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def idle_memory(session_pid):
    """The program's resident MiB, its helpers' resident MiB and their count."""
    tree = descendants(session_pid)
    program = [pid for pid, name in tree if name == "pelorin_chat"]
    if not program:
        return None
    helpers = [pid for pid, name in descendants(program[0]) if name.startswith("QtWebEngine") or name == "sign_in_browser"]
    return resident_kib(program[0]) / 1024, sum(resident_kib(h) for h in helpers) / 1024, len(helpers)


def restarted_idle(build, profile, display, port):
    env = dict(os.environ, DISPLAY=display, PELORIN_PROFILE_DIR=profile, PELORIN_API_HOST=f"127.0.0.1:{port}",
               PELORIN_CA_FILE=os.path.join(ROOT, "build", "test-ca", "ca.pem"),
               PELORIN_SETTINGS_FILE=os.path.join(ROOT, "devserver", "settings.json"))
    proc = start_program([os.path.join(build, "bin", "pelorin_chat")], env)
    try:
        for line in proc.stdout:
            if "#75641 gate" in line and "home=home " in line:
                break
        time.sleep(IDLE_SECONDS)
        return idle_memory(proc.pid)
    finally:
        stop_program(proc)


def one_run(build, profile, display, port):
    env = dict(os.environ, DISPLAY=display, PELORIN_PROFILE_DIR=profile, PELORIN_API_HOST=f"127.0.0.1:{port}",
               PELORIN_CA_FILE=os.path.join(ROOT, "build", "test-ca", "ca.pem"),  # the devserver's own CA (make_test_ca.sh)
               PELORIN_SETTINGS_FILE=os.path.join(ROOT, "devserver", "settings.json"), PELORIN_SIGN_IN_PROBE="1")
    proc = start_program([os.path.join(build, "bin", "pelorin_chat")], env)
    callback = home = stall = None
    try:
        for line in proc.stdout:
            if os.environ.get("SIGN_IN_BENCH_TRACE"):
                print(line, end="", file=sys.stderr)
            if "#75641 gate" in line and "home=login " in line:
                time.sleep(1.5)
                xdo = dict(os.environ, DISPLAY=display)
                subprocess.run(["xdotool", "mousemove", "650", "614", "click", "1"], env=xdo)  # Log in
                time.sleep(1.5)
                subprocess.run(["xdotool", "mousemove", "538", "490", "click", "1"], env=xdo)  # the web provider (Pelorin ID)
            if callback is None and "[WebAuth] callback:" in line:
                callback = time.monotonic()
            if callback is not None and home is None and "#75641 gate" in line and "home=home " in line:
                home = time.monotonic()
            if home is not None and "ui-stall | sign-in " in line:
                stall = dict(f.split("=", 1) for f in line.split("ui-stall | sign-in ", 1)[1].split() if "=" in f)
                break
        memory = None
        if stall is not None:
            time.sleep(IDLE_SECONDS)
            memory = idle_memory(proc.pid)
    finally:
        stop_program(proc)
    if callback is None or home is None or stall is None or memory is None:
        return None
    return (home - callback) * 1000, stall, memory


def ms(text):
    return float(text.removesuffix("ms").lstrip("+"))


def main():
    args = arguments()
    xvfb, display = start_display()
    devserver, port = start_devserver()
    work = tempfile.mkdtemp(prefix="sign-in-bench-")
    try:
        spans, stalls, frames = [], [], []
        signed_in, helpers_rss, helpers, restarted = [], [], [], []
        for run in range(args.runs):
            profile = os.path.join(work, f"profile-{run}")
            result = one_run(args.build, profile, display, port)
            if result is None:
                sys.exit("the program did not reach home after the callback (or logged no ui-stall line)")
            span, stall, (rss, helper_rss, count) = result
            signed_in.append(rss)
            helpers_rss.append(helper_rss)
            helpers.append(count)
            again = restarted_idle(args.build, profile, display, port)
            if again is None:
                sys.exit("the restarted program was not found")
            restarted.append(again[0])
            if stall.get("end") != "frame":
                sys.exit(f"the probe did not end at home's first frame: {stall}")
            spans.append(span)
            stalls.append(ms(stall["longestStall"]))
            frames.append(ms(stall["longestFrame"]))
            print(f"run {run}: {span:.0f} ms; UI thread: longest hold {stall['longestStall']} at {stall['at']} "
                  f"(>16ms: {stall['>16ms']}), {stall['frames']} frames, longest {stall['longestFrame']}",
                  file=sys.stderr)
        print(f"web sign-in: callback to signed-in home {statistics.median(spans):.0f} ms median, "
              f"{max(spans):.0f} ms worst (of {args.runs}; target under 1000 ms)")
        print(f"UI thread from the callback to home's first frame: longest hold {statistics.median(stalls):.1f} ms "
              f"median, {max(stalls):.1f} ms worst; longest frame {max(frames):.1f} ms (target no hold over 16 ms)")
        print(f"idle {IDLE_SECONDS} s after the web sign-in (min / median / max of {args.runs}): program "
              f"{spread(signed_in)} MiB, browser helper processes {spread(helpers)} ({spread(helpers_rss)} MiB); "
              f"after a restart: program {spread(restarted)} MiB")
    finally:
        devserver.terminate()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
