#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. With PELORIN_API_HOST
# set it talks to that host; otherwise it starts the local API host (devserver)
# on a free port, points the program at it (its test CA and settings) and stops
# it when the program ends. Against the devserver the program keeps its files
# in a demo profile (build/run-profile, or PELORIN_PROFILE_DIR), with a private
# secret store when the machine has no desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$(nproc)" --target pelorin_chat app

if [ -n "${PELORIN_API_HOST:-}" ]; then
  exec build/linux/bin/pelorin_chat "$@"
fi

log=$(mktemp -t pelorin-devserver.XXXXXX)
node devserver/server.js --port 0 >"$log" 2>&1 &
devserver=$!
trap 'kill "$devserver" 2>/dev/null; wait "$devserver" 2>/dev/null; rm -f "$log"' EXIT

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] && break
  kill -0 "$devserver" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "run: the devserver did not start" >&2; cat "$log" >&2; exit 1; }
echo "run: devserver on port $port (demo accounts: see README)"

PELORIN_PROFILE_DIR="${PELORIN_PROFILE_DIR:-$PWD/build/run-profile}" \
PELORIN_API_HOST="localhost:$port" \
PELORIN_CA_FILE="$PWD/build/test-ca/ca.pem" \
PELORIN_SETTINGS_FILE="$PWD/devserver/settings.json" \
  scripts/session_env.sh build/linux/bin/pelorin_chat "$@"
