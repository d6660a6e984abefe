#!/usr/bin/env python3
"""What opening the first chat costs the real program in mappings and
memory: under Xvfb, with a private session (scripts/session_env.sh), signed
in with 200 chats and 50,000 cached messages (profile_seed --bench-state),
the program idles 3 s after its chat list is drawn, then the first row is
clicked; 8 s later the bench counts the new mappings (and the new files
among them) and reads the resident memory, then Escape twice closes the chat
(the first one takes the focus out of the composer, which the open chat
gives it) and after 5 s more the idle memory is read again. Prints min /
median / max.

  taskset -c 0-3 python3 bench/chat_open_memory_bench.py [--runs N] [--build build/linux]
"""
import collections
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
from program_harness import ROOT, start_display, start_program, stop_program  # noqa: E402
from program_bench import arguments, program_pid, resident_kib, seed_bench_profile, spread  # noqa: E402


def mappings(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return [line.split(None, 5)[5].strip() if len(line.split(None, 5)) > 5 else "" for line in maps]


def resident_mib(pid):
    return resident_kib(pid) / 1024


def drain(proc, seconds):
    """Reads the program's lines for the given time; the lines read."""
    lines, deadline = [], time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 0.2)
        if ready:
            lines.append(proc.stdout.readline())
    return lines


def one_run(build, profile, display):
    env = dict(os.environ, DISPLAY=display, PELORIN_PROFILE_DIR=profile,
               PELORIN_API_HOST="127.0.0.1:9",  # nothing listens: the chat opens on the saved state
               PELORIN_SETTINGS_FILE=os.path.join(ROOT, "devserver", "settings.json"))
    proc = start_program([os.path.join(build, "bin", "pelorin_chat")], env)
    xdo = dict(os.environ, DISPLAY=display)
    try:
        for line in proc.stdout:
            if "[Home] chat list drawn with rows" in line:
                break
        pid = program_pid(proc.pid)
        drain(proc, 3)
        before, idle = mappings(pid), resident_mib(pid)
        subprocess.run(["xdotool", "mousemove", "200", "160", "click", "1"], env=xdo)  # the first chat's row
        opened = any("loadChatTail" in line for line in drain(proc, 8))
        after, open_rss = mappings(pid), resident_mib(pid)
        subprocess.run(["xdotool", "key", "Escape"], env=xdo)
        drain(proc, 0.5)
        subprocess.run(["xdotool", "key", "Escape"], env=xdo)
        drain(proc, 5)
        closed = resident_mib(pid)
    finally:
        stop_program(proc)
    if not opened:
        return None
    had = collections.Counter(before)
    new_files = {name for name, n in collections.Counter(after).items() if name.startswith("/") and n > had[name]}
    return len(after) - len(before), len(new_files), idle, open_rss, closed


def main():
    args = arguments()
    xvfb, display = start_display("1600x900x24")
    work = tempfile.mkdtemp(prefix="chat-open-bench-")
    try:
        profile = os.path.join(work, "seeded")
        seed_bench_profile(args.build, profile, capture_output=True)
        results = []
        for _ in range(args.runs):
            result = one_run(args.build, profile, display)
            if result is None:
                sys.exit("the first chat did not open")
            results.append(result)
        column = lambda i: [r[i] for r in results]  # noqa: E731
        print(f"first chat opened ({args.runs} runs, min / median / max): new mappings {spread(column(0))}, "
              f"new files mapped {spread(column(1))}; resident before {spread(column(2))} MiB, "
              f"chat open {spread(column(3))} MiB, after it closed {spread(column(4))} MiB")
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
