#!/usr/bin/env python3
# The detection events of a passing face check for the host's scripted
# detect loop (PELORIN_FACE_DETECTION_SCRIPT), one JSON line per held event:
# no face for the first two seconds (time for the camera picker before any
# calibration), a centred face until the calibration, the head turned north, the face back
# in the centre, the victory sign, the final pause with its blinks, then the
# centred face for good. It passes the challenge of seed 7 (turn(n),
# hand(victory)); the frames are the virtual camera's at about 28 a second.
import json, sys
def face(yaw=0.0, pitch=0.0, eyes=0.9, smile=0.1, hand=None):
    e = {"faceDetected": True, "yaw": yaw, "pitch": pitch, "roll": 0.0, "modelYaw": yaw, "modelPitch": pitch,
         "modelRoll": 0.0, "boundingBox": {"left": 0.42, "top": 0.33, "right": 0.58, "bottom": 0.67},
         "faceScore": 0.95, "leftEyeOpenProbability": eyes, "rightEyeOpenProbability": eyes, "smilingProbability": smile}
    if hand: e["handLandmarks"] = hand
    return e
def hand_points(ext):
    wx, wy, size = 0.5, 0.9, 0.1
    pts = [[wx, wy] for _ in range(21)]
    for f in range(4):
        x = wx + (f - 1.5) * size * 0.3
        pts[5 + 4*f] = [x, wy - size*0.5]
        pts[6 + 4*f] = [x, wy - size]
        pts[7 + 4*f] = [x, wy - size*(1.6 if ext[f] else 0.9)]
        pts[8 + 4*f] = [x, wy - size*(2.2 if ext[f] else 0.7)]
    return pts
lines = []
def hold(e, n): lines.append(dict(e, frames=n))
hold({"faceDetected": False}, 60)        # nobody yet
hold(face(), 100)                        # calibration
hold(face(pitch=22.0), 30)               # turn(n)
hold(face(), 60)                         # back to the centre
hold(face(hand=hand_points([True, True, False, False])), 60)  # victory
hold(face(), 40)
for _ in range(8):                       # the final pause's blinks
    hold(face(), 6); hold(face(eyes=0.3), 3)
hold(face(), 1)
if __name__ == "__main__":
    sys.stdout.write("".join(json.dumps(l) + "\n" for l in lines))
