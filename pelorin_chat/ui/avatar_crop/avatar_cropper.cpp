/*
 * Decodes an avatar picture on a worker, shows it fitted into the widget under a circular frame,
 * and encodes the part under that frame on a worker when asked. The frame is kept in picture
 * pixels, while the picture's place and scale on the widget are worked out again at each resize,
 * so a new widget size does not move the frame on the picture. Mouse input is converted to picture
 * pixels, changes the frame and is then clamped to the picture. The workers get their own values
 * and report through future watchers, so widget state changes on the GUI thread only.
 */
#include "ui/avatar_crop/avatar_cropper.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "ui/avatar_crop/avatar_normalize.h"
#include "ui/camera_capture/capture_chrome.h"

namespace app {

namespace {

// Takes the bytes by value, so the worker has its own hold on them while the buffer points at
// them. The EXIF orientation is applied here, so frame coordinates refer to the upright picture.
QImage decodePicture(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

struct CropResult {
  QByteArray bytes;
  QString failure;
};

// Exactly one outcome is filled in: an empty failure text means success, and crop() decides by
// that. 92 is the JPEG quality; -1 leaves PNG at Qt's default.
CropResult cropPicture(QImage picture, QRect square, bool jpeg) {
  const QImage part = picture.copy(square);
  if (part.isNull()) return {{}, QStringLiteral("the crop is empty")};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!part.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 92 : -1)) return {{}, QStringLiteral("the crop could not be encoded")};
  return {out, {}};
}

}  // namespace

// ready is emitted once, after the decoded picture has been laid out. If decoding gives no picture
// the spinner just disappears, ready is not emitted and isReady() stays false.
AvatarCropper::AvatarCropper(QByteArray bytes, AvatarCropperStyle style, QWidget* parent)
    : QWidget(parent), _bytes(std::move(bytes)), _style(style), _spinner(new CaptureSpinner(36, 3, this)) {
  setObjectName(QStringLiteral("AvatarCropper"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  _spinner->setColor(_style.spinner);
  auto* watcher = new QFutureWatcher<QImage>(this);
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
    _picture = watcher->result();
    watcher->deleteLater();
    _spinner->hide();
    if (_picture.isNull()) return;
    const qreal side = std::min(_picture.width(), _picture.height()) * kInitialSize;
    _frame = QRectF((_picture.width() - side) / 2, (_picture.height() - side) / 2, side, side);
    layoutPicture();
    update();
    emit ready();
  });
  // Set after the handler is connected, so a decode that ends quickly is still reported. The
  // watcher is a child of the widget: if the widget goes first, the result is dropped.
  watcher->setFuture(QtConcurrent::run(decodePicture, _bytes));
}

// Picture pixels to widget pixels; toPicture is the inverse. With the picture shown from x = 16 at
// scale 0.5, a frame starting at 100 appears at 16 + 100 * 0.5 = 66.
QRectF AvatarCropper::frameOnScreen() const {
  return QRectF(_shown.topLeft() + _frame.topLeft() * _scale, _frame.size() * _scale);
}

QPointF AvatarCropper::toPicture(QPointF screen) const { return (screen - _shown.topLeft()) / _scale; }

