/*
 * Shows a player's position on a slider and turns mouse drags into seeks. A listener on the player
 * copies its state into _shown, from which the labels, the range and the thumb are derived; while
 * _dragValue is set it replaces the position and player updates are ignored. A press runs
 * dragStart and dragUpdate, moves run dragUpdate, and the release runs dragEnd, which hands the
 * display back to the player. Painting and hit testing share trackRect(), so the thumb is drawn
 * where a press would pick the same value.
 */
#include "ui/media_viewers/video_seek_bar.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

constexpr qreal kSideMargin = 16;
constexpr qreal kGap = 8;
constexpr qreal kThumbRadius = 8;
constexpr qreal kTrackHeight = 4;
constexpr qreal kBarHeight = 40;

// Compares the advance of 1 to 9 with that of 0; the 0.01 tolerance absorbs rounding in the
// metrics.
bool digitsAreTabular(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01) return false;
  }
  return true;
}

qint64 wholeMs(double value) { return qint64(std::llround(value)); }

}  // namespace

// Each unit is a whole division minus what the larger unit already holds, and fractions of a
// second are dropped. For 3'729'000'000 microseconds: 1 hour, 62 - 60 = 2 minutes, 3729 - 60 * 62
// = 9 seconds, giving "1:02:09".
QString videoTimeLabel(qint64 totalMicros) {
  const qint64 hours = totalMicros / 3'600'000'000LL;
  const qint64 minutes = totalMicros / 60'000'000LL - 60 * hours;
  const qint64 seconds = totalMicros / 1'000'000LL - 60 * (totalMicros / 60'000'000LL);
  const QString twoDigitSeconds = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
  if (hours > 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(twoDigitSeconds);
  return QStringLiteral("%1:%2").arg(minutes).arg(twoDigitSeconds);
}

QFont tabularDigitsFont(const QFont& base) {
  if (digitsAreTabular(base)) return base;
  for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Segoe UI"), QStringLiteral("Arial")}) {
    // Without this check Qt would silently substitute another font for a missing family.
    if (!QFontDatabase::hasFamily(family)) continue;
    QFont candidate = base;
    candidate.setFamily(family);
    if (digitsAreTabular(candidate)) return candidate;
  }
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // pixelSize() is -1 when the base font was sized in points, and 12 pixels is used then.
  fixed.setPixelSize(base.pixelSize() > 0 ? base.pixelSize() : 12);
  fixed.setWeight(base.weight());
  return fixed;
}

VideoSeekBar::VideoSeekBar(std::shared_ptr<MediaPlayer> controller, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setController(std::move(controller));
}

VideoSeekBar::~VideoSeekBar() {
  if (_controller) _controller->removeListener(_listener);
}

void VideoSeekBar::setController(std::shared_ptr<MediaPlayer> controller) {
  // The listener id belongs to the old controller, so it must be removed before _controller is
  // replaced.
  if (_controller) _controller->removeListener(_listener);
  _controller = std::move(controller);
  _dragValue.reset();
  // Clearing the press makes the remaining moves and the release of a running drag fall through,
  // so they cannot seek the new player.
  _pressed = false;
  _listener = 0;
  if (_controller) {
    QPointer<VideoSeekBar> self(this);
    _listener = _controller->addListener([self] {
      if (self) self->onControllerChanged();
    });
  }
  // The current state is read at once, since the listener only reports later changes.
  _shown = _controller ? _controller->value() : MediaPlayerValue{};
  update();
}

void VideoSeekBar::onControllerChanged() {
  // The player's updates do not fight the user's drag.
  if (_dragValue || !_controller) return;
  _shown = _controller->value();
  update();
}

// Never below 1, so that a player without a known duration does not cause a division by zero when
// the thumb is placed.
double VideoSeekBar::maximum() const {
  const double duration = double(_shown.duration.count());
  return duration < 1 ? 1.0 : duration;
}

// The clamp keeps the thumb on the track when the player reports a position past the duration.
double VideoSeekBar::value() const {
  const double raw = _dragValue ? *_dragValue : double(_shown.position.count());
  return std::clamp(raw, 0.0, maximum());
}

QString VideoSeekBar::positionLabel() const { return videoTimeLabel(qint64(value()) * 1000); }

QString VideoSeekBar::durationLabel() const { return videoTimeLabel(qint64(_shown.duration.count()) * 1000); }

void VideoSeekBar::dragStart(double v) {
  if (!_controller) return;
  // Must be read before the pause below, which would otherwise hide that playback has to resume in
  // dragEnd.
  _wasPlaying = _controller->value().playing;
  if (_wasPlaying) fireAndForget(_controller->pause(), QStringLiteral("VideoSeekBar/pause"));
  _dragValue = v;
  update();
}

void VideoSeekBar::dragUpdate(double v) {
  if (!_controller) return;
  _dragValue = v;
  update();
  // Not awaited and not throttled: every move seeks.
  fireAndForget(_controller->seekTo(std::chrono::milliseconds(wholeMs(v))), QStringLiteral("VideoSeekBar/seek"));
}

