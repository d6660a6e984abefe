#pragma once
// Frames and contours for the liveness tests: a face frame at given angles,
// a hand frame, and contours whose eye, mouth and nose measures are chosen.

#include <QList>
#include <QPointF>
#include <optional>

#include "ui/face_verification/liveness/face_liveness_challenge.h"

namespace liveness_test {

using app::FaceAngles;
using app::FaceContourData;
using app::HandGesture;
using app::LivenessFrame;

// Smoothed and raw calibrated angles alike.
inline LivenessFrame faceAt(double yaw, double pitch) {
  LivenessFrame frame;
  frame.smoothed = FaceAngles{yaw, pitch, 0};
  frame.rawCalibrated = FaceAngles{yaw, pitch, 0};
  return frame;
}

inline LivenessFrame withEyes(LivenessFrame frame, double left, double right) {
  frame.leftEyeOpenProbability = left;
  frame.rightEyeOpenProbability = right;
  return frame;
}

inline LivenessFrame withSmile(LivenessFrame frame, double probability) {
  frame.smilingProbability = probability;
  return frame;
}

inline LivenessFrame handFrame(std::optional<HandGesture> gesture, bool inFrame = true) {
  LivenessFrame frame;
  frame.handGesture = gesture;
  frame.handInFrame = inFrame;
  return frame;
}

// Four points of an eye box of width 0.1 and the given height / width ratio.
inline QList<QPointF> eyeBox(double left, double top, double ratio) {
  const double width = 0.1;
  return {QPointF(left, top + width * ratio / 2), QPointF(left + width / 2, top),
          QPointF(left + width, top + width * ratio / 2), QPointF(left + width / 2, top + width * ratio)};
}

// Eyes 0.2 apart (first points at x 0.3 and 0.5) with the given ratio, an
// upper lip whose x extent is mouthRatio times that distance, and the nose
// bottom at the given offset (in eye distances) from the eye midpoint.
inline FaceContourData contoursWith(double earRatio, double mouthRatio = 0.5, QPointF noseOffset = {0, 0.5}) {
  FaceContourData contours;
  contours.leftEye = eyeBox(0.3, 0.4, earRatio);
  contours.rightEye = eyeBox(0.5, 0.4, earRatio);
  const double eyes = 0.2;
  contours.upperLipTop = {QPointF(0.5 - mouthRatio * eyes / 2, 0.7), QPointF(0.5, 0.69),
                          QPointF(0.5 + mouthRatio * eyes / 2, 0.7)};
  // Eye centroids: (0.35, 0.4 + 0.05 ratio) and (0.55, ...): midpoint x 0.45, distance 0.2.
  const QPointF mid(0.45, 0.4 + 0.05 * earRatio);
  contours.noseBottom = {mid + noseOffset * eyes};
  contours.faceOval = {QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.9), QPointF(0.2, 0.9)};
  return contours;
}

}  // namespace liveness_test
