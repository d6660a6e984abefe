/*
 * Keeps a fractional position over a row of pages and lays out the pages that it touches. Drags,
 * animations and jumps all move this position; the current index changes and is announced only
 * when the movement settles, or silently when the list has shrunk below it. Pages are built and
 * deleted during layout and are keyed by the items' ids, so a page survives when its index shifts.
 * Mouse input is watched through an application-wide filter, because the presses land on the
 * pages' own child widgets.
 */
#include "ui/media_gallery/media_gallery_page_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QVariantAnimation>
#include <cmath>

namespace app {

namespace {

constexpr qreal kDragStart = 8;
constexpr qreal kFlingSpeed = 0.5;  // pixels per millisecond

}  // namespace

MediaGalleryPageView::MediaGalleryPageView(std::function<int()> count, std::function<GalleryPage*(int)> build,
                                           std::function<qint64(int)> keyAt, QWidget* parent)
    : QWidget(parent), _count(std::move(count)), _build(std::move(build)), _keyAt(std::move(keyAt)) {
  setObjectName(QStringLiteral("galleryPageView"));
  _animation = new QVariantAnimation(this);
  _animation->setDuration(kKeyAnimationMs);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setPosition(value.toDouble()); });
  // Stopping the animation early does not emit finished, so an animation cut short by animateTo or
  // jumpTo never settles on its old target.
  connect(_animation, &QVariantAnimation::finished, this, [this] { settle(_target); });
  qApp->installEventFilter(this);
}

MediaGalleryPageView::~MediaGalleryPageView() { qApp->removeEventFilter(this); }

bool MediaGalleryPageView::animating() const { return _animation->state() == QAbstractAnimation::Running; }

GalleryPage* MediaGalleryPageView::pageAt(int index) const {
  if (index < 0 || index >= _count()) return nullptr;
  return _pages.value(_keyAt(index)).data();
}

QList<GalleryPage*> MediaGalleryPageView::livePages() const {
  QList<GalleryPage*> pages;
  for (const auto& page : _pages)
    if (page) pages.append(page.data());
  return pages;
}

// Starts from the present position, so a new target given in mid-movement continues without a
// jump. currentIndex() keeps its old value until settle().
void MediaGalleryPageView::animateTo(int index) {
  _animation->stop();
  _target = index;
  _animation->setStartValue(_position);
  _animation->setEndValue(double(index));
  _animation->start();
}

void MediaGalleryPageView::jumpTo(int index) {
  _animation->stop();
  _target = index;
  setPosition(index);
  settle(index);
}

void MediaGalleryPageView::settle(int index) {
  const int count = _count();
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  _position = index;
  // Compared before _current is overwritten. The signal goes out after relayout(), so a listener
  // already finds the new page with pageAt().
  const bool changed = index != _current;
  _current = index;
  relayout();
  if (changed) emit currentChanged(index);
}

void MediaGalleryPageView::setPosition(double position) {
  _position = position;
  relayout();
}

void MediaGalleryPageView::relayout() {
  const int count = _count();
  // The pages to keep: the current one and those the position shows.
  QSet<int> shown;
  if (count > 0) {
    _current = std::clamp(_current, 0, count - 1);
    shown.insert(_current);
    // At position 1.3 pages 1 and 2 are kept; at exactly 2 both bounds are 2 and one page remains
    // besides the current one.
    const int low = int(std::floor(_position));
    const int high = int(std::ceil(_position));
    for (int i : {low, high})
      if (i >= 0 && i < count) shown.insert(i);
  }
  QSet<qint64> keys;
  for (int i : shown) keys.insert(_keyAt(i));
  bool changed = false;
  for (auto it = _pages.begin(); it != _pages.end();) {
    // This also drops entries whose page was deleted elsewhere, which the QPointer shows as null.
    // With no items all pages go.
    if (!keys.contains(it.key()) || !it.value()) {
      if (it.value()) delete it.value().data();
      it = _pages.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i : shown) {
    const qint64 key = _keyAt(i);
    QPointer<GalleryPage>& page = _pages[key];
    if (!page) {
      page = _build(i);
      // setParent hides a widget, so the page needs the show() below.
      page->setParent(this);
      changed = true;
    }
    // With a width of 400 and position 1.25, page 2 starts at 300; in a right-to-left layout it
    // starts at -300.
    const double offset = (i - _position) * width();
    page->setGeometry(int(std::lround(rtl ? -offset : offset)), 0, width(), height());
    if (!page->isVisible()) page->show();
  }
  if (changed) emit pagesChanged();
}

void MediaGalleryPageView::resizeEvent(QResizeEvent*) { relayout(); }

bool MediaGalleryPageView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // Presses on the screen's bars are ignored here, as the bars are not children of this view.
  if (!target || !(target == this || isAncestorOf(target))) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = mouse->globalPosition();
  if (type == QEvent::MouseButtonPress) {
    if (mouse->button() != Qt::LeftButton) return false;
    _pressed = true;
    _dragging = false;
    _pressAt = at;
    _pressTime = mouse->timestamp();
    _pressPosition = _position;
    return false;
  }
  if (!_pressed) return false;
  const QPointF delta = at - _pressAt;
  const double sign = layoutDirection() == Qt::RightToLeft ? -1 : 1;
  if (type == QEvent::MouseMove) {
    if (!_dragging) {
      if (!_scrollEnabled || animating()) return false;
      // Needs 8 pixels sideways and twice as much sideways as vertical movement: (12, 5) starts a
      // drag, (12, 7) does not. Until then the page below receives the moves.
      if (std::abs(delta.x()) < kDragStart || std::abs(delta.x()) < 2 * std::abs(delta.y())) return false;
      _dragging = true;
    }
    const double limit = std::max(0, _count() - 1);
    // The position is clamped to the first and last page, so a drag cannot pull past the ends. At
    // width 400, 100 pixels to the left from page 1 gives 1.25.
    setPosition(std::clamp(_pressPosition - sign * delta.x() / std::max(1, width()), 0.0, limit));
    return true;
  }
  // The release.
  _pressed = false;
  if (!_dragging) return false;
  _dragging = false;
  const double moved = -sign * delta.x();
  const double elapsed = std::max<quint64>(1, mouse->timestamp() - _pressTime);
  int settleAt = int(std::lround(_position));
  // A fast or long drag goes one page on from where it began, a short slow one snaps to the
  // nearest. At width 400 from page 1, 60 pixels in 100 ms (0.6) reach page 2; the same in 300 ms
  // (0.2) returns to page 1.
  if (std::abs(moved) / elapsed >= kFlingSpeed || std::abs(moved) >= width() / 4.0)
    settleAt = int(_pressPosition) + (moved > 0 ? 1 : -1);
  animateTo(std::clamp(settleAt, 0, std::max(0, _count() - 1)));
  // The release is consumed, so the pressed widget does not take the end of a drag for a tap.
  return true;
}

}  // namespace app
