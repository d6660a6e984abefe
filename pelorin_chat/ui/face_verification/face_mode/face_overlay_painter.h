#pragma once
// The drawing over the face camera picture: the geometry that places the
// frame and the oval in the view (shared with the flow's decisions), the oval
// mask with its border, the calibration and time arcs, the turn arrow and the
// legacy sector ticks (FaceOverlayPainter), and the face contours
// (FaceContourPainter). QPainter only; the widgets that hold them are in
// face_mode_view.h.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <optional>
#include <vector>

#include "ui/face_verification/face_camera_records.h"
#include "ui/face_verification/liveness/liveness_types.h"

class QPainter;

namespace app {

enum class OvalBorderState { noFace, inBounds, outOfBounds };

// Where the frame, the oval and a face lie in a view.
namespace face_geometry {
// The frame fitted whole and centred into the view; the whole view without a frame size.
QRectF cameraDisplayRect(QSizeF view, const std::optional<WinCameraInfo>& camera);
// 2r / display height (1 for an empty rectangle): the frame's height then equals the oval's diameter.
double cameraScale(const QRectF& display);
QRectF scaledCameraRect(const QRectF& display);
// The event's box (frame fractions) in view fractions, clamped to 0..1; none gives the zero rectangle.
QRectF adjustBB(const std::optional<QRectF>& box, QSizeF view, const QRectF& display);
bool isFaceFullyVisible(const FaceDetectionResult& event);
// At least 3 hand points inside the face box widened by 0.03.
bool handOverlapsFace(const QList<QPointF>& hand, const std::optional<QRectF>& faceBox);
}  // namespace face_geometry

// The warning colour (hand over the face, face not fully visible) on that background.
QColor faceWarningColor(const QColor& background);
// Relative luminance (WCAG, sRGB).
double relativeLuminance(const QColor& color);

class FaceOverlayPainter {
 public:
  static constexpr double kStrictFactor = 0.45;

  OvalBorderState borderState = OvalBorderState::noFace;
  QRectF displayRect;
  std::optional<QSet<FaceDirection>> matched;
  double calibrationProgress = 0;
  std::optional<FaceDirection> highlight;
  std::optional<FaceDirection> targetDirection;
  std::optional<double> timeLeft;  // evaluated by the screen at paint time
  double arrowPulse = 0;           // the arrow pulse controller's value 0..1
  bool warning = false;
  QColor progressColor = Qt::white;
  QColor maskColor = Qt::black;

  void paint(QPainter& painter, QSizeF size) const;

  // The arcs around the oval that paint() draws: calibration, then time.
  struct Arc {
    double fraction = 0;
    QColor color;
  };
  std::vector<Arc> arcs() const;
  // The sector of the arrow that paint() draws; none for no target or the centre.
  std::optional<int> arrowSector() const;

  // One radius for both axes: min(0.44 w, 264, 0.55 h) of the display rectangle.
  static double ovalRadii(const QRectF& display);
  // The face rectangle (view fractions) centre inside the oval, its radius times 0.45 when strict.
  static bool checkFaceInOval(const QRectF& face, QSizeF view, const QRectF& display, bool strict);
  // More than 2 of the rectangle's corners and centre outside the oval.
  static bool isFaceMostlyOutside(const QRectF& face, QSizeF view, const QRectF& display);
  // 26 px semibold with the emoji fallback; the shadow (black54, blur 8) applies to light colours.
  static QFont promptFont();
  static bool promptHasShadow(const QColor& color);
  // The time arc's colour for t: the progress colour above 35 %, reddening below.
  static QColor timeArcColor(double t, const QColor& progress);
  // Sector index of a direction (sw 0 … s 7); none for the centre.
  static std::optional<int> sectorIndex(FaceDirection direction);
  struct Arrow {
    QPointF tip, tail, headA, headB;
    double fade = 0;
  };
  static Arrow arrowGeometry(int index, QPointF centre, double r, double pulse);

 private:
  QColor onOverlay() const;
  void drawArc(QPainter& painter, QPointF c, double r, double fraction, const QColor& color) const;
  void drawTargetArrow(QPainter& painter, QPointF c, double r, int index) const;
  void drawDirectionMarkers(QPainter& painter, QPointF c, double r) const;
};

class FaceContourPainter {
 public:
  std::optional<FaceContourData> contourSet;
  QRectF cameraRect;
  bool referenceLines = false;  // true: calibration lines; false: live dots

  // Mirrored horizontally like the picture; dots outside the canvas are skipped.
  // Returns how many dots or line segments were drawn.
  int paint(QPainter& painter, QSizeF size) const;
};

}  // namespace app
