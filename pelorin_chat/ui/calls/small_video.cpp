/*
 * Shows the device's own camera picture as a tile that a tap shrinks to a circle, and animates a
 * panel in and out. SmallVideo's setters store state, then call rebuild(), which replaces the
 * overlay widgets, or place(), which just sets geometry; rebuild() ends in place(), so new
 * children get their position. Taps reach the tile because the picture and the camera-off card let
 * the mouse through. CallPanelMotion swaps its child for a still image during a motion, scales and
 * fades that image, and shows the live child again at rest.
 */
#include "ui/calls/small_video.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_small_views.h"

namespace app::calls {

// ---- self-view ----

QSizeF SmallVideo::boxFor(QSizeF video, int rotation) {
  qreal aspect = 0.5625;
  if (video.width() > 0 && video.height() > 0) {
    aspect = video.width() / video.height();
    const int turn = ((rotation % 360) + 360) % 360;
    // A 1280 by 720 video gives 1.78 and a box of 213.3 by 120; turned by 90, the inverse 0.5625
    // gives 120 by 213.3.
    if (turn == 90 || turn == 270) aspect = 1 / aspect;
  }
  if (aspect >= 1) return QSizeF(kShortSide * aspect, kShortSide);
  return QSizeF(kShortSide, kShortSide / aspect);
}

qreal SmallVideo::bottomOffsetOf(qreal bottomInset) { return bottomInset + 12 + 72; }

SmallVideo::SmallVideo(QString displayName, QString avatarUrl, SmallVideoPorts ports,
                       std::function<void(bool)> onMinimisedChanged, QWidget* parent)
    : QWidget(parent),
      _name(std::move(displayName)),
      _avatarUrl(std::move(avatarUrl)),
      _ports(std::move(ports)),
      _onMinimisedChanged(std::move(onMinimisedChanged)) {
  if (parent) parent->installEventFilter(this);
  rebuild();
  if (_ports.countCameras) app::fireAndForget(loadCameraCount(), QStringLiteral("SmallVideo/cameras"));
}

QCoro::Task<> SmallVideo::loadCameraCount() {
  // The tile may be deleted while the count is awaited. This pointer lives in the coroutine, so it
  // can be tested afterwards without touching the object.
  QPointer self(this);
  int count = 0;
  try {
    auto counting = _ports.countCameras();
    count = co_await counting;
  } catch (...) {
    count = 0;
  }
  if (!self) co_return;
  _cameras = count;
  rebuild();
}

void SmallVideo::setCameraOn(bool on) {
  if (_cameraOn == on) return;
  _cameraOn = on;
  rebuild();
}

void SmallVideo::setVideoSize(QSizeF size, int rotation) {
  _video = size;
  _rotation = rotation;
  // New geometry is enough here; the card and the button stay as they are.
  place();
}

void SmallVideo::setSafeInsets(qreal top, qreal bottom) {
  _topInset = top;
  _bottomInset = bottom;
  place();
}

void SmallVideo::setMinimised(bool on) {
  // The early return also limits the callback to real changes. It runs after the rebuild, so it
  // finds the new layout in place.
  if (_minimised == on) return;
  _minimised = on;
  rebuild();
  if (_onMinimisedChanged) _onMinimisedChanged(on);
}

bool SmallVideo::showsSwitchButton() const { return !_minimised && _cameraOn && _cameras > 1; }

QRect SmallVideo::placementIn(QSize parent) const {
  if (_minimised) {
    return QRect(parent.width() - 12 - kMinimisedSize, int(_topInset + 12), kMinimisedSize, kMinimisedSize);
  }
  const QSizeF box = boxFor(_video, _rotation);
  // With a parent of 400 by 800, no inset and an unknown video size, the box is 120 by 213.3: left
  // is 400 - 12 - 120 = 268 and top is 800 - 84 - 213.3 = 502.7, rounded to 503.
  const QPointF topLeft(parent.width() - 12 - box.width(), parent.height() - bottomOffsetOf(_bottomInset) - box.height());
  return QRectF(topLeft, box).toRect();
}

void SmallVideo::place() {
  // Without a parent a position has no meaning, so just the size is taken.
  if (parentWidget()) setGeometry(placementIn(parentWidget()->size()));
  else resize(placementIn(QSize(0, 0)).size());
  if (_off) _off->setCardSize(size());
  if (_local) {
    // The local video inside the 12-point corners, or the circle when minimised.
    _local->setGeometry(rect());
    QPainterPath shape;
    if (_minimised) shape.addEllipse(QRectF(rect()));
    else shape.addRoundedRect(QRectF(rect()), 12, 12);
    _local->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  }
  if (_switch) _switch->move(width() - 6 - _switch->width(), 6);
}

void SmallVideo::rebuild() {
  // The card and the button are made anew at each call, but _local survives while the camera stays
  // on, so minimising does not replace the video view. The button is created after the picture and
  // therefore lies above it.
  delete _off;
  _off = nullptr;
  delete _switch;
  _switch = nullptr;
  if (_cameraOn && !_local) {
    // When the port is empty or returns null, _local stays null: paintEvent() draws black and the
    // next rebuild asks again.
    _local = _ports.localView ? _ports.localView(this) : nullptr;
    if (_local) _local->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else if (!_cameraOn && _local) {
    delete _local.data();
  }
  if (_local) _local->setVisible(true);
  if (!_cameraOn && !_minimised) {
    CameraOffCard::Options o;
    o.name = _name;
    o.avatarUrl = _avatarUrl;
    o.size = boxFor(_video, _rotation);
    o.radius = 12;
    o.avatarSize = 64;
    o.showBadge = true;
    _off = new CameraOffCard(o, this);
    _off->setAttribute(Qt::WA_TransparentForMouseEvents);
    _off->show();
  }
  if (showsSwitchButton()) {
    VideoRoomControlButton::Options b;
    b.icon = kit::Icon::cameraSwitch;
    b.iconSize = 28;
    b.iconColor = QColor(0xFF9E9E9E);
    b.background = QColor(255, 255, 255, int(255 * 0.24));
    b.active = true;
    b.padding = 4;
    b.paddingGiven = true;
    b.tooltip = textsFor(this).switchCamera();
    auto sw = _ports.switchCamera;
    b.onPressedSync = [sw] {
      if (sw) sw();
    };
    _switch = new VideoRoomControlButton(b, this);
    _switch->show();
  }
  place();
  update();
}

bool SmallVideo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SmallVideo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_minimised) {
    if (!_cameraOn) {
      p.setPen(Qt::NoPen);
      p.setBrush(kit::withAlpha(QColor(0xFF607D8B), 0.45));  // blue-grey
      p.drawEllipse(rect());
      // (52 - 24) / 2 = 14 centres the icon in the circle.
      kit::paintIcon(p, kit::Icon::videocamOff, QRectF(14, 14, 24, 24), Qt::white);
    } else if (!_local) {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawEllipse(rect());
    }
    return;
  }
  if (_cameraOn && !_local) {
    QPainterPath clip;
    clip.addRoundedRect(rect(), 12, 12);
    p.fillPath(clip, Qt::black);
  }
}

