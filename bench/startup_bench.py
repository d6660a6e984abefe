#!/usr/bin/env python3
"""Start-up of the real program, measured from outside: under Xvfb, with a
private session (scripts/session_env.sh), the time from starting the program
to its first frame and to its first screen (fresh: the root gate's sign-in;
signed in: the chat list drawn with its rows), and its resident memory once
started. Two profiles: fresh (the gate shows sign-in) and signed in with 200
chats and 50,000 cached messages (profile_seed --bench-state). One untimed
run of each profile first, so every timed start is warm. Prints the min /
median / max of each figure.

  taskset -c 0-3 python3 bench/startup_bench.py [--runs N] [--build build/linux]
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
from program_harness import ROOT, start_display, start_program, stop_program  # noqa: E402
from program_bench import arguments, program_pid, resident_kib, seed_bench_profile, spread  # noqa: E402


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
            if gate == "login" and "#75641 gate" in line and "home=login " in line:
                shown = now
                break
            if gate == "home" and "[Home] chat list drawn with rows" in line:
                shown = now
                break
        pid = program_pid(proc.pid)
        time.sleep(1.0)
        rss = resident_kib(pid) if pid else 0
    finally:
        stop_program(proc)
    return first_frame, shown, rss


def main():
    args = arguments()
    xvfb, display = start_display("1600x900x24")
    work = tempfile.mkdtemp(prefix="startup-bench-")
    try:
        seeded = os.path.join(work, "seeded")
        seed_bench_profile(args.build, seeded)
        for name, gate in (("fresh", "login"), ("signed in, 200 chats / 50,000 messages", "home")):
            frames, gates, memory = [], [], []
            for run in range(args.runs + 1):
                profile = os.path.join(work, "fresh") if gate == "login" else seeded
                if gate == "login":
                    shutil.rmtree(profile, ignore_errors=True)
                f, g, rss = one_run(args.build, profile, display, gate)
                if f is None or g is None:
                    sys.exit(f"{name}: the program did not reach its {gate} screen")
                if run == 0:
                    continue  # the warm-up
                frames.append(f * 1000)
                gates.append(g * 1000)
                memory.append(rss / 1024)
            shown = "chat list drawn with rows" if gate == "home" else "sign-in shown"
            print(f"{name} ({args.runs} runs, min / median / max): first frame {spread(frames)} ms, "
                  f"{shown} {spread(gates)} ms, resident {spread(memory)} MiB")
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
