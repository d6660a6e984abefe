/*
 * Turns each frame's face angles, contours, embeddings and hand landmarks into a rest pose, a
 * direction, an identity similarity, a flatness measure and a gesture. Calibration waits for a
 * still head and stores its angles as offsets; the direction detector subtracts them before
 * smoothing, so until calibration succeeds its directions are relative to the raw zero. The
 * identity and planarity trackers gather data across frames until reset, while the gesture
 * classifier judges one set of landmarks and keeps nothing.
 */
#include "ui/face_verification/liveness/face_trackers.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

#include "app_core_kit/clock.h"

namespace app {

namespace {

qint64 nowMs(const Clock& clock) { return clock.nowMicros() / 1000; }

// Least-squares slope of y on x.
double leastSquaresSlope(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n = x.size();
  if (n <= 1) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double d = double(n) * sxx - sx * sx;
  // When all x are equal no line can be fitted, so 0 stands for "no slope" instead of a division
  // by zero.
  if (std::abs(d) < 1e-9) return 0;
  return (double(n) * sxy - sx * sy) / d;
}

// Pearson correlation. Both vectors must have the same length, since y is read up to the size of
// x.
double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  const size_t n = x.size();
  if (n <= 1) return 0;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    syy += y[i] * y[i];
    sxy += x[i] * y[i];
  }
  const double product = (double(n) * sxx - sx * sx) * (double(n) * syy - sy * sy);
  // Rounding can push a product that should be zero slightly below it, and the square root would
  // then be NaN.
  const double d = std::sqrt(std::max(product, 0.0));
  if (d < 1e-9) return 0;
  return std::clamp((double(n) * sxy - sx * sy) / d, -1.0, 1.0);
}

double range(const std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return *hi - *lo;
}

std::optional<QPointF> centroid(const QList<QPointF>& points) {
  if (points.isEmpty()) return std::nullopt;
  double x = 0, y = 0;
  for (const QPointF& p : points) {
    x += p.x();
    y += p.y();
  }
  return QPointF(x / double(points.size()), y / double(points.size()));
}

}  // namespace

// Fed once per frame; returns true only on the frame that completes a steady run. Each frame is
// compared with the one before, not with the start of the run, so a slow drift does not break it.
bool FaceCalibration::updateAutoCalibration(const FaceAngles& angles) {
  const qint64 now = nowMs(_clock);
  if (lastAngles) {
    lastDeltaYaw = std::abs(angles.yaw - lastAngles->yaw);
    lastDeltaPitch = std::abs(angles.pitch - lastAngles->pitch);
    lastDeltaRoll = std::abs(angles.roll - lastAngles->roll);
    if (lastDeltaYaw > kTolerance || lastDeltaPitch > kTolerance || lastDeltaRoll > kTolerance) {
      // Only a jump that ends a run counts as a reset; further jumps while the head is still
      // moving do not.
      const bool hadRun = steadySinceMs != 0;
      steadySinceMs = 0;
      if (hadRun) ++resetCount;
      lastAngles = angles;
      return false;
    }
  }
  lastAngles = angles;
  // 0 means no run, so after a jump the next calm frame starts the clock. The offsets come from
  // the last frame of the run, not from a mean.
  if (steadySinceMs == 0) {
    steadySinceMs = now;
  } else if (now - steadySinceMs > kSteadyMs - 1) {
    yawOffset = angles.yaw;
    pitchOffset = angles.pitch;
    rollOffset = angles.roll;
    isCalibrated = true;
    steadySinceMs = 0;
    return true;
  }
  return false;
}

FaceAngles FaceCalibration::applyCalibration(const FaceAngles& angles) const {
  if (!isCalibrated) return angles;
  return FaceAngles{angles.yaw - yawOffset, angles.pitch - pitchOffset, angles.roll - rollOffset};
}

double FaceCalibration::progress() const {
  // Must come first: success sets steadySinceMs back to 0, which would otherwise read as no
  // progress.
  if (isCalibrated) return 1;
  if (steadySinceMs == 0) return 0;
  return std::clamp(double(nowMs(_clock) - steadySinceMs) / double(kSteadyMs), 0.0, 1.0);
}

