// The face trackers: calibration's steady run, direction smoothing and
// sectors, identity similarity, planarity by least squares, hand gestures.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/fake_clock.h"
#include "ui/face_verification/liveness/face_trackers.h"
#include "ui/face_verification/liveness/test/liveness_frames.h"

namespace {

using namespace app;
using namespace std::chrono_literals;

// Each frame is compared with the one before it, not with the start of the run: the yaw drifts 24
// degrees in total, yet no single step exceeds 8, so the run survives.
TEST(FaceCalibration, SmallStepsKeepTheRunAndAJumpBreaksIt) {
  testing_support::FakeClock clock;
  FaceCalibration calibration(clock);
  for (double yaw : {0.0, 8.0, 16.0, 24.0}) {
    EXPECT_FALSE(calibration.updateAutoCalibration({yaw, 0, 0}));
    clock.advance(100ms);
  }
  const qint64 runStart = calibration.steadySinceMs;
  // Zero in steadySinceMs means that no run is under way, so this check also relies on the fake
  // clock not starting at zero.
  EXPECT_NE(runStart, 0);
  EXPECT_EQ(calibration.resetCount, 0);
  EXPECT_DOUBLE_EQ(calibration.lastDeltaYaw, 8);
  // A jump of 9.5 breaks the run that had started …
  EXPECT_FALSE(calibration.updateAutoCalibration({33.5, 0, 0}));
  // The frame that jumps does not open a new run itself; it leaves the marker at zero.
  EXPECT_EQ(calibration.steadySinceMs, 0);
  EXPECT_EQ(calibration.resetCount, 1);
  // … and another jump right after it counts nothing: no run had started.
  EXPECT_FALSE(calibration.updateAutoCalibration({33.5, 9.5, 0}));
  EXPECT_EQ(calibration.resetCount, 1);
  // Roll alone jumps here, from 0 to -9.5, and the stored delta is its magnitude, 9.5.
  EXPECT_FALSE(calibration.updateAutoCalibration({33.5, 9.5, -9.5}));
  EXPECT_EQ(calibration.resetCount, 1);
  EXPECT_DOUBLE_EQ(calibration.lastDeltaRoll, 9.5);
}

TEST(FaceCalibration, CalibratesOnTheFirstFramePast1999Ms) {
  testing_support::FakeClock clock;
  FaceCalibration calibration(clock);
  EXPECT_EQ(calibration.progress(), 0);
  EXPECT_FALSE(calibration.updateAutoCalibration({1, 2, 3}));
  clock.advance(1000ms);
  // No frame arrived since the clock moved, so progress() reads the clock itself: 1000 ms of the
  // 2000 ms needed gives 0.5.
  EXPECT_DOUBLE_EQ(calibration.progress(), 0.5);
  EXPECT_FALSE(calibration.updateAutoCalibration({2, 3, 4}));
  clock.advance(999ms);
  EXPECT_FALSE(calibration.updateAutoCalibration({3, 4, 5}));
  const FaceAngles before = calibration.applyCalibration({10, 10, 10});
  EXPECT_EQ(before.yaw, 10);  // not calibrated: unchanged
  clock.advance(1ms);
  EXPECT_TRUE(calibration.updateAutoCalibration({4, 5, 6}));
  EXPECT_TRUE(calibration.isCalibrated);
  EXPECT_EQ(calibration.progress(), 1);
  // Finishing clears the run marker, so the progress of 1 just above cannot come from elapsed
  // time; it follows from being calibrated.
  EXPECT_EQ(calibration.steadySinceMs, 0);
  // The offsets are the angles of the frame that completed the run, {4, 5, 6}, not the first frame
  // or an average: 10 - 4 = 6, 10 - 5 = 5, 10 - 6 = 4.
  const FaceAngles after = calibration.applyCalibration({10, 10, 10});
  EXPECT_EQ(after.yaw, 6);
  EXPECT_EQ(after.pitch, 5);
  EXPECT_EQ(after.roll, 4);
  calibration.reset();
  EXPECT_FALSE(calibration.isCalibrated);
  EXPECT_EQ(calibration.applyCalibration({10, 10, 10}).yaw, 10);
  EXPECT_EQ(calibration.progress(), 0);
}

TEST(FaceDirectionDetector, SmoothsInvertsPitchAndNamesTheDirection) {
  testing_support::FakeClock clock;
  FaceCalibration calibration(clock);
  FaceDirectionDetector detector(calibration);
  // Calibrated pitch +10 from rest: smoothed -8.5, working -15.3 without model angles.
  auto [direction, angles] = detector.detect({0, 10, 0});
  EXPECT_EQ(direction, FaceDirection::n);
  // The new sample weighs 0.85 and the rest position is 0, so the negated pitch gives 0.85 * -10 =
  // -8.5. The working pitch is that times 1.8, which is -15.3.
  EXPECT_DOUBLE_EQ(detector.smoothedPitch, -8.5);
  EXPECT_DOUBLE_EQ(angles.pitch, -15.3);
  EXPECT_EQ(faceDirectionText(direction), QStringLiteral("FaceDirection.n"));

  struct Row {
    double yaw, workingPitch;
    FaceDirection direction;
  };
  using D = FaceDirection;
  // Rows sit close to the sector borders. A yaw of 4 is half of 8 and stays s, but is more than
  // half of 7 and turns to se. The ratio alone does not decide, since {3, -4} is still n. A single
  // axis at 3 leaves the center, while 1.9 on both does not.
  for (const Row& row : std::vector<Row>{{3, -4, D::n},
                                         {10, 4, D::e},
                                         {1.9, 1.9, D::center},
                                         {4, 8, D::s},
                                         {4, 7, D::se},
                                         {-4, -4, D::nw},
                                         {-8, 4, D::w},
                                         {-3, 0, D::w}}) {
    // Without a reset the previous row would bleed into this one through the smoothing, and the
    // division by 0.85 below would no longer cancel out.
    detector.reset();
    detector.usesModelAngles = true;  // the working pitch is the smoothed one
    // A wanted working pitch of 4 is fed as -4 / 0.85: the detector flips the sign and scales by
    // 0.85, which gives 4 again.
    const auto [seen, out] = detector.detect({row.yaw / 0.85, -row.workingPitch / 0.85, 0});
    EXPECT_EQ(seen, row.direction) << row.yaw << "," << row.workingPitch;
    EXPECT_NEAR(out.yaw, row.yaw, 1e-9);
    EXPECT_NEAR(out.pitch, row.workingPitch, 1e-9);
  }
}

TEST(FaceDirectionDetector, UsesTheSharedCalibration) {
  testing_support::FakeClock clock;
  FaceCalibration calibration(clock);
  calibration.updateAutoCalibration({20, 0, 0});
  clock.advance(2000ms);
  // An assertion, because the check below means nothing unless the offset of 20 is in place. With
  // it the detector sees 20 - 20 = 0; without it the yaw would smooth to 17, far from the center.
  ASSERT_TRUE(calibration.updateAutoCalibration({20, 0, 0}));
  FaceDirectionDetector detector(calibration);
  EXPECT_EQ(detector.detect({20, 0, 0}).first, FaceDirection::center);
}

TEST(FaceIdentityTracker, CosineAgainstTheFirstUsableEmbedding) {
  FaceIdentityTracker tracker;
  EXPECT_EQ(tracker.feed({}), std::nullopt);
  EXPECT_EQ(tracker.feed({0, 0, 0}), std::nullopt);  // ignored
  EXPECT_EQ(tracker.feed({std::nan(""), 1}), std::nullopt);
  EXPECT_FALSE(tracker.referenceEmbedding);
  EXPECT_EQ(tracker.feed({3, 4, 0}), std::nullopt);  // the reference
  ASSERT_TRUE(tracker.referenceEmbedding);
  // The reference is stored at unit length: {3, 4, 0} / 5 = {0.6, 0.8, 0}.
  EXPECT_DOUBLE_EQ((*tracker.referenceEmbedding)[1], 0.8);
  EXPECT_DOUBLE_EQ(*tracker.feed({6, 8, 0}), 1.0);
  EXPECT_EQ(tracker.lowMatches, 0);
  EXPECT_DOUBLE_EQ(*tracker.feed({-3, -4, 0}), -1.0);
  EXPECT_EQ(tracker.lowMatches, 1);
  // Neither the ignored embeddings nor the one that became the reference count as comparisons.
  EXPECT_EQ(tracker.comparisons, 2);
  EXPECT_DOUBLE_EQ(*tracker.minSimilarity, -1.0);
  // Different lengths: over the shorter one ({3, 4} of the reference against {1}).
  EXPECT_DOUBLE_EQ(*tracker.feed({2}), 0.6);
  // Only the dot product stops at the shorter length; each norm covers its whole vector. Here the
  // dot product is 0.8 and the 5 still counts in the norm, sqrt(1 + 25). The result, about 0.157,
  // is a low match, while the 0.6 before it was not.
  EXPECT_DOUBLE_EQ(*tracker.feed({0, 1, 0, 5}), 0.8 / std::sqrt(26.0));
  EXPECT_EQ(tracker.lowMatches, 2);
  tracker.reset();
  EXPECT_EQ(tracker.feed({1, 0}), std::nullopt);
  EXPECT_EQ(tracker.comparisons, 0);
}

TEST(FacePlanarityEstimator, SamplesNeedEyesAndANose) {
  using liveness_test::contoursWith;
  const FaceContourData contours = contoursWith(0.3, 0.5, QPointF(0.1, 0.4));
  const std::optional<QPointF> offset = FacePlanarityEstimator::noseOffset(contours);
  ASSERT_TRUE(offset);
  EXPECT_NEAR(offset->x(), 0.1, 1e-9);
  EXPECT_NEAR(offset->y(), 0.4, 1e-9);
  FaceContourData bridgeOnly = contours;
  bridgeOnly.noseBottom.clear();
  EXPECT_EQ(FacePlanarityEstimator::noseOffset(bridgeOnly), std::nullopt);
  // With noseBottom empty, the last bridge point stands in for the nose: 0.02 short of the eye
  // midpoint at 0.45, over an eye distance of 0.2, gives -0.1.
  bridgeOnly.noseBridge = {QPointF(0.1, 0.1), QPointF(0.45 - 0.02, 0.415)};
  EXPECT_NEAR(FacePlanarityEstimator::noseOffset(bridgeOnly)->x(), -0.1, 1e-9);
  FaceContourData sameEyes = contours;
  // Coinciding eyes have no distance between them, and the offset is measured in eye distances.
  sameEyes.rightEye = sameEyes.leftEye;
  EXPECT_EQ(FacePlanarityEstimator::noseOffset(sameEyes), std::nullopt);

  FacePlanarityEstimator estimator;
  EXPECT_FALSE(estimator.addSample({1, 2, 0}, FaceContourData{}));
  EXPECT_EQ(estimator.evaluate().sampleCount, 0);
  EXPECT_TRUE(estimator.addSample({5, -3, 0}, contours));
  const PlanarityResult one = estimator.evaluate();
  EXPECT_EQ(one.sampleCount, 1);
  // A single sample has no spread to fit a line through, so slopes and correlations are reported
  // as 0 instead of dividing by zero.
  EXPECT_EQ(one.yawSlope, 0);
  EXPECT_EQ(one.pitchSlope, 0);
  EXPECT_EQ(one.yawCorrelation, 0);
  EXPECT_EQ(one.pitchCorrelation, 0);
  EXPECT_EQ(one.yawRange, 0);
  EXPECT_EQ(one.pitchRange, 0);
}

TEST(FacePlanarityEstimator, SlopesCorrelationsAndFlatness) {
  using liveness_test::contoursWith;
  // The nose moves 0.003 eye distances per degree of yaw against it (and
  // 0.01 per degree of pitch): a face with depth would show much more.
  auto feed = [](FacePlanarityEstimator& estimator, int samples) {
    for (int i = 0; i < samples; ++i) {
      // Yaw runs evenly from -10 to 10 with both ends included, so the range is 20 for any count;
      // samples must be at least 2.
      const double yaw = -10 + 20.0 * i / (samples - 1);
      const double pitch = -2.5 + 5.0 * (i % 2);
      estimator.addSample({yaw, pitch, 0}, contoursWith(0.3, 0.5, QPointF(-0.003 * yaw, 0.5 + 0.01 * pitch)));
    }
  };
  FacePlanarityEstimator eleven;
  feed(eleven, 11);
  // Same slopes and ranges as the twelve below, so the sample count alone makes the difference.
  EXPECT_FALSE(eleven.evaluate().likelyFlat());
  FacePlanarityEstimator twelve;
  feed(twelve, 12);
  const PlanarityResult result = twelve.evaluate();
  EXPECT_EQ(result.sampleCount, 12);
  EXPECT_NEAR(result.yawSlope, -0.003, 1e-9);
  EXPECT_NEAR(result.yawCorrelation, -1, 1e-9);
  EXPECT_NEAR(result.pitchSlope, 0.01, 1e-9);
  EXPECT_NEAR(result.pitchCorrelation, 1, 1e-9);
  EXPECT_NEAR(result.yawRange, 20, 1e-9);
  EXPECT_NEAR(result.pitchRange, 5, 1e-9);
  // The score is the absolute slope of the axis that moved more: yaw spans 20 against 5 for pitch,
  // so 0.003 counts and not 0.01.
  EXPECT_NEAR(result.score(), 0.003, 1e-9);
  EXPECT_TRUE(result.likelyFlat());

  struct Row {
    PlanarityResult result;
    bool flat;
  };
  // The values are positional: count, yaw and pitch slope, two correlations, yaw and pitch range.
  // Correlations of 0 in the flat rows show that the verdict does not depend on them.
  for (const Row& row : std::vector<Row>{
           {{12, -0.003, 0, 0, 0, 20, 5}, true},
           {{11, -0.003, 0, 0, 0, 20, 5}, false},   // too few samples
           {{12, -0.004, 0, 0, 0, 20, 5}, false},   // enough parallax
           {{12, 0.001, 0, 0, 0, 9.9, 5}, false},   // too little movement
           {{12, 0.5, 0.002, 0, 0, 5, 12}, true},   // pitch moved most: its slope counts
       }) {
    EXPECT_EQ(row.result.likelyFlat(), row.flat) << row.result.sampleCount << " " << row.result.yawSlope;
  }
}

// 21 landmarks: the wrist at the origin, each joint at distance 1 and each
// tip at 1.5 (extended) or 1.1 (curled), finger by finger.
QList<QPointF> hand(bool index, bool middle, bool ring, bool little) {
  // Points left at the origin, the thumb's among them, play no part in the gestures. Finger 0 uses
  // joint 6 and tip 8, finger 3 joint 18 and tip 20. The angle only spreads the fingers and leaves
  // the distances unchanged.
  QList<QPointF> points(21, QPointF(0, 0));
  const bool extended[4] = {index, middle, ring, little};
  for (int finger = 0; finger < 4; ++finger) {
    const double angle = 0.3 * finger;
    const QPointF direction(std::cos(angle), std::sin(angle));
    points[6 + 4 * finger] = direction;
    points[8 + 4 * finger] = direction * (extended[finger] ? 1.5 : 1.1);
  }
  return points;
}

TEST(HandGestureClassifier, NamesTheThreeGesturesAndNothingElse) {
  struct Row {
    QList<QPointF> landmarks;
    std::optional<HandGesture> gesture;
  };
  for (const Row& row : std::vector<Row>{
           {hand(true, true, true, true), HandGesture::openPalm},
           {hand(true, true, false, false), HandGesture::victory},
           {hand(false, false, false, false), HandGesture::fist},
           {hand(true, false, true, false), std::nullopt},
           {hand(true, false, false, false), std::nullopt},
           {hand(true, true, true, false), std::nullopt},
           {hand(false, true, true, false), std::nullopt},
           {hand(true, true, true, true).mid(0, 20), std::nullopt},
       }) {
    EXPECT_EQ(HandGestureClassifier::classify(row.landmarks), row.gesture);
  }
  // Exactly 1.2 times the joint's distance is not extended.
  QList<QPointF> edge = hand(false, false, false, false);
  // The index joint lies at (1, 0), so the ratio is exactly 1.2. Were it taken as extended, the
  // index alone would be up and the result would be nullopt, not a fist.
  edge[8] = QPointF(1.2, 0);
  EXPECT_EQ(HandGestureClassifier::classify(edge), HandGesture::fist);
}

}  // namespace
