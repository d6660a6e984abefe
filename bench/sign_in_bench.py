#!/usr/bin/env python3
"""Web sign-in of the real program against a local devserver, measured from
outside: under Xvfb, with a private session (scripts/session_env.sh), the
time from the sign-in callback caught by the embedded browser ("[WebAuth]
callback") to the root gate's signed-in home ("gate | home=home"): the token
exchange, the new session, GetAccountInfo and the commit. Each run starts a
fresh profile, presses Log in and picks the web provider with xdotool.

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
               PELORIN_SETTINGS_FILE=os.path.join(ROOT, "devserver", "settings.json"))
    proc = start_program([os.path.join(build, "bin", "pelorin_chat")], env)
    callback = home = None
    try:
        for line in proc.stdout:
            if os.environ.get("SIGN_IN_BENCH_TRACE"):
                print(line, end="", file=sys.stderr)
            if "#75641 gate" in line and "home=login " in line:
                time.sleep(1.5)
                xdo = dict(os.environ, DISPLAY=display)
                subprocess.run(["xdotool", "mousemove", "650", "614", "click", "1"], env=xdo)  # Log in
                time.sleep(1.5)
                subprocess.run(["xdotool", "mousemove", "481", "610", "click", "1"], env=xdo)  # the web provider
            if callback is None and "[WebAuth] callback:" in line:
                callback = time.monotonic()
            if callback is not None and "#75641 gate" in line and "home=home " in line:
                home = time.monotonic()
                break
    finally:
        stop_program(proc)
    return None if callback is None or home is None else (home - callback) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    args = parser.parse_args()
    xvfb, display = start_display()
    devserver, port = start_devserver()
    work = tempfile.mkdtemp(prefix="sign-in-bench-")
    try:
        spans = []
        for run in range(args.runs):
            span = one_run(args.build, os.path.join(work, f"profile-{run}"), display, port)
            if span is None:
                sys.exit("the program did not reach home after the callback")
            spans.append(span)
        print(f"web sign-in: callback to signed-in home {statistics.median(spans):.0f} ms median, "
              f"{max(spans):.0f} ms worst (of {args.runs}; target under 1000 ms)")
    finally:
        devserver.terminate()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