void FaceCalibration::reset() {
  yawOffset = pitchOffset = rollOffset = 0;
  isCalibrated = false;
  resetCount = 0;
  steadySinceMs = 0;
  lastAngles.reset();
}

std::pair<FaceDirection, FaceAngles> FaceDirectionDetector::detect(const FaceAngles& angles) {
  const FaceAngles calibrated = _calibration.applyCalibration(angles);
  // Each frame closes 85% of the gap: from 0, a steady yaw of 10 gives 8.5, then 9.775. Pitch
  // changes sign here, so negative means north from this point on.
  smoothedYaw += (calibrated.yaw - smoothedYaw) * 0.85;
  smoothedPitch += (-calibrated.pitch - smoothedPitch) * 0.85;
  smoothedRoll += (calibrated.roll - smoothedRoll) * 0.85;
  const double pitch = (smoothedPitch < 0 && !usesModelAngles) ? smoothedPitch * 1.8 : smoothedPitch;

  // Horizontal part: 1 east, -1 west; vertical part: 1 south, -1 north.
  int horizontal = smoothedYaw > 2 ? 1 : (smoothedYaw < -2 ? -1 : 0);
  int vertical = pitch > 2 ? 1 : (pitch < -2 ? -1 : 0);
  // A diagonal stays only while neither axis clearly dominates. With yaw 5, pitch -7 exceeds 1.2 *
  // 5 and gives north, while pitch 7 stays below 1.8 * 5 and gives south-east.
  if (horizontal != 0 && vertical != 0) {
    const double g = std::abs(smoothedYaw);
    const double h = std::abs(pitch);
    if (h > (vertical < 0 ? 1.2 : 1.8) * g) {
      horizontal = 0;
    } else if (g > 1.8 * h) {
      vertical = 0;
    }
  }
  static constexpr FaceDirection kTable[3][3] = {
      // horizontal: west, none, east
      {FaceDirection::nw, FaceDirection::n, FaceDirection::ne},      // north
      {FaceDirection::w, FaceDirection::center, FaceDirection::e},   // none
      {FaceDirection::sw, FaceDirection::s, FaceDirection::se},      // south
  };
  return {kTable[vertical + 1][horizontal + 1], FaceAngles{smoothedYaw, pitch, smoothedRoll}};
}

void FaceDirectionDetector::reset() { smoothedYaw = smoothedPitch = smoothedRoll = 0; }

// The first usable embedding becomes the unit-length reference and yields no result; later ones
// return their cosine similarity to it. With reference (3, 4), stored as (0.6, 0.8), the input (4,
// 3) gives 4.8 / 5 = 0.96.
std::optional<double> FaceIdentityTracker::feed(const QList<double>& embedding) {
  if (embedding.isEmpty()) return std::nullopt;
  double sumSquares = 0;
  for (double v : embedding) sumSquares += v * v;
  // Rejecting zero and non-finite input here keeps the divisions by length valid and NaN out of
  // the reference and the counters.
  if (!std::isfinite(sumSquares) || sumSquares <= 0) return std::nullopt;
  const double length = std::sqrt(sumSquares);
  if (!referenceEmbedding) {
    std::vector<double> unit;
    unit.reserve(size_t(embedding.size()));
    for (double v : embedding) unit.push_back(v / length);
    referenceEmbedding = std::move(unit);
    return std::nullopt;
  }
  const size_t n = std::min(referenceEmbedding->size(), size_t(embedding.size()));
  const double* reference = referenceEmbedding->data();
  const double* values = embedding.constData();
  double dot = 0;
  for (size_t i = 0; i < n; ++i) dot += reference[i] * values[i];
  const double similarity = dot / length;
  ++comparisons;
  if (!minSimilarity || similarity < *minSimilarity) minSimilarity = similarity;
  if (similarity < kSimilarityThreshold) ++lowMatches;
  return similarity;
}

void FaceIdentityTracker::reset() {
  referenceEmbedding.reset();
  comparisons = 0;
  lowMatches = 0;
  minSimilarity.reset();
}

