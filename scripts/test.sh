#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux tree (all
# labels), the sanitizer tree (unit label) and the Windows cross-build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh

echo "== linux"
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs"
ctest --preset linux -j"$jobs" --timeout 300

echo "== linux-asan (unit)"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --preset linux-asan -L unit -j"$jobs" --timeout 300

echo "== windows-cross (wine)"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j"$jobs"
scripts/wine_env.sh ctest --preset windows-cross -j4 --timeout 300