// The drag value stays set until the seek, and the play if one is due, has completed, so the thumb
// does not jump back to the old position in between. The local shared_ptr keeps the player alive
// across the awaits, and playback resumes even if the bar has been destroyed meanwhile.
QCoro::Task<> VideoSeekBar::dragEnd(double v) {
  QPointer<VideoSeekBar> self(this);
  std::shared_ptr<MediaPlayer> controller = _controller;
  if (!controller) co_return;
  const bool resume = _wasPlaying;
  auto seeking = controller->seekTo(std::chrono::milliseconds(wholeMs(v)));
  co_await seeking;
  if (resume) {
    auto playing = controller->play();
    co_await playing;
  }
  if (!self) co_return;
  // If another controller was set during the awaits, setController has already reset the display,
  // and this older drag must not overwrite it.
  if (self->_controller != controller) co_return;
  self->_dragValue.reset();
  // Updates that arrived during the drag were dropped, so the state is fetched afresh.
  self->_shown = controller->value();
  self->update();
}

QFont VideoSeekBar::labelFont() const { return tabularDigitsFont(kit::ThemeData::of(this).text.bodySmall.font()); }

qreal VideoSeekBar::labelWidth() const {
  // Wide enough for the longer label, so the slider does not move as they change.
  const QFontMetricsF metrics(labelFont());
  const QString widest = _shown.duration >= std::chrono::hours(1) ? QStringLiteral("0:00:00") : QStringLiteral("00:00");
  // The duration label is measured too, because "10:00:00" is wider than the "0:00:00" pattern.
  return std::ceil(std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(durationLabel())));
}

// The label width is reserved on both sides. In a bar 400 wide with labels of 30, the track runs
// from 16 + 30 + 8 = 54 to 346, so it is 292 wide; a bar that is too narrow gets width 0.
QRectF VideoSeekBar::trackRect() const {
  const qreal label = labelWidth();
  const qreal left = kSideMargin + label + kGap;
  const qreal right = width() - kSideMargin - label - kGap;
  return QRectF(left, 0, std::max<qreal>(0, right - left), height());
}

// Positions beyond the ends are clamped, so a drag may leave the track. With a track from 54 and
// 292 wide, x = 200 gives 146 / 292 = 0.5, which is 30000 for a 60-second video.
double VideoSeekBar::valueAt(qreal x) const {
  const QRectF track = trackRect();
  if (track.width() <= 0) return 0;
  const double fraction = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
  return fraction * maximum();
}

QSize VideoSeekBar::sizeHint() const { return QSize(320, int(kBarHeight)); }

void VideoSeekBar::resizeEvent(QResizeEvent*) { update(); }

void VideoSeekBar::paintEvent(QPaintEvent*) {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  kit::TextStyle style = theme.text.bodySmall;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor textColor = style.color.isValid() ? style.color : theme.colors.onSurface;
  p.setFont(labelFont());
  p.setPen(textColor);
  const qreal label = labelWidth();
  p.drawText(QRectF(kSideMargin, 0, label, height()), Qt::AlignVCenter | Qt::AlignLeft, positionLabel());
  p.drawText(QRectF(width() - kSideMargin - label, 0, label, height()), Qt::AlignVCenter | Qt::AlignRight,
             durationLabel());

  const QRectF track = trackRect();
  const qreal cy = height() / 2.0;
  const QColor accent(kit::kBrandBlue);
  // The inverse of valueAt(): value to x. Both must use the same track and maximum.
  const qreal x = track.left() + track.width() * (value() / maximum());
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(theme.colors.onSurface, 0.24));
  p.drawRoundedRect(QRectF(track.left(), cy - kTrackHeight / 2, track.width(), kTrackHeight), 2, 2);
  p.setBrush(accent);
  p.drawRoundedRect(QRectF(track.left(), cy - kTrackHeight / 2, x - track.left(), kTrackHeight), 2, 2);
  p.drawEllipse(QPointF(x, cy), kThumbRadius, kThumbRadius);
}

void VideoSeekBar::mousePressEvent(QMouseEvent* event) {
  // Widened by the thumb's radius, so the half of the thumb that overhangs the track at either end
  // can still be grabbed.
  const QRectF track = trackRect().adjusted(-kThumbRadius, 0, kThumbRadius, 0);
  if (event->button() != Qt::LeftButton || !track.contains(event->position()) || !_controller) {
    event->ignore();
    return;
  }
  _pressed = true;
  const double v = valueAt(event->position().x());
  dragStart(v);
  // Seeks already on the press, so a plain click without a move jumps to that point.
  dragUpdate(v);
}

void VideoSeekBar::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed) return event->ignore();
  dragUpdate(valueAt(event->position().x()));
}

void VideoSeekBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return event->ignore();
  _pressed = false;
  // Seeks once more to the release point, which makes the final position independent of the last
  // move event.
  fireAndForget(dragEnd(valueAt(event->position().x())), QStringLiteral("VideoSeekBar/dragEnd"));
}

}  // namespace app
