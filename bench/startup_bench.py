#!/usr/bin/env python3
"""Start-up of the real program, measured from outside: under Xvfb, with a
private session (scripts/session_env.sh), the time from starting the program
to its first frame and to the root gate's first screen, and its resident
memory once started. Two profiles: fresh (the gate shows sign-in) and signed
in with 200 chats and 50,000 cached messages (profile_seed --bench-state).

  python3 bench/startup_bench.py [--runs N] [--build build/linux]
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


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def program_pid(parent):
    # scripts/session_env.sh runs the program as its child.
    for _ in range(100):
        out = subprocess.run(["pgrep", "-x", "-P", str(parent), "pelorin_chat"], capture_output=True, text=True)
        if out.stdout.strip():
            return int(out.stdout.split()[0])
        time.sleep(0.01)
    return None


def one_run(build, profile, display, gate):
    env = dict(os.environ, DISPLAY=display, PELORIN_PROFILE_DIR=profile,
               PELORIN_API_HOST="127.0.0.1:9",  # nothing listens: the start uses the saved state only
               PELORIN_SETTINGS_FILE=os.path.join(ROOT, "devserver", "settings.json"))
    # The private session starts first; the clock starts when the program does.
    program = os.path.join(build, "bin", "pelorin_chat")
    proc = start_program(["sh", "-c", f'echo "@start $(date +%s%N)"; exec "{program}"'], env)
    started = None
    first_frame = shown = None
    try:
        for line in proc.stdout:
            if line.startswith("@start "):
                started = int(line.split()[1]) / 1e9
                continue
            if started is None:
                continue
            now = time.time() - started
            if first_frame is None and "first frame; window shown" in line:
                first_frame = now
            if "#75641 gate" in line and f"home={gate} " in line:
                shown = now
                break
        pid = program_pid(proc.pid)
        time.sleep(1.0)
        rss = resident_kib(pid) if pid else 0
    finally:
        stop_program(proc)
    return first_frame, shown, rss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    args = parser.parse_args()
    xvfb, display = start_display("1600x900x24")
    work = tempfile.mkdtemp(prefix="startup-bench-")
    try:
        seeded = os.path.join(work, "seeded")
        seed = subprocess.run([os.path.join(ROOT, "scripts", "session_env.sh"), os.path.join(args.build, "bin", "profile_seed"), "--bench-state"],
                              env=dict(os.environ, PELORIN_PROFILE_DIR=seeded))
        if seed.returncode != 0:
            sys.exit("profile_seed failed")
        for name, gate in (("fresh", "login"), ("signed in, 200 chats / 50,000 messages", "home")):
            frames, gates, memory = [], [], []
            for _ in range(args.runs):
                profile = os.path.join(work, "fresh") if gate == "login" else seeded
                if gate == "login":
                    shutil.rmtree(profile, ignore_errors=True)
                f, g, rss = one_run(args.build, profile, display, gate)
                if f is None or g is None:
                    sys.exit(f"{name}: the program did not reach its {gate} screen")
                frames.append(f * 1000)
                gates.append(g * 1000)
                memory.append(rss / 1024)
            print(f"{name}: first frame {statistics.median(frames):.0f} ms, {gate} shown "
                  f"{statistics.median(gates):.0f} ms, resident {statistics.median(memory):.0f} MiB "
                  f"(median of {args.runs})")
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
