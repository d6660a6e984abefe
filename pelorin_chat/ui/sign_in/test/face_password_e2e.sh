#!/usr/bin/env bash
# The real program under Xvfb against a devserver of its own: a reviewer code
# from a login-as link (handed over by a second start, asked first) for the
# demo account whose face password is set; the server asks for the password,
# the password form shows, "Forgot?" offers the other ways and closing them
# returns to the form, a wrong password is refused with the attempts left,
# the right one reaches home. Neither the code nor a password reaches
# the log. Screenshots of each screen go to $1 (the build tree).
#   face_password_e2e.sh SCREENSHOT_DIR PROGRAM
set -euo pipefail
shots=$1
program=$2
source "$(dirname "$0")/../../../../testing/program_e2e.sh"

start dana
wait_log "gate | home=login " 60
# The second start sees the first one's runtime folder (that of its profile).
XDG_RUNTIME_DIR="$work/profile-dana/runtime" timeout 20 "$program" "pelorin://login-as?user-id=REVIEW-DANA" \
  >"$work/second.log" 2>&1 || true
grep -q "handed over" "$work/second.log" || { cat "$work/second.log" >&2; fail "the second start did not hand over"; }
sleep 2
xdotool key Return                          # the confirm sheet: yes
wait_log "[LoginScreen] login-as checkQrAuthCode: result=270, face password required" 30
shot 01_face_password_form 2
# "Forgot?" shows the other ways; closing them comes back to the form.
xdotool mousemove 852 601 click 1
shot 02_forgot_ways 2
xdotool key Escape
sleep 1.5
xdotool mousemove 600 567 click 1           # the password field
xdotool type --delay 60 "wrong-pass-1"
xdotool key Return
wait_log "FacePasswordApi.SSO_FacePasswordCheck failed" 30
shot 03_wrong_password_refused 2
xdotool mousemove 600 567 click 1
xdotool type --delay 60 "dana-face-1"
xdotool key Return
wait_log "login (face): GetAccountInfo name=Dana Dunn" 30
wait_log "gate | home=home authBootstrapped=true isLoggedIn=true" 30
shot 04_home_after_face_password 2
for secret in REVIEW-DANA wrong-pass-1 dana-face-1; do
  if grep -F "$secret" "$work/app.log" >/dev/null; then fail "in the log: $secret"; fi
done
stop
echo "e2e: passed; screenshots in $shots"
