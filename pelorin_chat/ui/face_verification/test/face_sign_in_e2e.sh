#!/usr/bin/env bash
# The real program under Xvfb against a devserver of its own, on the virtual
# test-pattern camera with a scripted detect loop (face_detection_script.py)
# and the challenge seed that script passes. First the camera label's picker
# lists both virtual cameras (and the screen is closed again); then Log in →
# Your face → the
# challenge passes → the hi-res still is normalised and uploaded → the
# devserver recognises fx-dana, whose account asks for its face password
# (270) → the done state → the face-password form → "dana-face-1" → home as
# fx-dana. Then, in a new profile, the same way on a virtual camera that
# never delivers a frame: the no-stream notice, whose copy puts the camera
# log (its four header lines, then the host's log with its watchdog line) on
# the clipboard. Screenshots (the camera picker, the challenge, the done
# overlay, the password form, home, the no-stream notice) go to $1.
#   face_sign_in_e2e.sh SCREENSHOT_DIR PROGRAM
set -euo pipefail
shots=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../../testing/program_e2e.sh"

python3 "$here/face_detection_script.py" >"$work/face_detections.jsonl"
export PELORIN_FACE_DETECTION_SCRIPT="$work/face_detections.jsonl"
export PELORIN_FACE_CHALLENGE_SEED=7
export PELORIN_MEDIA_TEST_DEVICES="kind=pattern,name=Test pattern,modes=1280x720@30 640x480@30 1920x1080@30;\
kind=pattern,name=Second camera,modes=1280x720@30"

start face
wait_log "gate | home=login " 60
control script '{"operation":"SSO_SendFaceControlDataList","account":"fx-dana"}' >/dev/null || fail "the devserver rule"
log_in_with 761 490                         # Your face
wait_log "[FaceVerification]   uploadUri: https://" 30
sleep 0.6
xdotool mousemove 649 626 click 1           # the camera label: the picker
shot 00_face_camera_picker 1
xdotool key Escape
sleep 0.5
xdotool mousemove 430 58 click 1            # close the face screen before any calibration
sleep 1.5
if grep -qF "[FACE] === CALIBRATED" "$work/app.log"; then fail "calibrated before the picker closed"; fi

log_in_with 761 490                         # Your face
for _ in $(seq 1 300); do
  [ "$(grep -cF "[FaceVerification]   uploadUri: https://" "$work/app.log")" -ge 2 ] && break
  sleep 0.1
done
wait_log "[FACE] === CALIBRATED === starting challenge" 30
shot 01_face_challenge 1.2
wait_log "[FaceVerification] photo normalized: 1920x1080" 30
wait_log "[FaceVerification] face accepted, showing done..." 30
shot 02_face_done 0.1
wait_log "[FaceVerification] mounted=true, popping with FaceVerificationNeedsPassword" 10
wait_log "[FaceVerification] pop() called" 10
shot 03_face_password_form 2
xdotool mousemove 640 568 click 1           # the password field
xdotool type --delay 40 "dana-face-1"
xdotool mousemove 650 654 click 1           # OK
wait_log "GetAccountInfo name=Dana Dunn" 30
wait_log "gate | home=home authBootstrapped=true isLoggedIn=true" 30
shot 04_home_as_dana 2

# The upload was the normalised photo, into the task the camera start created.
control calls | python3 -c '
import json, sys
calls = json.load(sys.stdin)
uploads = [c for c in calls if c.get("operation") == "FaceControlUpload"]
assert len(uploads) == 1 and uploads[0]["width"] == 500, uploads
' || fail "the upload"
if grep -E "token=[A-Za-z0-9_-]{8,}" "$work/app.log" >/dev/null; then fail "a token in the log"; fi

# A camera that opens but never delivers: after the host's 5 s watchdog the
# notice offers the camera log, which its copy button puts on the clipboard.
stop
unset PELORIN_FACE_DETECTION_SCRIPT
export PELORIN_MEDIA_TEST_DEVICES="kind=silent,name=Silent camera,modes=1280x720@30"
start silent
wait_log "gate | home=login " 60
log_in_with 761 490                         # Your face
wait_log "[FaceVerification]   uploadUri: https://" 30
# The notice's copy button, tapped until the copied log has the watchdog's line.
: >"$work/camera_log.txt"
for _ in $(seq 1 40); do
  xdotool mousemove 844 404 click 1
  sleep 0.4
  xclip -o -selection clipboard >"$work/camera_log.txt" 2>/dev/null || true
  grep -qF "CaptureLoop: WATCHDOG" "$work/camera_log.txt" && break
done
shot 05_face_no_stream 0.3
printf '%s\n' "--- Face login camera log ---" "saved deviceId: test:0" "effective deviceId: test:0" \
  "--- native capture log ---" >"$work/camera_log_head.txt"
head -4 "$work/camera_log.txt" | cmp -s - "$work/camera_log_head.txt" || fail "the copied log's header: $(head -4 "$work/camera_log.txt")"
grep -qF "CaptureLoop: WATCHDOG" "$work/camera_log.txt" || fail "no watchdog line in the copied log"
echo "e2e: passed; screenshots in $shots"
