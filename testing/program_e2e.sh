# Sourced by the shell tests that drive the real program end to end: a free
# Xvfb display, a devserver of the test's own (the program cannot reach a
# devserver scope: its API host is a host and port), the program's log and
# the screenshots. Expects $shots (the screenshot folder) and $program; gives
# $root, $work, $port, $app and the helpers below, and cleans up on exit.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$shots"
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$app" ] && wait "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  node "$root/devserver/tools/fixture.js" stop --state-dir "$work/devserver" || true
  rm -rf "$work"
}
trap cleanup EXIT
node "$root/devserver/tools/fixture.js" start --state-dir "$work/devserver" \
  --tls-dir "$(dirname "$PELORIN_CA_FILE")" >/dev/null
port=$(cat "$work/devserver/port")
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "e2e: $*" >&2; [ -f "$work/app.log" ] && grep -v '^#' "$work/app.log" | tail -40 >&2; exit 1; }
# Waits until the log has the line (a fixed string), at most $2 s.
wait_log() {
  for _ in $(seq 1 $(( ${2:-30} * 10 ))); do
    grep -qF -- "$1" "$work/app.log" 2>/dev/null && return 0
    kill -0 "$app" 2>/dev/null || fail "the program ended while waiting for: $1"
    sleep 0.1
  done
  fail "not seen: $1"
}
shot() { sleep "${2:-1}"; import -window root "$shots/$1.png"; }
# A control request of the devserver (POST with a body).
control() {
  curl -sSf --cacert "$PELORIN_CA_FILE" "https://127.0.0.1:$port/__control/$1" \
    ${2:+-H "Content-Type: application/json" -d "$2"}
}
# Starts the program in the profile of that name, its output in $work/app.log.
start() {
  # The window where the tests' click positions were measured (a profile
  # without saved bounds would open centred at the default size).
  local prefs="$work/profile-$1/data/Pelorin Chat"
  if [ ! -f "$prefs/preferences.json" ]; then
    mkdir -p "$prefs"
    echo '{"window_x":10,"window_y":10,"window_width":1280,"window_height":720}' >"$prefs/preferences.json"
  fi
  PELORIN_PROFILE_DIR="$work/profile-$1" PELORIN_API_HOST="127.0.0.1:$port" \
  PELORIN_CA_FILE="$PELORIN_CA_FILE" PELORIN_SETTINGS_FILE="$PELORIN_SETTINGS_FILE" \
    "$root/scripts/session_env.sh" "$program" >"$work/app.log" 2>&1 &
  app=$!
}
# On the login screen: "Log in", then the sign-in way's tile at x y of the provider sheet.
log_in_with() {
  sleep 2
  xdotool mousemove 650 614 click 1         # Log in
  sleep 2
  xdotool mousemove "$1" "$2" click 1
}
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}
