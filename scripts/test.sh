#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux tree and the
# sanitizer tree (all labels each), the fuzz targets (30 s each, the markdown and HTML paste ones 60 s) and the
# Windows cross-build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# On CI a tree whose tests passed is removed before the next is built: the four
# trees together need more disk than a CI machine may have free.
drop_tree_on_ci() {
  if [[ "${CI:-}" == "true" ]]; then rm -rf "build/$1"; fi
}

# Runs ctest on a tree; when a test failed in the end, prints why after ctest's
# summary (a CI page keeps the end of the output).
run_ctest() {
  local tree=$1
  shift
  if ctest --preset "$tree" "$@"; then return 0; fi
  python3 scripts/test_failure_digest.py "build/$tree/Testing/Temporary/LastTest.log" || true
  return 1
}

scripts/setup.sh

echo "== linux"
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$jobs"
# A test that fails is run again, up to three times in all: a few screen and
# controller tests wait on event-loop turns and timers that heavy load can stretch.
run_ctest linux -j"$jobs" --timeout 300 --repeat until-pass:3
drop_tree_on_ci linux

echo "== linux-asan"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j"$jobs"
# Half the jobs: the sanitizer's slowdown at full load stretches the timed
# waits of the integration and screen tests past their bounds.
ASAN_OPTIONS=detect_leaks=0 run_ctest linux-asan -j"$(( (jobs + 1) / 2 ))" --timeout 300 --repeat until-pass:3
drop_tree_on_ci linux-asan

echo "== linux-fuzz (label fuzz)"
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j"$jobs"
run_ctest linux-fuzz -j"$jobs" --timeout 300
drop_tree_on_ci linux-fuzz

echo "== windows-cross (wine)"
cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j"$jobs"
scripts/wine_env.sh ctest --preset windows-cross -j4 --timeout 300 || {
  python3 scripts/test_failure_digest.py build/windows-cross/Testing/Temporary/LastTest.log
  exit 1
}