void SmallVideo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) setMinimised(!_minimised);
}

// ---- panel motion ----

CallPanelMotion::Frame CallPanelMotion::appearFrame(qreal t) {
  const QEasingCurve easeOut(QEasingCurve::OutQuad);
  return {0.94 + 0.06 * kit::easeOutCubic(t), easeOut.valueForProgress(t)};
}

CallPanelMotion::Frame CallPanelMotion::leaveFrame(qreal t, bool intoPoint) {
  if (!intoPoint) {
    const qreal e = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
    return {1 - 0.06 * e, 1 - e};
  }
  qreal scale;
  if (t <= 0.25) {
    scale = 1 + 0.03 * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / 0.25);
  } else {
    // Both branches give 1.03 at t = 0.25, so the scale does not jump. At 0.625 InCubic of 0.5 is
    // 0.125, which makes the scale 1.03 * 0.875 = 0.90 and the opacity 0.75; at 1 both reach 0.
    scale = 1.03 * (1 - QEasingCurve(QEasingCurve::InCubic).valueForProgress((t - 0.25) / 0.75));
  }
  const qreal opacity = t <= 0.5 ? 1 : 1 - (t - 0.5) / 0.5;
  return {scale, opacity};
}

CallPanelMotion::CallPanelMotion(QWidget* child, std::function<void()> onLeft, QWidget* parent)
    : QWidget(parent), _child(child), _onLeft(std::move(onLeft)) {
  _child->setParent(this);
}

