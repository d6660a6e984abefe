#pragma once
// The face contours the face benchmarks feed: as the host sends them, a few
// points round an ellipse for each feature.

#include <QList>
#include <QPointF>
#include <cmath>

#include "ui/face_verification/face_detection_result.h"

namespace app {

// A contour as the host sends it: 16 points round an ellipse.
inline QList<QPointF> ring(QPointF centre, double rx, double ry, int points = 16) {
  QList<QPointF> out;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points;
    out << QPointF(centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a));
  }
  return out;
}

inline FaceContourData hostContours(double eyeOpen, double mouthWide) {
  FaceContourData c;
  c.faceOval = ring({0.5, 0.5}, 0.25, 0.35, 36);
  c.leftEye = ring({0.4, 0.4}, 0.04, 0.012 * eyeOpen);
  c.rightEye = ring({0.6, 0.4}, 0.04, 0.012 * eyeOpen);
  c.upperLipTop = ring({0.5, 0.7}, 0.07 * mouthWide, 0.01, 11);
  c.lowerLipBottom = ring({0.5, 0.72}, 0.07 * mouthWide, 0.01, 9);
  c.noseBridge = ring({0.5, 0.5}, 0.0, 0.05, 4);
  c.noseBottom = ring({0.5, 0.58}, 0.03, 0.005, 3);
  c.leftEyebrowTop = ring({0.4, 0.33}, 0.05, 0.01, 5);
  c.rightEyebrowTop = ring({0.6, 0.33}, 0.05, 0.01, 5);
  return c;
}

}  // namespace app
