#!/usr/bin/env bash
# The real program under Xvfb against a devserver of its own: the login
# screen's QR way shows the QR sign-in page; the devserver declines its first
# request as another device would, and a refreshed code makes a second one;
# a second account, signed in on
# its own session, reads the request from the screen (the code in the
# screenshot) and confirms it; the confirmation code arrives over the
# application hub, is checked, and the program reaches home as that account.
# The sign-in session id is nowhere in the log. Screenshots go to $1.
#   qr_sign_in_e2e.sh SCREENSHOT_DIR PROGRAM QR_READ
set -euo pipefail
shots=$1
program=$2
qr_read=$3
source "$(dirname "$0")/../../../../testing/program_e2e.sh"

start qr
wait_log "gate | home=login " 60
log_in_with 594 610                         # QR code
wait_log "[QrLogin] push connected: sso-qr-[redacted]-" 30

# The other device declines the first request: the page says so, and a
# refreshed code starts a second request.
control "qr-login-reject" '{}' >/dev/null || fail "the rejection control"
wait_log "[QrLogin] push what=host-app-did-reject-request" 30
shot 01_qr_sign_in_declined 1
xdotool mousemove 650 445 click 1           # Refresh code
for _ in $(seq 1 300); do
  [ "$(grep -cF "[QrLogin] push connected: sso-qr-[redacted]-" "$work/app.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -cF "[QrLogin] push connected: sso-qr-[redacted]-" "$work/app.log")" -ge 2 ] || fail "no second request"
shot 01_qr_sign_in_page 1

# The second device reads the code on the screen and confirms as fx-bob.
url=$("$qr_read" "$shots/01_qr_sign_in_page.png") || fail "no QR code on the screen"
case "$url" in pelorin://login-request/*) ;; *) fail "the QR code holds $url" ;; esac
confirmed=$(node "$root/devserver/tools/send_as.js" --port "$port" --ca "$PELORIN_CA_FILE" --login fx-bob \
  --use-qr-code "$url") || fail "the second account could not confirm $url"
[ "$confirmed" = confirmed ] || fail "send_as: $confirmed"

wait_log "[QrLogin] push what=host-app-did-send-pin value=" 30
wait_log "[QrLogin] SSO_CheckQrVerificationCode result=0" 30
wait_log "GetAccountInfo name=Bob Brewer" 30
wait_log "gate | home=home authBootstrapped=true isLoggedIn=true" 30
shot 02_home_after_qr_sign_in 2

# The sign-in session (in the request's endpoint) and the token stay out of the log.
session=$(control calls | python3 -c '
import json, re, sys
calls = [c for c in json.load(sys.stdin) if c.get("operation") == "SSO_RequestQrVerificationCode"]
print(re.search(r"<sessionId>([^<]+)</sessionId>", calls[0]["body"]).group(1))')
[ -n "$session" ] || fail "no sign-in session recorded"
if grep -F "$session" "$work/app.log" >/dev/null; then fail "the sign-in session id in the log"; fi
if grep -E "token=[A-Za-z0-9_-]{8,}" "$work/app.log" >/dev/null; then fail "a token in the log"; fi
echo "e2e: passed; screenshots in $shots"
