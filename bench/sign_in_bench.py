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

  python3 bench/sign_in_bench.py [--runs N] [--build build/linux]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
from program_harness import ROOT, start_display, start_program, stop_program  # noqa: E402


def start_devserver():
    proc = subprocess.Popen(["node", os.path.join(ROOT, "devserver", "server.js"), "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
    for line in proc.stdout:
        if line.startswith("listening on "):
            return proc, int(line.split()[2])
    sys.exit("the devserver did not start")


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
    finally:
        stop_program(proc)
    if callback is None or home is None or stall is None:
        return None
    return (home - callback) * 1000, stall


def ms(text):
    return float(text.removesuffix("ms").lstrip("+"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    args = parser.parse_args()
    xvfb, display = start_display()
    devserver, port = start_devserver()
    work = tempfile.mkdtemp(prefix="sign-in-bench-")
    try:
        spans, stalls, frames = [], [], []
        for run in range(args.runs):
            result = one_run(args.build, os.path.join(work, f"profile-{run}"), display, port)
            if result is None:
                sys.exit("the program did not reach home after the callback (or logged no ui-stall line)")
            span, stall = result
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
    finally:
        devserver.terminate()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
