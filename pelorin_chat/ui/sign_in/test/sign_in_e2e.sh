#!/usr/bin/env bash
# The real program under Xvfb against a devserver of its own: the login screen,
# the provider picker, the web sign-in page in the embedded browser (its
# helper program) closed by Escape in the page, its processes ending; the page
# again, ending in an error callback that carries the session id and a token,
# the error sheet (its text with both redacted, neither in the log), then
# after the sheet is closed the web sign-in again: the redirect, activation
# and account facts, home, with no process of the sign-in browser left and
# Qt WebEngine never mapped into the program; then, in a fresh profile, a
# reviewer code from a login-as link handed over by a second start, asked
# first and signed in. Screenshots of each
# screen go to $1 (the build tree).
#   sign_in_e2e.sh SCREENSHOT_DIR PROGRAM
set -euo pipefail
shots=$1
program=$2
source "$(dirname "$0")/../../../../testing/program_e2e.sh"

# The colour of one pixel of the screen ("#RRGGBB").
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -oE '#[0-9A-F]{6}' | head -1; }
# Waits until the pixel has the colour, at most $4 s.
wait_pixel() {
  for _ in $(seq 1 $(( ${4:-30} * 4 ))); do
    [ "$(pixel "$1" "$2")" = "$3" ] && return 0
    sleep 0.25
  done
  fail "pixel $1,$2 never became $3 (it is $(pixel "$1" "$2"))"
}