void CallPanelMotion::resizeEvent(QResizeEvent*) { _child->setGeometry(rect()); }

QSize CallPanelMotion::sizeHint() const { return _child->sizeHint(); }

bool CallPanelMotion::event(QEvent* e) {
  // A child whose size changed asks its holder for a new layout.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

void CallPanelMotion::showEvent(QShowEvent*) {
  // The appearance plays at the first show only. A leave requested before that was kept in
  // _leaving and starts here.
  if (_appeared) return;
  _appeared = true;
  if (_leaving) {
    startLeave();
    return;
  }
  if (kit::Motion::reduced()) {
    apply({}, true);
    return;
  }
  apply(appearFrame(0), false);
  _animation = kit::animate(
      this, kAppearMs, 0, 1, QEasingCurve::Linear, [this](qreal t) { apply(appearFrame(t), false); },
      [this] { apply({}, true); });
}

void CallPanelMotion::setLeaving(bool leaving, std::optional<QPointF> origin) {
  // A repeated request is dropped together with its origin, so a running leave keeps its target.
  if (_leaving == leaving) return;
  _leaving = leaving;
  _origin = origin;
  setAttribute(Qt::WA_TransparentForMouseEvents, leaving);
  // The old motion must go before another starts, or both would write _frame.
  if (_animation) delete _animation.data();
  if (!leaving) {
    _left = false;
    apply({}, true);
    return;
  }
  if (_appeared) startLeave();
}

void CallPanelMotion::startLeave() {
  const bool intoPoint = _origin.has_value();
  apply(leaveFrame(0, intoPoint), false);
  _animation = kit::animate(
      this, leaveDurationMs(), 0, 1, QEasingCurve::Linear,
      [this, intoPoint](qreal t) { apply(leaveFrame(t, intoPoint), false); },
      [this] {
        // Set before the callback, so leaveFinished() is already true inside it.
        _left = true;
        if (_onLeft) _onLeft();
      });
}

void CallPanelMotion::apply(Frame frame, bool atRest) {
  _frame = frame;
  if (atRest) {
    _snapshot = QPixmap();
    _child->show();
  } else {
    // Grabbed once, before the child is hidden, and kept until rest, so a leave that interrupts
    // the appearance goes on with the same picture. A child of empty size gives none, and the next
    // frame tries again.
    if (_snapshot.isNull() && !_child->size().isEmpty()) _snapshot = _child->grab();
    _child->hide();
  }
  update();
}

void CallPanelMotion::paintEvent(QPaintEvent*) {
  if (_child->isVisible() || _snapshot.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(std::clamp<qreal>(_frame.opacity, 0, 1));
  const QPointF anchor = _origin && _leaving ? *_origin : QPointF(width() / 2.0, height() / 2.0);
  // Scaling happens around the anchor, the one point that stays still while the panel shrinks.
  // With the anchor at x 300 and a scale of 0.5, x 100 lands at 200.
  p.translate(anchor);
  p.scale(_frame.scale, _frame.scale);
  p.translate(-anchor);
  p.drawPixmap(0, 0, _snapshot);
}

}  // namespace app::calls
