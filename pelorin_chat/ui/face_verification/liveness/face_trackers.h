#pragma once
// The per-frame face and hand quantities the liveness flow works with:
// calibration of the user's zero pose once the head is held steady, the
// smoothed direction the face points to, identity by embedding similarity,
// nose-against-eyes parallax (a flat picture shows none; only logged) and
// the gesture of a hand. Pure logic on the UI thread; time through Clock.

#include <QList>
#include <QPointF>
#include <optional>
#include <utility>
#include <vector>

#include "ui/face_verification/face_detection_result.h"
#include "ui/face_verification/liveness/liveness_types.h"

namespace app {

class Clock;

// Takes the pose as zero once it has changed by at most 9 degrees between
// consecutive frames for more than 1999 ms, and subtracts it afterwards.
class FaceCalibration {
 public:
  static constexpr double kTolerance = 9.0;
  static constexpr qint64 kSteadyMs = 2000;

  explicit FaceCalibration(Clock& clock) : _clock(clock) {}

  double yawOffset = 0;
  double pitchOffset = 0;
  double rollOffset = 0;
  bool isCalibrated = false;
  qint64 steadySinceMs = 0;  // 0: no steady run
  std::optional<FaceAngles> lastAngles;
  int resetCount = 0;  // steady runs broken by movement
  double lastDeltaYaw = 0;
  double lastDeltaPitch = 0;
  double lastDeltaRoll = 0;

  // True on the frame that calibrates.
  bool updateAutoCalibration(const FaceAngles& angles);
  FaceAngles applyCalibration(const FaceAngles& angles) const;
  // 0..1: 1 once calibrated, 0 without a steady run.
  double progress() const;
  void reset();

 private:
  Clock& _clock;
};

// Calibrates and smooths each frame's angles and names the direction (positive
// yaw points east, positive smoothed pitch south).
class FaceDirectionDetector {
 public:
  explicit FaceDirectionDetector(FaceCalibration& calibration) : _calibration(calibration) {}

  double smoothedYaw = 0;
  double smoothedPitch = 0;
  double smoothedRoll = 0;
  // Set before each frame: the frame carried the model's yaw and pitch.
  bool usesModelAngles = false;

  // The direction and (smoothed yaw, working pitch, smoothed roll).
  std::pair<FaceDirection, FaceAngles> detect(const FaceAngles& angles);
  void reset();

 private:
  FaceCalibration& _calibration;
};

// Compares every embedding with the first usable one (cosine similarity).
class FaceIdentityTracker {
 public:
  static constexpr double kSimilarityThreshold = 0.363;

  std::optional<std::vector<double>> referenceEmbedding;  // unit length
  int comparisons = 0;
  int lowMatches = 0;
  std::optional<double> minSimilarity;

  // The similarity to the reference; none when the embedding became the
  // reference or was unusable (empty, or no finite positive length).
  std::optional<double> feed(const QList<double>& embedding);
  void reset();
};

struct PlanarityResult {
  int sampleCount = 0;
  double yawSlope = 0;
  double pitchSlope = 0;
  double yawCorrelation = 0;
  double pitchCorrelation = 0;
  double yawRange = 0;
  double pitchRange = 0;

  // The slope along the axis the head moved most.
  double score() const;
  bool likelyFlat() const;
};

// Collects (yaw, pitch, nose offset) samples and relates them by least squares.
class FacePlanarityEstimator {
 public:
  // Whether a sample was taken (the contours gave a nose offset).
  bool addSample(const FaceAngles& angles, const FaceContourData& contours);
  // The nose relative to the eye midpoint in the eyes' own axes, in units of
  // the eye distance; none when the eyes or the nose are missing.
  static std::optional<QPointF> noseOffset(const FaceContourData& contours);
  PlanarityResult evaluate() const;
  void reset();
  int sampleCount() const { return int(_yaw.size()); }

 private:
  std::vector<double> _yaw;
  std::vector<double> _pitch;
  std::vector<double> _noseX;
  std::vector<double> _noseY;
};

class HandGestureClassifier {
 public:
  // From the 21 landmarks (wrist 0); none for fewer points or another pattern.
  static std::optional<HandGesture> classify(const QList<QPointF>& landmarks);
};

}  // namespace app
