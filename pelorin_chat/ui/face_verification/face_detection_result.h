#pragma once
// The records of one face-mode camera event: head angles, eye and smile
// probabilities, the face contours, the hand landmarks and an embedding.
// Plain values, so the liveness logic and its tests need no camera client.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

namespace app {

// Degrees.
struct FaceAngles {
  double yaw = 0;
  double pitch = 0;
  double roll = 0;
  bool operator==(const FaceAngles&) const = default;
};

// Points are fractions of the camera frame's width and height. The host fills
// nine lists; upperLipBottom, lowerLipTop and the two eyebrow bottoms stay empty.
struct FaceContourData {
  QList<QPointF> faceOval;
  QList<QPointF> leftEye;
  QList<QPointF> rightEye;
  QList<QPointF> upperLipTop;
  QList<QPointF> upperLipBottom;
  QList<QPointF> lowerLipTop;
  QList<QPointF> lowerLipBottom;
  QList<QPointF> noseBridge;
  QList<QPointF> noseBottom;
  QList<QPointF> leftEyebrowTop;
  QList<QPointF> leftEyebrowBottom;
  QList<QPointF> rightEyebrowTop;
  QList<QPointF> rightEyebrowBottom;
};

struct FaceDetectionResult {
  // Smoothed geometric head angles; none without a face or without yaw.
  std::optional<FaceAngles> angles;
  bool faceDetected = false;
  // Left, top, right, bottom as fractions of the frame, each within 0..1.
  std::optional<QRectF> boundingBox;
  std::optional<FaceContourData> contours;
  std::optional<double> leftEyeOpenProbability;
  std::optional<double> rightEyeOpenProbability;
  std::optional<double> smilingProbability;
  // Head-pose model angles in degrees, unsmoothed.
  std::optional<double> modelYaw;
  std::optional<double> modelPitch;
  std::optional<double> modelRoll;
  std::optional<double> faceScore;
  // The 21 hand landmarks in the two coordinate frames the host sends.
  std::optional<QList<QPointF>> handLandmarks;
  std::optional<QList<QPointF>> handLandmarksFrame;
  // The face recognition vector, only in the answer to an embedding request.
  std::optional<QList<double>> embedding;

  // The model's angles when it gave yaw and pitch (roll 0 when it gave none),
  // else the geometric ones. All head-pose logic starts from these.
  std::optional<FaceAngles> effectiveAngles() const {
    if (modelYaw && modelPitch) return FaceAngles{*modelYaw, *modelPitch, modelRoll.value_or(0.0)};
    return angles;
  }
};

}  // namespace app
