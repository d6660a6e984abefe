/*
 * Shows a picture that can be zoomed around a point and panned, using the smallest decoded copy
 * that is sharp enough. setPreview starts a picture with one copy and addLevel adds others, kept
 * sorted by width for levelFor. Wheel and pinch go through zoomTo and drags through panBy; both
 * end in clampOffset, so the picture cannot be moved off beyond its edges. Geometry is computed
 * from _fullSize, not from the copy in use, so a sharper copy replaces a coarse one without a
 * jump.
 */
#include "ui/media_viewers/zoomable_image_view.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "app_ui_kit/theme.h"

namespace app {

ZoomableImageView::ZoomableImageView(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the widget before painting, so paintEvent must fill the whole exposed
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ZoomableImageView::setPreview(const QImage& preview, QSize fullSize) {
  _levels = {preview};
  _fullSize = fullSize.isValid() ? fullSize : preview.size();
  // Set directly, not through setZoom, so no scaleStateChanged is emitted here.
  _zoom = 1.0;
  _offset = {};
  update();
}

void ZoomableImageView::addLevel(const QImage& level) {
  if (level.isNull()) return;
  if (_levels.isEmpty()) {
    setPreview(level, level.size());
    return;
  }
  // Ascending width is what levelFor relies on. A copy as wide as an existing one goes in front of
  // it.
  auto at = std::lower_bound(_levels.begin(), _levels.end(), level.width(),
                             [](const QImage& image, int width) { return image.width() < width; });
  _levels.insert(at, level);
  update();
}

// Needs at least one level. For a full width of 4000 and levels of 1000 and 2000, a request for
// 0.4 skips the first (0.2525) and takes the second (0.505). The 1 % margin accepts a copy that
// rounding left slightly too narrow.
const QImage& ZoomableImageView::levelFor(qreal devicePixels) const {
  // The smallest decode in which a view pixel still covers at least one of its pixels.
  for (const QImage& level : _levels) {
    if (qreal(level.width()) / _fullSize.width() * 1.01 >= devicePixels) return level;
  }
  return _levels.last();
}

// The smaller ratio makes the whole picture fit: 4000 x 2000 in an 800 x 600 view gives min(0.2,
// 0.3) = 0.2.
qreal ZoomableImageView::fitScale() const {
  if (_fullSize.isEmpty() || width() <= 0 || height() <= 0) return 1.0;
  return std::min(qreal(width()) / _fullSize.width(), qreal(height()) / _fullSize.height());
}

bool ZoomableImageView::atInitialScale() const { return std::abs(_zoom - 1.0) < 1e-6; }

QRectF ZoomableImageView::imageRect() const {
  const QSizeF size = QSizeF(_fullSize) * scale();
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _offset;
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void ZoomableImageView::setZoom(qreal zoom) {
  const bool wasInitial = atInitialScale();
  _zoom = std::clamp(zoom, 1.0, kMaxZoom);
  // Snaps to exactly 1, so repeated factors leave no rounding residue.
  if (std::abs(_zoom - 1.0) < 1e-6) _zoom = 1.0;
  if (wasInitial != atInitialScale()) emit scaleStateChanged(atInitialScale());
}

// Keeps the picture point under the anchor in place. In an 800-wide view with anchor x = 600,
// offset 0 and scale 1, the point is 200; at scale 2 the offset becomes 600 - 400 - 400 = -200,
// and the point is again at 400 - 200 + 400 = 600. The point must be taken before setZoom changes
// the scale.
void ZoomableImageView::zoomTo(qreal zoom, QPointF anchor) {
  if (!hasImage()) return;
  const qreal before = scale();
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0);
  // The picture point under the anchor, relative to the picture's centre, in picture pixels.
  const QPointF picturePoint = (anchor - centre - _offset) / before;
  setZoom(zoom);
  _offset = anchor - centre - picturePoint * scale();
  clampOffset();
  update();
}

void ZoomableImageView::panBy(QPointF delta) {
  _offset += delta;
  clampOffset();
  update();
}

// A picture 1600 wide in an 800-wide view may shift by 400 either way. One that fits an axis has
// slack 0 there and is centred.
void ZoomableImageView::clampOffset() {
  const QSizeF size = QSizeF(_fullSize) * scale();
  const qreal slackX = std::max<qreal>(0, (size.width() - width()) / 2);
  const qreal slackY = std::max<qreal>(0, (size.height() - height()) / 2);
  _offset.setX(std::clamp(_offset.x(), -slackX, slackX));
  _offset.setY(std::clamp(_offset.y(), -slackY, slackY));
}

void ZoomableImageView::resizeEvent(QResizeEvent*) {
  clampOffset();
  update();
}

void ZoomableImageView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), _background.value_or(kit::ThemeData::of(this).colors.surface));
  if (!hasImage()) return;
  const QRectF target = imageRect();
  const QRectF visible = target.intersected(QRectF(event->rect()));
  if (visible.isEmpty()) return;
  const QImage& source = levelFor(scale() * devicePixelRatioF());
  // One ratio serves both axes, so every level must have the proportions of the full size. A
  // 2000-wide copy drawn 1600 wide gives 1.25 source pixels per view pixel.
  const qreal perPixel = qreal(source.width()) / target.width();
  const QRectF sourceRect((visible.left() - target.left()) * perPixel, (visible.top() - target.top()) * perPixel,
                          visible.width() * perPixel, visible.height() * perPixel);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(visible, source, sourceRect);
  ++_frames;
  _lastSourceWidth = source.width();
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
  if (!hasImage()) return event->ignore();
  // A usual wheel notch is 120 units and zooms by 1.25; finer devices give fractions, and negative
  // steps zoom out.
  const qreal steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return event->ignore();
  zoomTo(_zoom * std::pow(1.25, steps), event->position());
  event->accept();
}

bool ZoomableImageView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture reports a change since its last event, so 0.1 enlarges the current zoom by 10
      // %.
      zoomTo(_zoom * (1.0 + gesture->value()), gesture->position());
      return true;
    }
  }
  return QWidget::event(event);
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
  // At the initial scale a drag is the swipe-back gesture's; other buttons go to the screen.
  if (event->button() != Qt::LeftButton || atInitialScale()) return event->ignore();
  _panning = true;
  _lastPan = event->position();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!_panning) return event->ignore();
  panBy(event->position() - _lastPan);
  // Updated even when the clamp stopped the picture, so it follows at once when the drag turns
  // back.
  _lastPan = event->position();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!_panning || event->button() != Qt::LeftButton) return event->ignore();
  _panning = false;
}

}  // namespace app