# The pids and names of the processes under $1, all levels down.
descendants() {
  ps -e -o pid=,ppid=,comm= | python3 -c '
import sys
children = {}
for row in sys.stdin:
    pid, ppid, name = row.split(None, 2)
    children.setdefault(ppid, []).append((pid, name.strip()))
todo = [sys.argv[1]]
while todo:
    for pid, name in children.get(todo.pop(), []):
        print(pid, name)
        todo.append(pid)
' "$1"
}
# The browser's processes under $1: the sign-in browser helper and the engine's helpers.
browser_processes() { descendants "$1" | grep -E ' (sign_in_browser|QtWebEngine.*)$' || true; }
# A process that is gone (or only waits to be reaped).
gone() { [ ! -e "/proc/$1/stat" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" = Z ]; }
# Waits until every process of the list ("PID NAME" lines) and every browser
# process under the program has ended, at most 10 s.
wait_browser_gone() {
  local left=""
  for _ in $(seq 1 100); do
    left=$(browser_processes "$program_pid")
    for pid in $(cut -d' ' -f1 <<<"$1"); do gone "$pid" || left="$left $pid"; done
    [ -z "${left// /}" ] && return 0
    sleep 0.1
  done
  fail "browser processes left $2: $left"
}
# Fails when the program has Qt WebEngine mapped.
no_web_engine_mapped() {
  grep -q 'libQt6Core' "/proc/$1/maps" || fail "the program's mappings cannot be read ($2)"
  if grep -q 'libQt6WebEngine' "/proc/$1/maps"; then fail "Qt WebEngine mapped into the program ($2)"; fi
}

# 1. Web sign-in: first a page that ends in an error callback, then the
# ordinary redirect.
start web
wait_log "gate | home=login " 60
program_pid=$(pgrep -x -P "$app" pelorin_chat)
[ -n "$program_pid" ] || fail "the program's process was not found"
no_web_engine_mapped "$program_pid" "on the login screen"
# Escape in the page closes it, as the close button does, and its processes end.
control script '{"operation":"SsoSignInPage","page":true,"error":"link-expired"}' >/dev/null
xdotool mousemove 650 614 click 1           # Log in
sleep 2
xdotool mousemove 538 490 click 1           # Pelorin ID
wait_pixel 560 445 "#2F6FDF" 30             # the page's Continue button, painted
closed_page=$(browser_processes "$program_pid")
xdotool mousemove 650 650 click 1 sleep 0.3 key Escape   # into the page, then Escape
wait_log "[WebAuth] closed in the page" 10
wait_browser_gone "$closed_page" "after the page was closed by hand"
sleep 1.5
shot 01_login_screen 2
control script '{"operation":"SsoSignInPage","page":true,"error":"link-expired"}' >/dev/null
xdotool mousemove 650 614 click 1           # Log in
shot 02_provider_picker 2
xdotool mousemove 538 490 click 1           # Pelorin ID
wait_pixel 560 445 "#2F6FDF" 30             # the page's Continue button, painted
shot 03_web_sign_in_page 1
# The page runs in the helper program, with the engine's own helpers under it.
page_processes=$(browser_processes "$program_pid")
grep -q ' sign_in_browser$' <<<"$page_processes" || fail "no sign-in browser helper under the program: $page_processes"
grep -q ' QtWebEngine' <<<"$page_processes" || fail "no browser engine helper under the sign-in browser: $page_processes"
no_web_engine_mapped "$program_pid" "while the sign-in page shows"
xdotool mousemove 650 459 click 1           # Continue
wait_log "[WebAuth] callback: pelorin://sso?action=[redacted]&code=[redacted]" 30
wait_log "[LoginScreen] error sheet: This sign-in link has expired: https://127.0.0.1:$port/sso/signin?session=[redacted]&token=[redacted]" 30
shot 04_error_sheet 2
# The session id and the token the page sent (the devserver's record of the
# visit) are nowhere in the log.
callback=$(control calls | python3 -c 'import json, sys; print([c["callback"] for c in json.load(sys.stdin) if c.get("operation") == "SsoSignInPage"][0])')
secrets=$(python3 - "$callback" <<'PY'
import sys
from urllib.parse import parse_qs, urlsplit
query = parse_qs(urlsplit(sys.argv[1]).query)
link = parse_qs(urlsplit(query["message"][0].split(": ", 1)[1]).query)
print(query["token"][0], link["session"][0], link["token"][0])
PY
)
[ "$(wc -w <<<"$secrets")" -eq 3 ] || fail "the page's callback is not as scripted: $callback"
for secret in $secrets; do
  if grep -F "$secret" "$work/app.log" >/dev/null; then fail "a secret of the error callback in the log: $secret"; fi
done
xdotool mousemove 650 670 click 1           # Close
sleep 1.5
xdotool mousemove 650 614 click 1           # Log in
sleep 2
xdotool mousemove 538 490 click 1           # Pelorin ID
wait_log "[WebAuth] callback: pelorin://sso?action=[redacted]&token=[redacted]" 30
wait_log "login (web): GetAccountInfo name=Alice Archer" 30
wait_log "gate | home=home authBootstrapped=true isLoggedIn=true" 30
shot 05_home_after_web_sign_in 2
# Signed in: every process of both sign-in pages has ended, none is left
# under the program, and the program never mapped Qt WebEngine.
wait_browser_gone "$page_processes" "after the web sign-in"
no_web_engine_mapped "$program_pid" "after the web sign-in"
# No sign-in token reaches the log in the clear.
if grep -E "token=[A-Za-z0-9_-]{8,}" "$work/app.log" >/dev/null; then fail "a token in the log"; fi
stop

# 2. Reviewer code from a login-as link of a second start.
start reviewer
wait_log "gate | home=login " 60
# The second start sees the first one's runtime folder (that of its profile).
XDG_RUNTIME_DIR="$work/profile-reviewer/runtime" timeout 20 "$program" "pelorin://login-as?user-id=REVIEW-BOB" \
  >"$work/second.log" 2>&1 || true
grep -q "handed over" "$work/second.log" || { cat "$work/second.log" >&2; fail "the second start did not hand over"; }
shot 06_reviewer_link_confirm 2
xdotool key Return                          # the confirm sheet: yes
wait_log "login (face): GetAccountInfo name=Bob" 30
wait_log "gate | home=home authBootstrapped=true isLoggedIn=true" 30
shot 07_home_after_reviewer_code 2
if grep -F "REVIEW-BOB" "$work/app.log" >/dev/null; then fail "the reviewer code in the log"; fi
stop
echo "e2e: passed; screenshots in $shots"
