/*
 * Works out where a camera frame and its round oval sit in a view, judges from those rectangles
 * whether a face is in place, and draws the guidance on top. Sizes derive from the fitted display
 * rectangle: it gives the oval radius, the radius gives the camera scale, and the scaled rectangle
 * maps frame fractions to view fractions. Checks and painters need the same view size and display
 * rectangle, or decisions and picture drift apart. The painters read their public fields on each
 * call and restore the QPainter afterwards.
 */
#include "ui/face_verification/face_mode/face_overlay_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app_ui_kit/theme.h"

namespace app {

namespace face_geometry {

QRectF cameraDisplayRect(QSizeF view, const std::optional<WinCameraInfo>& camera) {
  if (!camera || camera->width <= 0 || camera->height <= 0 || view.height() <= 0) return QRectF(QPointF(0, 0), view);
  const double a = double(camera->width) / camera->height;
  // A frame wider than the view takes the full width and is centred vertically. A 1280x720 frame
  // in an 800x600 view has a = 1.78 against 1.33, so h = 450 and the result is (0, 75, 800, 450).
  if (a > view.width() / view.height()) {
    const double h = view.width() / a;
    return QRectF(0, (view.height() - h) / 2, view.width(), h);
  }
  const double w = a * view.height();
  return QRectF((view.width() - w) / 2, 0, w, view.height());
}

double cameraScale(const QRectF& display) {
  if (display.height() <= 0) return 1;
  // For an 800x450 display the radius is 247.5, so the scale is 495 / 450 = 1.1. The radius is
  // capped at 0.55 of the height, so the scale cannot exceed 1.1.
  return 2 * FaceOverlayPainter::ovalRadii(display) / display.height();
}

// Scales about the display's centre, which keeps frame and oval concentric. The result may reach
// past the view: 800x450 centred at x = 400 becomes 880 wide, from -40 to 840.
QRectF scaledCameraRect(const QRectF& display) {
  const double s = cameraScale(display);
  const QPointF c = display.center();
  const QSizeF size(display.width() * s, display.height() * s);
  return QRectF(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
}

QRectF adjustBB(const std::optional<QRectF>& box, QSizeF view, const QRectF& display) {
  if (!box || view.width() <= 0 || view.height() <= 0) return QRectF();
  const QRectF s = scaledCameraRect(display);
  const double L = s.left(), T = s.top(), R = s.right(), B = s.bottom();
  const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  // The box goes from frame fractions to view pixels, then to view fractions. With the scaled
  // rectangle at -40 to 840 in an 800 wide view, a left edge of 0.25 gives (220 - 40) / 800 =
  // 0.225. The clamp cuts off parts of the frame that lie outside the view.
  const double left = clamp01((box->left() * (R - L) + L) / view.width());
  const double top = clamp01((box->top() * (B - T) + T) / view.height());
  const double right = clamp01((L + box->right() * (R - L)) / view.width());
  const double bottom = clamp01((T + box->bottom() * (B - T)) / view.height());
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool isFaceFullyVisible(const FaceDetectionResult& event) {
  if (!event.boundingBox) return false;
  const QRectF& box = *event.boundingBox;
  // A box within 2 % of a frame edge counts as cut off, whatever the score or contours say.
  if (box.left() < 0.02 || box.top() < 0.02 || box.right() > 0.98 || box.bottom() > 0.98) return false;
  // A score, when there is one, decides alone. Contours are consulted only without it, and then
  // both eyes, some part of the nose and some part of the lips must be present.
  if (event.faceScore) return *event.faceScore >= 0.85;
  if (!event.contours) return false;
  const FaceContourData& c = *event.contours;
  return !c.leftEye.isEmpty() && !c.rightEye.isEmpty() && (!c.noseBridge.isEmpty() || !c.noseBottom.isEmpty()) &&
         (!c.upperLipTop.isEmpty() || !c.lowerLipBottom.isEmpty());
}

bool handOverlapsFace(const QList<QPointF>& hand, const std::optional<QRectF>& faceBox) {
  if (!faceBox) return false;
  const double left = faceBox->left() - 0.03, top = faceBox->top() - 0.03;
  const double right = faceBox->right() + 0.03, bottom = faceBox->bottom() + 0.03;
  int inside = 0;
  for (const QPointF& p : hand) {
    // Hand points and face box must share one coordinate space. Counting stops at the third hit,
    // so fewer than three points can never overlap.
    if (p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom && ++inside >= 3) return true;
  }
  return false;
}

}  // namespace face_geometry

double relativeLuminance(const QColor& color) {
  // Undoes the sRGB gamma for one channel before weighting. Alpha plays no part, so a translucent
  // colour is judged as if opaque.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QColor faceWarningColor(const QColor& background) {
  return QColor::fromRgba(relativeLuminance(background) > 0.5 ? 0xFFE65100 : 0xFFFFB300);
}

double FaceOverlayPainter::ovalRadii(const QRectF& display) {
  // The result is in view pixels and serves both axes, so the oval is a circle. An 800x450 display
  // gives min(352, 264, 247.5) = 247.5; an empty one gives 0.
  return std::min({0.44 * display.width(), 264.0, 0.55 * display.height()});
}

namespace {

// The squared distance of a view-fraction point from the oval centre, in radii.
double normalisedDistance2(QPointF p, QSizeF view, const QRectF& display, double k) {
  const double r = FaceOverlayPainter::ovalRadii(display);
  const QPointF c = display.center();
  // Dividing the pixel radius by the view's width and height separately keeps the test circular on
  // screen although fractions stretch differently per axis. A result of 1 lies on the edge. A
  // point half a radius away gives 0.25 with k = 1, but about 1.23 with the strict 0.45, and so
  // falls outside.
  const double dx = (p.x() - c.x() / view.width()) / (r / view.width() * k);
  const double dy = (p.y() - c.y() / view.height()) / (r / view.height() * k);
  return dx * dx + dy * dy;
}

}  // namespace

bool FaceOverlayPainter::checkFaceInOval(const QRectF& face, QSizeF view, const QRectF& display, bool strict) {
  const double d = normalisedDistance2(face.center(), view, display, strict ? kStrictFactor : 1.0);
  // An empty display rectangle has radius 0 and makes the distance infinite or NaN; both answer
  // false.
  return !std::isnan(d) && d <= 1;
}

bool FaceOverlayPainter::isFaceMostlyOutside(const QRectF& face, QSizeF view, const QRectF& display) {
  // The zero rectangle that adjustBB returns for no box ends here, so a missing face is not
  // reported as outside.
  if (face.left() >= face.right() || face.top() >= face.bottom()) return false;
  int outside = 0;
  for (const QPointF p : {face.topLeft(), face.topRight(), face.bottomLeft(), face.bottomRight(), face.center()}) {
    if (normalisedDistance2(p, view, display, 1.0) > 1) ++outside;
  }
  // Three of the five points suffice, so a face too large for the oval also counts even when its
  // centre is inside.
  return outside > 2;
}

QFont FaceOverlayPainter::promptFont() {
  QFont font = kit::withEmojiFallback(QFont());
  font.setPixelSize(26);
  font.setWeight(QFont::DemiBold);
  return font;
}

bool FaceOverlayPainter::promptHasShadow(const QColor& color) { return relativeLuminance(color) > 0.5; }

QColor FaceOverlayPainter::timeArcColor(double t, const QColor& progress) {
  // Below 0.35 the colour slides linearly towards red, alpha included: t = 0.175 gives f = 0.5, an
  // even mix.
  const double f = std::clamp(t / 0.35, 0.0, 1.0);
  const QColor red = QColor::fromRgba(0xFFDE3B3B);
  const auto mix = [f](double a, double b) { return a + (b - a) * f; };
  return QColor::fromRgbF(float(mix(red.redF(), progress.redF())), float(mix(red.greenF(), progress.greenF())),
                          float(mix(red.blueF(), progress.blueF())), float(mix(red.alphaF(), progress.alphaF())));
}

// The numbers run clockwise on screen from the lower left. arrowGeometry turns them into angles
// and drawDirectionMarkers repeats the order in its table, so all three must change together.
std::optional<int> FaceOverlayPainter::sectorIndex(FaceDirection direction) {
  switch (direction) {
    case FaceDirection::sw: return 0;
    case FaceDirection::w: return 1;
    case FaceDirection::nw: return 2;
    case FaceDirection::n: return 3;
    case FaceDirection::ne: return 4;
    case FaceDirection::e: return 5;
    case FaceDirection::se: return 6;
    case FaceDirection::s: return 7;
    case FaceDirection::center: return std::nullopt;
  }
  return std::nullopt;
}

FaceOverlayPainter::Arrow FaceOverlayPainter::arrowGeometry(int index, QPointF c, double r, double v) {
  constexpr double pi = std::numbers::pi;
  // Sectors are 45° apart starting at 135°. As y grows downwards, index 0 points to the lower left
  // and index 3, at 270°, straight up.
  const double theta = index * pi / 4 + 3 * pi / 4;
  // easeOut: cubic bezier (0, 0, 0.58, 1), solved for x = v by bisection.
  double lo = 0, hi = 1, s = v;
  for (int i = 0; i < 30; ++i) {
    s = (lo + hi) / 2;
    const double x = 3 * (1 - s) * s * s * 0.58 + s * s * s;
    (x < v ? lo : hi) = s;
  }
  // The curve's height at the solved s is the eased progress; v = 0.5 gives about 0.68, so the
  // arrow moves fast first and settles.
  const double e = 3 * (1 - s) * (1 - s) * s * 0 + 3 * (1 - s) * s * s * 1 + s * s * s;
  Arrow arrow;
  // Fades in over the first 15 % of the pulse and out over the last 30 %. At 0 and 1 the arrow is
  // fully transparent, which hides the jump when a pulse restarts.
  arrow.fade = v < 0.15 ? v / 0.15 : v > 0.7 ? (1 - v) / 0.3 : 1.0;
  const QPointF dir(std::cos(theta), std::sin(theta));
  // The tip travels from 0.64 r to 0.84 r and the tail follows 0.36 r behind, so the arrow stays
  // inside the oval.
  arrow.tip = c + dir * r * (0.64 + 0.2 * e);
  arrow.tail = arrow.tip - dir * 0.36 * r;
  const auto head = [&](double sign) {
    // 0.82 pi is 147.6°, so each head stroke points back from the tip at 32.4° to the shaft.
    const double a = theta + sign * 0.82 * pi;
    return arrow.tip + QPointF(std::cos(a), std::sin(a)) * 0.162 * r;
  };
  arrow.headA = head(1);
  arrow.headB = head(-1);
  return arrow;
}

std::vector<FaceOverlayPainter::Arc> FaceOverlayPainter::arcs() const {
  std::vector<Arc> out;
  // Fractions of 0 or 1 give no arc. Both arcs share one circle and start at the top, so the time
  // arc, added last, covers the calibration arc where they overlap.
  if (calibrationProgress > 0 && calibrationProgress < 1) out.push_back({calibrationProgress, progressColor});
  if (timeLeft && *timeLeft > 0 && *timeLeft < 1) out.push_back({*timeLeft, timeArcColor(*timeLeft, progressColor)});
  return out;
}

std::optional<int> FaceOverlayPainter::arrowSector() const {
  if (!targetDirection) return std::nullopt;
  return sectorIndex(*targetDirection);
}

QColor FaceOverlayPainter::onOverlay() const {
  return relativeLuminance(maskColor) > 0.5 ? QColor::fromRgba(0xDD000000) : QColor(Qt::white);
}

void FaceOverlayPainter::paint(QPainter& painter, QSizeF size) const {
  const double r = ovalRadii(displayRect);
  const QPointF c = displayRect.center();
  const QRectF oval(c.x() - r, c.y() - r, 2 * r, 2 * r);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The mask: the background everywhere but the oval (an even-odd path is the
  // layer-free form of filling the canvas and then clearing the oval).
  QPainterPath mask;
  mask.setFillRule(Qt::OddEvenFill);
  mask.addRect(QRectF(QPointF(0, 0), size));
  mask.addEllipse(oval);
  painter.fillPath(mask, maskColor);

  QColor border;
  // The warning colour shows only while the face is in bounds; noFace and outOfBounds get the same
  // half-transparent neutral border.
  if (borderState == OvalBorderState::inBounds) {
    border = QColor::fromRgba(0xCC7EEF3C);
    if (warning) {
      border = faceWarningColor(maskColor);
      border.setAlphaF(0.9f);
    }
  } else {
    border = onOverlay();
    border.setAlphaF(0.5f);
  }
  painter.setPen(QPen(border, 2.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(oval);

  for (const Arc& arc : arcs()) drawArc(painter, c, r, arc.fraction, arc.color);
  if (const std::optional<int> index = arrowSector()) drawTargetArrow(painter, c, r, *index);
  // An empty set still draws the ticks, all idle; only an absent one hides them. The highlight has
  // no effect without the set.
  if (matched) drawDirectionMarkers(painter, c, r);
  painter.restore();
}

void FaceOverlayPainter::drawArc(QPainter& painter, QPointF c, double r, double fraction, const QColor& color) const {
  QPen pen(color, 3.0);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF box(c.x() - r - 8, c.y() - r - 8, 2 * (r + 8), 2 * (r + 8));
  // Qt's angles run counter-clockwise in 1/16 degree: from 90° (the top), negative is clockwise.
  painter.drawArc(box, 90 * 16, -int(std::lround(fraction * 360 * 16)));
}

void FaceOverlayPainter::drawTargetArrow(QPainter& painter, QPointF c, double r, int index) const {
  const Arrow arrow = arrowGeometry(index, c, r, arrowPulse);
  const auto stroke = [&](QColor color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(arrow.tail, arrow.tip);
    painter.drawLine(arrow.tip, arrow.headA);
    painter.drawLine(arrow.tip, arrow.headB);
  };
  QColor shadow(Qt::black);
  shadow.setAlphaF(float(std::clamp(0.25 * arrow.fade, 0.0, 1.0)));
  // The wider shadow goes first so that it shows as a rim around the white stroke. Widths follow
  // the radius: at r = 200 they are 27.2 and 17.
  stroke(shadow, 1.6 * 0.085 * r);
  QColor white(Qt::white);
  white.setAlphaF(float(std::clamp(0.75 * arrow.fade, 0.0, 1.0)));
  stroke(white, 0.085 * r);
}

void FaceOverlayPainter::drawDirectionMarkers(QPainter& painter, QPointF c, double r) const {
  constexpr double pi = std::numbers::pi;
  constexpr FaceDirection bySector[] = {FaceDirection::sw, FaceDirection::w,  FaceDirection::nw, FaceDirection::n,
                                        FaceDirection::ne, FaceDirection::e, FaceDirection::se, FaceDirection::s};
  QColor idle = onOverlay();
  idle.setAlphaF(0.5f);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 8; ++i) {
    const bool isMatched = matched->contains(bySector[i]);
    // Highlight sets the size and matched sets the colour, so a highlighted sector not yet matched
    // has long ticks in the idle colour.
    const bool big = highlight == bySector[i];
    const double length = big ? 35.2 : isMatched ? 22 : 6;
    const double thickness = big ? 7.2 : 4;
    painter.setBrush(isMatched ? QColor::fromRgba(0xFF7EEF3C) : idle);
    for (int j = 0; j < 5; ++j) {
      // Each sector starts 22.5° before its centre line and holds five ticks 9° apart. The next
      // sector begins 9° after the last tick, so all 40 are evenly spaced.
      const double theta = i * pi / 4 + 5 * pi / 8 + j * pi / 20;
      const QPointF p = c + QPointF(std::cos(theta), std::sin(theta)) * r;
      // The normal (cos θ / r, sin θ / r) normalised is the radial direction.
      const QPointF n(std::cos(theta), std::sin(theta));
      // Half the length plus 6 puts every tick's inner end 6 px outside the oval, so longer ticks
      // grow outwards only.
      const QPointF centre = p + n * (length / 2 + 6);
      painter.save();
      painter.translate(centre);
      painter.rotate(theta * 180 / pi);
      painter.drawRoundedRect(QRectF(-length / 2, -thickness / 2, length, thickness), 2, 2);
      painter.restore();
    }
  }
}

int FaceContourPainter::paint(QPainter& painter, QSizeF size) const {
  if (!contourSet) return 0;
  const double L = cameraRect.left(), T = cameraRect.top(), R = cameraRect.right(), B = cameraRect.bottom();
  // Subtracting from the right edge mirrors x: in a rectangle from -40 to 840, x = 0.25 lands at
  // 620. cameraRect must be the rectangle the picture is drawn into for the contours to fit it.
  const auto map = [&](QPointF p) { return QPointF(R - p.x() * (R - L), T + p.y() * (B - T)); };
  const FaceContourData& c = *contourSet;
  const QColor green = QColor::fromRgba(0xFF00FF00), blue = QColor::fromRgba(0xFF4FC3F7);
  struct Entry {
    const QList<QPointF>* points;
    bool closed;
    QColor dot;
    double radius;
  };
  // Drawing order: face outline, eyes, eyebrows, nose, lips.
  const Entry entries[] = {{&c.faceOval, true, green, 1.5},        {&c.leftEye, true, blue, 1.5},
                           {&c.rightEye, true, blue, 1.5},         {&c.leftEyebrowTop, false, green, 1},
                           {&c.rightEyebrowTop, false, green, 1},  {&c.noseBridge, false, blue, 1.5},
                           {&c.noseBottom, true, blue, 1.5},       {&c.upperLipTop, true, green, 1},
                           {&c.lowerLipBottom, true, green, 1}};
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  int drawn = 0;
  for (const Entry& e : entries) {
    if (referenceLines) {
      // A line needs two points, and this also keeps first() from being called on an empty list.
      if (e.points->size() < 2) continue;
      QPainterPath path(map(e.points->first()));
      for (qsizetype i = 1; i < e.points->size(); ++i) path.lineTo(map(e.points->at(i)));
      if (e.closed) path.closeSubpath();
      const bool outline = e.points == &c.faceOval;
      painter.setPen(QPen(QColor::fromRgba(outline ? 0x9900FFFF : 0x8000FFFF), outline ? 1.5 : 1.0));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
      // Adds one per contour here, however many points it has, while the dot mode adds one per
      // dot.
      ++drawn;
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(e.dot);
      for (const QPointF& point : *e.points) {
        const QPointF p = map(point);
        if (p.x() < 0 || p.x() > size.width() || p.y() < 0 || p.y() > size.height()) continue;
        painter.drawEllipse(p, e.radius, e.radius);
        ++drawn;
      }
    }
  }
  painter.restore();
  return drawn;
}

}  // namespace app