// Runs after decoding and at each resize, whichever comes first, and places only the spinner until
// both a picture and a size exist. A 400 x 200 picture in a 232 x 232 widget has 200 x 200 of
// room, so it is shown 200 x 100 at (16, 66) with scale 0.5.
void AvatarCropper::layoutPicture() {
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
  if (_picture.isNull() || width() <= 0 || height() <= 0) return;
  const QRectF room = QRectF(rect()).adjusted(16, 16, -16, -16);
  const QSizeF fitted = QSizeF(_picture.size()).scaled(room.size(), Qt::KeepAspectRatio);
  _shown = QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  _scale = fitted.width() / _picture.width();
  // Scaled once here, so a drag repaints a pixmap and the mask only.
  const QImage scaled = _picture.scaled(fitted.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  _scaled = QPixmap::fromImage(scaled);
  // The picture under the mask, darkened once: a frame paints two blits and the circle's edge.
  QImage masked = scaled.convertToFormat(QImage::Format_RGB32);
  QPainter shade(&masked);
  shade.fillRect(masked.rect(), _style.mask);
  shade.end();
  _masked = QPixmap::fromImage(masked);
}

void AvatarCropper::resizeEvent(QResizeEvent*) { layoutPicture(); }

void AvatarCropper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The widget is marked as painting all its pixels, so Qt clears nothing beforehand; without this
  // fill old content would stay around the picture.
  p.fillRect(rect(), _style.base);
  if (_picture.isNull()) return;
  const QRectF frame = frameOnScreen();
  p.drawPixmap(_shown.topLeft(), _masked);
  QPainterPath circle;
  circle.addEllipse(frame);
  // The clip is for the bright picture alone. It must be gone before the handles are drawn, since
  // the square's corners lie outside the circle.
  p.save();
  p.setClipPath(circle, Qt::IntersectClip);
  p.drawPixmap(_shown.topLeft(), _scaled);
  p.restore();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(frame);
  p.setPen(Qt::NoPen);
  p.setBrush(_style.handle);
  for (const QPointF& c : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
    p.drawEllipse(c, 6, 6);
}

void AvatarCropper::clampFrame() {
  // The smallest side is 48 widget pixels, which is 96 picture pixels at scale 0.5, but not more
  // than the shorter side of the picture, or the clamp below would get a lower limit above its
  // upper one.
  const qreal minSide = std::min<qreal>(48 / _scale, std::min(_picture.width(), _picture.height()));
  const qreal side = std::clamp<qreal>(_frame.width(), minSide, std::min(_picture.width(), _picture.height()));
  _frame.setSize(QSizeF(side, side));
  // The side has to be settled first because the limits depend on it: in a 400 pixel wide picture
  // a side of 180 lets the left edge run from 0 to 220.
  _frame.moveLeft(std::clamp<qreal>(_frame.left(), 0, _picture.width() - side));
  _frame.moveTop(std::clamp<qreal>(_frame.top(), 0, _picture.height() - side));
}

void AvatarCropper::mousePressEvent(QMouseEvent* event) {
  if (_picture.isNull() || event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  const QRectF frame = frameOnScreen();
  // The order makes 3 - i the diagonally opposite corner (0 with 3, 1 with 2), and mouseMoveEvent
  // relies on the same numbering.
  const QPointF corners[] = {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()};
  for (int i = 0; i < 4; ++i) {
    // Corners are tried before the circle and measured in widget pixels, so a handle can be
    // grabbed within 14 pixels at any picture scale.
    if (QLineF(at, corners[i]).length() <= 6 + kHandleMargin) {
      _drag = Drag::resize;
      _corner = i;
      _anchor = toPicture(corners[3 - i]);
      return;
    }
  }
  QPainterPath circle;
  circle.addEllipse(frame);
  if (circle.contains(at)) {
    _drag = Drag::move;
    // Keeping the offset from the frame's corner stops the frame from jumping to the pointer at
    // the first move.
    _anchor = toPicture(at) - _frame.topLeft();
  }
}

void AvatarCropper::mouseMoveEvent(QMouseEvent* event) {
  if (_drag == Drag::none) return;
  const QRectF before = frameOnScreen();
  const QPointF at = toPicture(event->position());
  if (_drag == Drag::move) {
    _frame.moveTopLeft(at - _anchor);
  } else {
    // The side follows the larger of the two distances from the fixed corner; the frame stays square.
    const qreal maxSide = std::min(_picture.width(), _picture.height());
    // With the fixed corner at (0, 10) and the pointer at (120, 170) the distances are 120 and
    // 160, so the side becomes 160.
    const qreal side = std::min(maxSide, std::max(std::abs(at.x() - _anchor.x()), std::abs(at.y() - _anchor.y())));
    const bool left = _corner == 0 || _corner == 2;  // the dragged corner is on the left
    const bool top = _corner == 0 || _corner == 1;
    const qreal x = left ? _anchor.x() - side : _anchor.x();
    const qreal y = top ? _anchor.y() - side : _anchor.y();
    _frame = QRectF(x, y, side, side);
  }
  clampFrame();
  // Only the old and new frame (with their handles and border) change.
  update((before | frameOnScreen()).adjusted(-12, -12, 12, 12).toAlignedRect());
}

void AvatarCropper::mouseReleaseEvent(QMouseEvent*) { _drag = Drag::none; }

// Without a picture cropFailed is emitted before this call returns, so the signals must be
// connected beforehand.
void AvatarCropper::crop() {
  if (_picture.isNull()) {
    emit cropFailed(QStringLiteral("the picture is not ready"));
    return;
  }
  auto* watcher = new QFutureWatcher<CropResult>(this);
  connect(watcher, &QFutureWatcher<CropResult>::finished, this, [this, watcher] {
    const CropResult result = watcher->result();
    watcher->deleteLater();
    if (result.failure.isEmpty()) emit cropped(result.bytes);
    else emit cropFailed(result.failure);
  });
  // The frame is rounded outwards to whole pixels and then cut to the picture. The worker gets the
  // frame as it is now, so a later drag does not alter a running crop.
  watcher->setFuture(QtConcurrent::run(cropPicture, _picture, _frame.toAlignedRect().intersected(_picture.rect()),
                                       isJpegBytes(_bytes)));
}

}  // namespace app
