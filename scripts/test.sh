#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux tree and the
# sanitizer tree (the sanitizer tree leaves out the screenshot scenes), the fuzz
# targets (30 s each, the markdown and HTML paste ones 60 s) and the Windows
# cross-build under Wine. Every test runs once: a test that fails fails the run.
# At the end it prints each phase's wall time and the slowest tests of each tree.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# One compiler cache for all four trees, keyed on paths relative to the checkout,
# so that another clone of the repository (CI's) finds what this one compiled.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-30G}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true

phases=()
trees=()
run_started=$SECONDS

report() {
  local status=$?
  if [[ -n "${asan_tests:-}" ]]; then
    pkill -TERM -P "$asan_tests" 2>/dev/null || true
    kill "$asan_tests" 2>/dev/null || true
  fi
  echo
  echo "== wall time by phase"
  printf '%s\n' "${phases[@]}"
  printf '%-40s %5d s\n' "all" $((SECONDS - run_started))
  for tree in "${trees[@]}"; do
    local log="build/test-logs/$tree.log"
    if [[ -f "$log" ]]; then
      echo "== the slowest tests of $tree"
      python3 scripts/ctest_log.py slowest "$log" 15 || true
    fi
  done
  exit $status
}
trap report EXIT

# Runs one phase and keeps its wall time for the report.
phase() {
  local name=$1
  shift
  local started=$SECONDS
  "$@"
  phases+=("$(printf '%-40s %5d s' "$name" $((SECONDS - started)))")
}

# On CI a tree whose tests passed is removed before the next is built: the four
# trees together need more disk than a CI machine may have free.
drop_tree_on_ci() {
  if [[ "${CI:-}" == "true" ]]; then rm -rf "build/$1"; fi
}

# Runs ctest on a tree and keeps its log in build/test-logs for the report;
# when a test failed, prints why after ctest's summary (a CI page keeps the end
# of the output).
run_ctest() {
  local tree=$1
  shift
  trees+=("$tree")
  local status=0
  "${ctest_prefix[@]}" ctest --preset "$tree" "$@" || status=$?
  mkdir -p build/test-logs
  cp "build/$tree/Testing/Temporary/LastTest.log" "build/test-logs/$tree.log" 2>/dev/null || true
  if [[ $status -ne 0 ]]; then
    python3 scripts/ctest_log.py failures "build/test-logs/$tree.log" || true
  fi
  return $status
}

build_tree() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"${jobs_of_tree:-$jobs}"
}

phase "setup" scripts/setup.sh
# Includes point down the floors of the tree (a second at most).
phase "include floors" python3 scripts/check_includes.py

ctest_prefix=()
rm -rf build/test-logs
echo "== linux"
phase "linux: build" build_tree linux
phase "linux: tests" run_ctest linux -j"$jobs" --timeout 300
drop_tree_on_ci linux

echo "== linux-asan"
phase "linux-asan: build" build_tree linux-asan
# The sanitizer tests take a third of the jobs: sanitized test programs take up
# to 2 GB each, and at half the jobs the machine ran short of memory, which
# stretched the timed waits of the integration and screen tests past their
# bounds. Leaks are checked (the preset's suppressions name third-party
# libraries only). The fuzz tree builds and runs, and the Windows tree builds,
# on the other jobs meanwhile; the sanitizer tests' output is printed whole
# when they end.
asan_jobs=$(( (jobs + 2) / 3 ))
other_jobs=$(( jobs > asan_jobs ? jobs - asan_jobs : 1 ))
mkdir -p build/test-logs
asan_output=build/test-logs/linux-asan.out
asan_phase=build/test-logs/linux-asan.phase
(
  started=$SECONDS
  status=0
  run_ctest linux-asan -j"$asan_jobs" --timeout 300 >"$asan_output" 2>&1 || status=$?
  printf '%-40s %5d s' "linux-asan: tests (beside fuzz and windows)" $((SECONDS - started)) >"$asan_phase"
  exit $status
) &
asan_tests=$!
trees+=(linux-asan)

echo "== linux-fuzz (label fuzz), $other_jobs jobs beside the sanitizer tests"
jobs_of_tree=$other_jobs
phase "linux-fuzz: build" build_tree linux-fuzz
phase "linux-fuzz: runs" run_ctest linux-fuzz -j"$other_jobs" --timeout 300
drop_tree_on_ci linux-fuzz

echo "== windows-cross build, $other_jobs jobs beside the sanitizer tests"
phase "windows-cross: build" build_tree windows-cross

echo "== linux-asan tests"
asan_status=0
wait "$asan_tests" || asan_status=$?
asan_tests=
cat "$asan_output"
phases+=("$(cat "$asan_phase")")
[[ $asan_status -eq 0 ]]
drop_tree_on_ci linux-asan

# Under Wine, process creation failed beside the sanitizer tests' load once
# (CreateProcessW: ERROR_INTERNAL_ERROR): the Wine tests run on their own.
echo "== windows-cross (wine)"
ctest_prefix=(scripts/wine_env.sh)
phase "windows-cross: tests under wine" run_ctest windows-cross -j"$jobs" --timeout 300
ctest_prefix=()