// Uses the axis with the wider movement, as its slope rests on more evidence; a tie goes to yaw.
double PlanarityResult::score() const { return yawRange >= pitchRange ? std::abs(yawSlope) : std::abs(pitchSlope); }

// A protruding nose shifts against the eyes as the head turns, while on a flat picture it hardly
// does. False can also mean too little data: 11 samples or a range of 9 never count as flat.
bool PlanarityResult::likelyFlat() const {
  return sampleCount > 11 && std::max(yawRange, pitchRange) >= 10 && score() < 0.004;
}

// Nose position relative to the midpoint of the eyes, along and across the eye line, in units of
// eye distance. This cancels face position, size and in-plane tilt. Eyes at (0, 0) and (10, 0)
// with the nose at (6, 5) give (0.1, 0.5).
std::optional<QPointF> FacePlanarityEstimator::noseOffset(const FaceContourData& contours) {
  const std::optional<QPointF> left = centroid(contours.leftEye);
  const std::optional<QPointF> right = centroid(contours.rightEye);
  std::optional<QPointF> nose = centroid(contours.noseBottom);
  if (!nose && !contours.noseBridge.isEmpty()) nose = contours.noseBridge.last();
  if (!left || !right || !nose) return std::nullopt;
  const QPointF between = *right - *left;
  const double d = std::hypot(between.x(), between.y());
  if (d < 0.0001) return std::nullopt;
  const QPointF u = between / d;
  const QPointF w = *nose - (*left + *right) / 2.0;
  return QPointF((w.x() * u.x() + w.y() * u.y()) / d, (w.y() * u.x() - w.x() * u.y()) / d);
}

// Appends to all four vectors or to none, so equal indexes always belong to the same frame.
bool FacePlanarityEstimator::addSample(const FaceAngles& angles, const FaceContourData& contours) {
  const std::optional<QPointF> offset = noseOffset(contours);
  if (!offset) return false;
  _yaw.push_back(angles.yaw);
  _pitch.push_back(angles.pitch);
  _noseX.push_back(offset->x());
  _noseY.push_back(offset->y());
  return true;
}

PlanarityResult FacePlanarityEstimator::evaluate() const {
  if (_yaw.empty()) return {};
  PlanarityResult result;
  result.sampleCount = int(_yaw.size());
  result.yawSlope = leastSquaresSlope(_yaw, _noseX);
  result.yawCorrelation = correlation(_yaw, _noseX);
  result.pitchSlope = leastSquaresSlope(_pitch, _noseY);
  result.pitchCorrelation = correlation(_pitch, _noseY);
  result.yawRange = range(_yaw);
  result.pitchRange = range(_pitch);
  return result;
}

void FacePlanarityEstimator::reset() {
  _yaw.clear();
  _pitch.clear();
  _noseX.clear();
  _noseY.clear();
}

std::optional<HandGesture> HandGestureClassifier::classify(const QList<QPointF>& landmarks) {
  if (landmarks.size() < 21) return std::nullopt;
  const QPointF wrist = landmarks[0];
  auto distance = [&wrist](const QPointF& p) { return std::hypot(p.x() - wrist.x(), p.y() - wrist.y()); };
  // Index, middle, ring, little: tip and the joint below it.
  static constexpr int kTips[4] = {8, 12, 16, 20};
  static constexpr int kJoints[4] = {6, 10, 14, 18};
  bool extended[4];
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    // Comparing two distances from the wrist makes the test independent of hand size: with the
    // joint at 100, a tip at 130 is extended and one at 115 is not.
    extended[i] = distance(landmarks[kTips[i]]) > 1.2 * distance(landmarks[kJoints[i]]);
    if (extended[i]) ++count;
  }
  if (count == 4) return HandGesture::openPalm;
  if (count == 0) return HandGesture::fist;
  if (count == 2 && extended[0] && extended[1]) return HandGesture::victory;
  // Any other mix, such as one or three extended fingers, is no gesture rather than the nearest
  // match.
  return std::nullopt;
}

}  // namespace app
