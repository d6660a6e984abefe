"""What the benches of the real program share: its process under the private
session, its resident memory, the bench profile and the min / median / max line."""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
from program_harness import ROOT  # noqa: E402


def arguments():
    """--runs and --build, the options every program bench takes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    return parser.parse_args()


def program_pid(parent):
    """The program's pid: scripts/session_env.sh runs it as its child."""
    for _ in range(100):
        out = subprocess.run(["pgrep", "-x", "-P", str(parent), "pelorin_chat"], capture_output=True, text=True)
        if out.stdout.strip():
            return int(out.stdout.split()[0])
        time.sleep(0.01)
    return None


def resident_kib(pid):
    """A process's resident memory in KiB; 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def seed_bench_profile(build, profile, **run_options):
    """Writes the benches' saved state (200 chats, 50,000 messages) into the profile folder."""
    seed = subprocess.run([os.path.join(ROOT, "scripts", "session_env.sh"), os.path.join(build, "bin", "profile_seed"),
                           "--bench-state"], env=dict(os.environ, PELORIN_PROFILE_DIR=profile), **run_options)
    if seed.returncode != 0:
        sys.exit("profile_seed failed")


def spread(values):
    return f"{min(values):.0f} / {statistics.median(values):.0f} / {max(values):.0f}"
