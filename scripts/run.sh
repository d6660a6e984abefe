#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. With PELORIN_API_HOST
# set it talks to that host; otherwise it starts the local API host (devserver)
# on a free port, points the program at it (its test CA and settings) and stops
# it when the program ends. Against the devserver the program keeps its files
# in a demo profile (build/run-profile, or PELORIN_PROFILE_DIR), with a private
# D-Bus session and secret store (scripts/session_env.sh), and the devserver
# keeps its world (accounts, chats, messages) in that profile too, so a demo
# started again finds its chats as they were left. A new profile starts a new
# world; so does --fresh-world, which also starts the profile afresh (the
# previous one is kept as PROFILE.previous).
#
# Inside the private session the demo has what a desktop session has: a
# notification service on its bus (dunst, banners on the program's display)
# unless one is there already, and a sound server: the user's own when one
# answers, else a private PulseAudio with a null sink (recording then works
# and records silence).
#
# The cameras are two virtual ones (PELORIN_MEDIA_TEST_DEVICES, which the host's
# face camera and the application's camera layer both read; set it yourself to
# choose others, or to "" for the machine's own): a moving test pattern and a
# looped picture of the QR code of REVIEW-ALICE's login-as link, so the face and
# QR screens have a picture.
#   scripts/run.sh [--fresh-world] [PROGRAM ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."

# ---- inside the private session (scripts/session_env.sh runs this script again) ----
if [ "${1:-}" = "--in-demo-session" ]; then
  shift
  services=()
  stop_services() {
    if [ ${#services[@]} -gt 0 ]; then kill "${services[@]}" 2>/dev/null || true; fi
  }
  trap stop_services EXIT
  has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:"$1" 2>/dev/null | grep -q "boolean true"
  }
  if ! has_owner org.freedesktop.Notifications; then
    if command -v dunst >/dev/null && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      dunst >"$PELORIN_PROFILE_DIR/dunst.log" 2>&1 &
      services+=($!)
      for _ in $(seq 1 50); do has_owner org.freedesktop.Notifications && break; sleep 0.1; done
    else
      echo "run: no notification service (dunst is not installed, or there is no display): no banners" >&2
    fi
  fi
  "$@" &
  program=$!
  trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT HUP
  status=0
  wait "$program" || status=$?
  while kill -0 "$program" 2>/dev/null; do wait "$program" || status=$?; done
  exit "$status"
fi

fresh_world=0
if [ "${1:-}" = "--fresh-world" ]; then
  fresh_world=1
  shift
fi

scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$(nproc)" --target pelorin_chat app virtual_camera_pictures
if [ -z "${PELORIN_MEDIA_TEST_DEVICES+set}" ]; then
  export PELORIN_MEDIA_TEST_DEVICES="kind=pattern,name=Test pattern,modes=1280x720@30 640x480@30 1920x1080@30;\
kind=picture,name=Reviewer QR code (alice),file=$PWD/build/linux/virtual_cameras/reviewer_alice_qr_small.png,modes=1280x720@15"
fi

if [ -n "${PELORIN_API_HOST:-}" ]; then
  exec build/linux/bin/pelorin_chat "$@"
fi

profile="${PELORIN_PROFILE_DIR:-$PWD/build/run-profile}"
profile=$(realpath -m "$profile")
world="$profile/devserver-world.bin"
# A profile without the world it was made against (made before the world was
# kept, or on --fresh-world) would mix its cached chats with a new world's.
if [ -d "$profile" ] && { [ "$fresh_world" = 1 ] || [ ! -f "$world" ]; }; then
  echo "run: starting a fresh demo profile and world (the previous profile is $profile.previous)"
  rm -rf "$profile.previous"
  mv "$profile" "$profile.previous"
fi
mkdir -p "$profile"
chmod 700 "$profile"

cleanup() {
  if [ -n "${devserver:-}" ]; then
    kill "$devserver" 2>/dev/null || true  # SIGTERM: the devserver writes its world first
    wait "$devserver" 2>/dev/null || true
  fi
  if [ -n "${pulse_dir:-}" ]; then testing/pulseaudio_fixture.sh stop "$pulse_dir" || true; fi
  rm -f "${log:-}"
}
trap cleanup EXIT

# The sound server: the user's own when one answers (asked without starting
# one), else a private one. The session's own runtime folder hides the user's
# socket from the program, so it is named.
user_pulse=${PULSE_SERVER:-unix:${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native}
if command -v pactl >/dev/null && PULSE_SERVER="$user_pulse" timeout 5 pactl info >/dev/null 2>&1; then
  export PULSE_SERVER="$user_pulse"
elif command -v pulseaudio >/dev/null; then
  pulse_dir="$profile/pulse"
  testing/pulseaudio_fixture.sh start "$pulse_dir"
  export PULSE_SERVER="unix:$pulse_dir/native"
  echo "run: a private sound server with a null sink ($PULSE_SERVER)"
fi

log=$(mktemp -t pelorin-devserver.XXXXXX)
node devserver/server.js --port 0 --state-file "$world" >"$log" 2>&1 &
devserver=$!

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] && break
  kill -0 "$devserver" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "run: the devserver did not start" >&2; cat "$log" >&2; exit 1; }
echo "run: devserver on port $port, its world in $world (demo accounts: see README)"
# PELORIN_DEMO_TESTER=alice (an account id) makes that demo account a tester:
# its settings show the debug section and About shows the app log row.
if [ -n "${PELORIN_DEMO_TESTER:-}" ]; then
  curl -sSf --cacert build/test-ca/ca.pem -H "Content-Type: application/json" \
    -d "{\"user\": \"$PELORIN_DEMO_TESTER\", \"tester\": true}" \
    "https://localhost:$port/__control/account-tester" >/dev/null
  echo "run: $PELORIN_DEMO_TESTER is a tester"
fi

PELORIN_PROFILE_DIR="$profile" \
PELORIN_API_HOST="localhost:$port" \
PELORIN_CA_FILE="$PWD/build/test-ca/ca.pem" \
PELORIN_SETTINGS_FILE="$PWD/devserver/settings.json" \
  scripts/session_env.sh "$PWD/scripts/run.sh" --in-demo-session build/linux/bin/pelorin_chat "$@" &
session=$!
# A stop request goes to the program's session first; the devserver stops
# (and writes its world) once the session has ended.
trap 'kill -TERM "$session" 2>/dev/null || true' TERM INT HUP
status=0
wait "$session" || status=$?
while kill -0 "$session" 2>/dev/null; do wait "$session" || status=$?; done
exit "$status"
