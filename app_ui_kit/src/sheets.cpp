/*
 * Opens modal sheets and cards over the application's pages and decides where they sit, how they
 * move and how they close. The open functions at the end choose a route, tag it with its form and
 * push it on a navigator. The route builds a SheetCard inside a full-size barrier view; relayout()
 * then asks the subclass for a rectangle, and runTransition() drives one progress value between 0
 * and 1. Content changes climb as layout requests until the card tells its route to lay out again.
 * The last mouse press and the shown anchored cards are process-wide state, used to place a card
 * near its caller.
 */
#include "app_ui_kit/sheets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <stdexcept>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"

namespace kit {
namespace {

constexpr const char* kDragDismissibleProperty = "_kitDragDismissible";
constexpr const char* kAutofocusProperty = "_kitAutofocus";
constexpr const char* kButtonProperty = "kitButton";

// Empty until the first recorded press and again after reset(); resolve() then falls back to the
// window's centre.
std::optional<QPointF>& lastPointer() {
  static std::optional<QPointF> value;
  return value;
}

// Filters the events of the whole application but never consumes one. Being a child of the root
// widget, it is deleted with it, which also removes the filter.
class PointerRecorder : public QObject {
 public:
  explicit PointerRecorder(QWidget* root) : QObject(root), _root(root) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* w = qobject_cast<QWidget*>(watched);
      if (w && _root && w->window() == _root->window()) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The point is kept relative to the window, not the screen: a press at global (1100, 700)
        // in a window whose origin is (1000, 600) is stored as (100, 100). resolve() and
        // anchorAt() compare it with rectangles in the same coordinates.
        LastPointerPosition::record(w->window()->mapFromGlobal(me->globalPosition()));
      }
    }
    return false;
  }

 private:
  QPointer<QWidget> _root;
};

// Cards in the order they were shown, maintained by SheetCard's show and hide events. A destroyed
// card becomes a null entry until the next showEvent() prunes it, so readers must skip nulls.
QList<QPointer<SheetCard>>& anchoredSet() {
  static QList<QPointer<SheetCard>> cards;
  return cards;
}

QRectF windowRectOf(const QWidget* w, const QRect& local) {
  const QPoint tl = w->mapTo(w->window(), local.topLeft());
  return QRectF(tl, local.size());
}

void focusInto(QWidget* card) {
  // A card beneath another route (the lock screen) leaves the keyboard alone.
  if (!card->isVisible()) return;
  // The first visible descendant marked by focusWhenShown() wins; without one the card itself
  // takes the keyboard.
  for (QWidget* w : card->findChildren<QWidget*>()) {
    if (w->property(kAutofocusProperty).toBool() && w->isVisible()) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  card->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// Only sets a mark, which focusInto() reads when the entrance ends, so it has to be set before
// then.
void focusWhenShown(QWidget* w) { w->setProperty(kAutofocusProperty, true); }

// ---- last pointer position and anchors ----

std::optional<QPointF> LastPointerPosition::value() { return lastPointer(); }
QPointF LastPointerPosition::record(const QPointF& p) {
  lastPointer() = p;
  return p;
}
void LastPointerPosition::reset() { lastPointer().reset(); }
void LastPointerPosition::install(QWidget* root) { qApp->installEventFilter(new PointerRecorder(root)); }

// Turns "near the caller" into a fixed place. An anchored card under the last press lends its own
// anchor, so a card opened from another card lands where that one was. Next comes the button under
// the press, and last the bare point. The card is tested before the button, so a button inside an
// anchored card does not become the anchor.
SheetAnchor SheetAnchor::resolve(const QWidget* context) const {
  if (isResolved()) return *this;
  const QWidget* window = context ? context->window() : nullptr;
  const QPointF centre = window ? QPointF(window->width() / 2.0, window->height() / 2.0) : QPointF();
  const QPointF point = LastPointerPosition::value().value_or(centre);
  if (auto inside = anchorAt(window, point)) return *inside;
  if (auto rect = buttonRectForPoint(window, point)) return near(*rect);
  return centered(point);
}

QPointF SheetAnchor::place(const QSizeF& card, const QSizeF& window) const {
  if (auto* c = std::get_if<Centered>(&_v)) return placeCenteredAt(window, card, c->point);
  if (auto* n = std::get_if<Near>(&_v)) return placePopup(QRectF(QPointF(0, 0), window), n->rect, card);
  throw std::logic_error("SheetAnchor.nearCaller() must be resolved first");
}

// Expresses the anchor point as -1 to 1 on each axis, with 0 in the middle. In a window 800 px
// wide, x = 600 gives 600 / 800 * 2 - 1 = 0.5. Points outside the window are clamped to its edge,
// and an empty window gives the middle rather than a division by zero.
QPointF SheetAnchor::scaleAlignment(const QSizeF& window) const {
  QPointF point;
  if (auto* c = std::get_if<Centered>(&_v)) {
    point = c->point;
  } else if (auto* n = std::get_if<Near>(&_v)) {
    point = n->rect.center();
  } else {
    throw std::logic_error("SheetAnchor.nearCaller() must be resolved first");
  }
  if (window.width() <= 0 || window.height() <= 0) return QPointF(0, 0);
  return QPointF(std::clamp(point.x() / window.width() * 2 - 1, -1.0, 1.0),
                 std::clamp(point.y() / window.height() * 2 - 1, -1.0, 1.0));
}

std::optional<SheetAnchor> SheetAnchor::anchorAt(const QWidget* window, const QPointF& p) {
  std::optional<SheetAnchor> found;
  // The loop runs to the end, so where cards overlap the one shown last wins. A null window
  // accepts cards of any window.
  for (const auto& card : anchoredSet()) {
    if (!card || !card->isVisible() || !card->anchor() || (window && card->window() != window)) continue;
    const QRectF r = windowRectOf(card, card->surfaceRect());
    if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom()) found = card->anchor();
  }
  return found;
}

QPointF placeCenteredAt(const QSizeF& window, const QSizeF& card, const QPointF& point) {
  // When the card is wider than the window less the margins, it keeps the 8 px margin.
  const qreal x = std::max(8.0, std::min(point.x() - card.width() / 2, window.width() - card.width() - 8));
  const qreal y = std::max(8.0, std::min(point.y() - card.height() / 2, window.height() - card.height() - 8));
  return QPointF(x, y);
}

QSizeF popupMaxSize(const QRectF& area) {
  return QSizeF(std::max(0.0, area.width() - 16), std::max(0.0, area.height() - 16));
}

// Opens the menu below the anchor and aligned to its left edge, then flips each axis on its own if
// the menu would come within 8 px of the far edge. In an 800 x 600 area, with an anchor at (700,
// 560) sized 60 x 30 and a 200 x 150 menu, x flips to 760 - 200 = 560 and y to 560 - 2 - 150 =
// 408.
QPointF placePopup(const QRectF& area, const QRectF& anchor, const QSizeF& menu) {
  qreal x = anchor.left();
  if (x + menu.width() > area.right() - 8) x = anchor.right() - menu.width();
  qreal y = anchor.bottom() + 2;
  if (y + menu.height() > area.bottom() - 8) y = anchor.top() - 2 - menu.height();
  // A flipped menu can still stick out on the other side, so both axes are clamped. If the menu is
  // larger than the area, its top left corner stays inside.
  x = std::max(area.left() + 8, std::min(x, area.right() - 8 - menu.width()));
  y = std::max(area.top() + 8, std::min(y, area.bottom() - 8 - menu.height()));
  return QPointF(x, y);
}

std::optional<QRectF> buttonRectForPoint(const QWidget* window, const QPointF& p) {
  if (!window) return std::nullopt;
  // childAt() returns the deepest child, often a label or icon inside the button, so the walk goes
  // up through the parents. The window itself is never taken for a button.
  for (QWidget* w = window->childAt(p.toPoint()); w && w != window; w = w->parentWidget()) {
    if (qobject_cast<QAbstractButton*>(w) || w->property(kButtonProperty).toBool()) {
      return windowRectOf(w, w->rect());
    }
  }
  return std::nullopt;
}

// A widget whose height depends on its width is asked for that width, others for their size hint.
// The minimum height is a floor in both cases.
int preferredHeight(const QWidget* w, int width) {
  const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  return std::max(h, w->minimumHeight());
}

QColor appBottomSheetColor(const QWidget* context) { return ThemeData::of(context).colors.surfaceContainerLow; }

// ---- scopes and the handle ----

bool DragDismissibleSheetScope::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant v = w->property(kDragDismissibleProperty);
    // An ancestor marked false ends the search as well; only an unset property lets it go on
    // upwards.
    if (v.isValid()) return v.toBool();
  }
  return false;
}

void DragDismissibleSheetScope::mark(QWidget* scope, bool on) { scope->setProperty(kDragDismissibleProperty, on); }

// Finds the lock of the nearest enclosing handle, or null outside one. Content can hold it to keep
// its own gestures from dragging the sheet.
SheetDragLock* SheetDragLockScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* h = qobject_cast<AppBottomSheetHandle*>(const_cast<QWidget*>(w))) return &h->lock();
  }
  return nullptr;
}

AppBottomSheetHandle::AppBottomSheetHandle(QWidget* content, bool dragDismissible, bool showGrabber)
    : _content(content), _dragEnabled(dragDismissible), _grabber(showGrabber) {
  DragDismissibleSheetScope::mark(this, dragDismissible);
  content->setParent(this);
}

bool AppBottomSheetHandle::event(QEvent* e) {
  // The sheet has no layout object to pass on a change of size, so each wrapper repeats the
  // request to its parent: handle, host if there is one, then SheetCard, which signals the route.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

void AppBottomSheetHandle::setShowGrabber(bool on) {
  // The early return matters beyond saving work: relayout() calls this through viewResized(), and
  // an unconditional updateGeometry() would request another relayout without end.
  if (_grabber == on) return;
  _grabber = on;
  // The handle may keep its size when the grabber changes, and then no resize event would move the
  // content.
  _content->setGeometry(0, topPad(), width(), std::max(0, height() - topPad()));
  updateGeometry();
  update();
}

int AppBottomSheetHandle::heightForWidth(int w) const { return topPad() + preferredHeight(_content, w); }

QSize AppBottomSheetHandle::sizeHint() const {
  const QSize s = _content->sizeHint();
  return QSize(s.width(), s.height() + topPad());
}

void AppBottomSheetHandle::resizeEvent(QResizeEvent*) {
  _content->setGeometry(0, topPad(), width(), std::max(0, height() - topPad()));
}

void AppBottomSheetHandle::paintEvent(QPaintEvent*) {
  if (!_grabber) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ThemeData::of(this).colors.onSurfaceVariant);
  p.drawRoundedRect(QRectF((width() - 32) / 2.0, 14, 32, 4), 2, 2);
}

void AppBottomSheetHandle::mousePressEvent(QMouseEvent* e) {
  // Presses that no control took start a drag, unless the lock is held.
  if (!_dragEnabled || !_lock.isFree()) {
    // An ignored press goes on to the parent widget. _pressAt stays empty, so the moves and the
    // release that follow do nothing here.
    e->ignore();
    return;
  }
  _pressAt = e->position();
  _pressMs = kitClock().monotonicMs();
}

void AppBottomSheetHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  if (!_lock.isFree()) {
    // A lock taken in the middle of a drag puts the sheet back at its resting place. The press is
    // kept, so the drag can go on once the lock is free.
    emit dragMoved(0);
    return;
  }
  emit dragMoved(std::max<qreal>(0, e->position().y() - _pressAt->y()));
}

void AppBottomSheetHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  const qreal dy = _lock.isFree() ? std::max<qreal>(0, e->position().y() - _pressAt->y()) : 0;
  // The speed is the average since the press, not that of the last movement: 90 px in 150 ms gives
  // 600 px/s. At least 1 ms is assumed, which avoids dividing by zero.
  const qreal secs = std::max<qint64>(1, kitClock().monotonicMs() - _pressMs) / 1000.0;
  _pressAt.reset();
  emit dragEnded(dy, dy / secs);
}

// ---- the card's host with its nested navigator ----

namespace {
// The bottom page of the nested navigator. It is see-through and lets the mouse pass, so the
// card's own content stays visible and usable when no sheet lies on it.
class EmptyPageRoute : public Route {
 public:
  bool opaque() const override { return false; }

 protected:
  QWidget* buildView(Navigator*) override {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
  }
};
}  // namespace

// Stacks a navigator over the content, so that sheets opened from inside a card stay within it.
// The navigator lets the mouse through until it holds more than its base page.
CenteredSheetHost::CenteredSheetHost(QWidget* content, int topPadding)
    : _content(content), _nested(new Navigator(this)), _topPadding(topPadding) {
  content->setParent(this);
  _nested->push(new EmptyPageRoute);
  _nested->setAttribute(Qt::WA_TransparentForMouseEvents);
  _nested->setFocusPolicy(Qt::NoFocus);
  _nested->raise();
  connect(_nested, &Navigator::routeCountChanged, this, [this](int count) {
    // Deferred to the end of the current event, as the host must not change mid-layout.
    QPointer<CenteredSheetHost> self(this);
    QTimer::singleShot(0, this, [self, count] {
      // The routes are counted when the timer fires, so a sheet pushed in the meantime keeps the
      // overlay active.
      if (self) self->setHasSheets(self->_nested->routes().size() > 1);
    });
    // Turning on is not put off: the new sheet must catch the mouse at once, before the content
    // beneath can.
    if (count > 1) setHasSheets(true);
  });
}

void CenteredSheetHost::setHasSheets(bool on) {
  if (_hasSheets == on) return;
  _hasSheets = on;
  // While a sheet is open the overlay takes the mouse over the whole host, which keeps presses
  // from the content under it.
  _nested->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
  _content->setEnabled(true);
  // The closed sheet may have held the focus, so the keyboard goes back to the content.
  if (!on && _content->isVisible()) _content->setFocus(Qt::OtherFocusReason);
}

void CenteredSheetHost::setTopPadding(int px) {
  if (_topPadding == px) return;
  _topPadding = px;
  // Called directly because a change of padding alone does not resize the host; the handler makes
  // no use of its argument.
  resizeEvent(nullptr);
  updateGeometry();
}

void CenteredSheetHost::dismissSheets() { _nested->popUntilFirst(); }

int CenteredSheetHost::heightForWidth(int w) const { return _topPadding + preferredHeight(_content, w); }

QSize CenteredSheetHost::sizeHint() const {
  const QSize s = _content->sizeHint();
  return QSize(s.width(), s.height() + _topPadding);
}

void CenteredSheetHost::resizeEvent(QResizeEvent*) {
  _content->setGeometry(0, _topPadding, width(), std::max(0, height() - _topPadding));
  _nested->setGeometry(rect());
}

bool CenteredSheetHost::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

CenteredSheetHost* CenteredSheetScope::hostOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* h = qobject_cast<CenteredSheetHost*>(const_cast<QWidget*>(w))) return h;
  }
  return nullptr;
}

// The overlay stands in as the context for sheets opened inside a card. Null means there is no
// enclosing card, and openAppBottomSheet() then uses the root navigator.
QWidget* CenteredSheetScope::sheetHostContextOf(const QWidget* context) {
  CenteredSheetHost* host = hostOf(context);
  if (!host || !host->nestedNavigator()) return nullptr;
  return host->nestedNavigator()->overlay();
}

// ---- the card surface ----

SheetCard::SheetCard(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  child->setParent(this);
  // focusInto() falls back to the card, which therefore has to accept focus.
  setFocusPolicy(Qt::StrongFocus);
}

void SheetCard::setShape(qreal radius, bool topOnly, int elevation) {
  _radius = radius;
  _topOnly = topOnly;
  _elevation = elevation;
  resizeEvent(nullptr);
  update();
}

// Set this before the card is shown, since showEvent() registers only cards that already have an
// anchor.
void SheetCard::setAnchor(std::optional<SheetAnchor> anchor) { _anchor = anchor; }

QRect SheetCard::surfaceRect() const {
  const int m = shadowMargin();
  return rect().adjusted(m, m, -m, -m);
}

// The inverse of surfaceRect(): the widget reaches beyond the visible surface by the shadow margin
// on each side. Routes work with surface rectangles only, so shadows do not affect placement.
void SheetCard::setSurfaceGeometry(const QRect& r) {
  const int m = shadowMargin();
  setGeometry(r.adjusted(-m, -m, m, m));
}

QList<SheetCard*> SheetCard::anchoredCards() {
  QList<SheetCard*> out;
  for (const auto& c : anchoredSet()) {
    if (c) out.append(c);
  }
  return out;
}

bool SheetCard::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) emit contentLayoutChanged();
  return QWidget::event(e);
}

void SheetCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSurface(p, surfaceRect(), _radius, _itemFill ? ListColors::item(this) : appBottomSheetColor(this), _elevation,
               _topOnly);
}

void SheetCard::resizeEvent(QResizeEvent*) { _child->setGeometry(surfaceRect()); }

void SheetCard::mousePressEvent(QMouseEvent* e) {
  // Presses on the shadow belong to the barrier; the surface keeps the rest.
  if (surfaceRect().contains(e->position().toPoint())) {
    e->accept();
  } else {
    e->ignore();
  }
}

void SheetCard::showEvent(QShowEvent*) {
  anchoredSet().removeAll(nullptr);
  // Hiding removes the card, so a card shown again moves to the end of the list and counts as the
  // newest for anchorAt().
  if (_anchor && !anchoredSet().contains(this)) anchoredSet().append(this);
}

void SheetCard::hideEvent(QHideEvent*) { anchoredSet().removeAll(this); }

// ---- modal sheet routes ----

class ModalRouteView : public QWidget {
 public:
  explicit ModalRouteView(ModalSheetRoute* route) : _route(route) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_route) return;
    QPainter p(this);
    // The barrier fades with the raw progress, so at t = 0.5 it has half its full opacity, while
    // the card follows an eased value.
    if (_route->_barrier.alpha() > 0) p.fillRect(rect(), withAlpha(_route->_barrier, _route->_barrier.alphaF() * _route->_t));
    // Without a snapshot the real card is on screen and paints itself; sliding sheets take this
    // path.
    if (_route->_snapshot.isNull() || !_route->_card) return;
    const qreal t = _route->_t;
    const bool popup = _route->transition() == ModalSheetRoute::Transition::popup;
    const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    // The first frame of an entrance (and the last of an exit) shows no card:
    // skip the scaled, smoothed blit of the snapshot at opacity 0.
    if (eased <= 0) return;
    // A popup grows from 0.9 and briefly passes full size, because OutBack overshoots 1. Other
    // cards grow from 0.95: at t = 0.5, OutCubic gives 0.875, so the scale is 0.99375 and the
    // opacity 0.875.
    const qreal scale = popup ? 0.9 + 0.1 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t) : 0.95 + 0.05 * eased;
    const QPointF origin = _route->scaleOrigin(size());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(eased, 0.0, 1.0));
    // Moving to the origin, scaling and moving back keeps that one point still, so the card seems
    // to grow out of it.
    p.translate(origin);
    p.scale(scale, scale);
    p.translate(-origin);
    // The pixmap's size is in device pixels while the card's position is in logical ones. At a
    // ratio of 2, an 800 px wide snapshot is drawn 400 wide.
    const qreal dpr = _route->_snapshot.devicePixelRatio();
    p.drawPixmap(QRectF(_route->_card->pos(), _route->_snapshot.size() / dpr), _route->_snapshot,
                 QRectF(QPointF(0, 0), _route->_snapshot.size()));
  }
  void resizeEvent(QResizeEvent*) override {
    if (_route) _route->relayout();
  }
  // Presses on the card's surface stop at the card, so what arrives here hit the barrier or the
  // shadow. The event is accepted even when nothing closes, so the page below does not get it.
  void mousePressEvent(QMouseEvent* e) override {
    if (_route && _route->barrierDismissible() && _route->isActive()) closeRoute(this);
    e->accept();
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Escape closes the active route even if the barrier is not dismissible.
    if (e->key() == Qt::Key_Escape && _route && _route->isActive()) {
      closeRoute(this);
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  QPointer<ModalSheetRoute> _route;
};

ModalSheetRoute::ModalSheetRoute(int transitionMs, bool barrierDismissible, QColor barrier)
    : _ms(transitionMs), _barrierDismissible(barrierDismissible), _barrier(barrier) {}

QWidget* ModalSheetRoute::buildView(Navigator*) {
  auto* view = new ModalRouteView(this);
  _card = buildCard(view);
  _card->setParent(view);
  return view;
}

QPointF ModalSheetRoute::scaleOrigin(const QSize&) const {
  return _card ? QRectF(_card->geometry()).center() : QPointF();
}

void ModalSheetRoute::relayout() {
  QWidget* v = view();
  if (!v || !_card) return;
  // Must come before surfaceRectFor() and transition(): AdaptiveSheetRoute settles its wide or
  // narrow form here, and both depend on it.
  viewResized(v->size());
  QRect r = surfaceRectFor(v->size());
  if (transition() == Transition::slideUp && _snapshot.isNull()) {
    const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_t);
    // The sheet starts one full height lower and rises. For a 300 px sheet the offset is 300 at t
    // = 0 and 38 (37.5 rounded) at t = 0.5.
    r.translate(0, int(std::lround((1 - eased) * r.height())));
  }
  _card->setSurfaceGeometry(r);
}

// Animates _t and repaints the view on each step. Fading cards are replaced by a snapshot for the
// duration, while sliding sheets move the real widget.
void ModalSheetRoute::runTransition(qreal from, qreal to, std::function<void()> done) {
  QPointer<ModalSheetRoute> self(this);
  // Stopping does not run the entrance's end: the card stays hidden behind the
  // snapshot the entrance took, and the exit goes on from it.
  if (_transition) _transition->stop();
  const bool snapshot = transition() != Transition::slideUp && !Motion::reduced() && _ms > 0 && _card;
  if (snapshot && _snapshot.isNull()) {
    // The card has to be grabbed before it is hidden. An exit that interrupts an entrance finds
    // the snapshot still set and keeps it.
    _snapshot = _card->grab();
    _card->hide();
  }
  // The time shrinks with the distance left: leaving from t = 0.4 with 180 ms takes 72 ms. The
  // progress is linear because relayout() and the view's painting apply their own easing.
  _transition = animate(this, int(std::lround(_ms * std::abs(to - from))), from, to, QEasingCurve::Linear,
          [self](qreal t) {
            if (!self) return;
            self->_t = t;
            if (self->transition() == Transition::slideUp) self->relayout();
            if (self->view()) self->view()->update();
          },
          [self, snapshot, done] {
            if (!self) return;
            if (snapshot) {
              self->_snapshot = QPixmap();
              // _t tells an entrance, which ends at 1, from an exit, which ends at 0 and must
              // leave the card hidden.
              if (self->_t > 0.5 && self->_card) self->_card->show();
            }
            if (done) done();
          });
}

void ModalSheetRoute::animateIn() {
  // Gives the card its size and position before runTransition() may grab it.
  relayout();
  QPointer<ModalSheetRoute> self(this);
  runTransition(0, 1, [self] {
    if (!self) return;
    self->_entranceDone = true;
    // Focus waits for the end because a card behind its snapshot is hidden and focusInto() would
    // return at once. A route that is no longer active does not take the keyboard.
    if (self->_card && self->isActive()) focusInto(self->_card);
    emit self->entranceFinished();
  });
}

// Starts from the current progress, so closing during the entrance does not jump to the fully open
// state.
void ModalSheetRoute::animateOut(std::function<void()> done) { runTransition(_t, 0, std::move(done)); }

namespace {

const QColor kBarrier(0, 0, 0, 100);

int heightFor(QWidget* w, int width) { return preferredHeight(w, width); }

// Builds the sheet content once more for showing, under the window's theme.
QWidget* buildContent(const WidgetBuilder& builder, QWidget* context) {
  QWidget* content = builder(context);
  return content;
}

// One route with two forms, a centred card in a two-pane layout and a bottom sheet otherwise. The
// form is chosen again at each relayout, so resizing the window can switch an open sheet.
class AdaptiveSheetRoute : public ModalSheetRoute {
 public:
  AdaptiveSheetRoute(WidgetBuilder builder, QWidget* context)
      : ModalSheetRoute(220, true, kBarrier), _builder(std::move(builder)), _context(context) {}
  bool wide() const { return _wide; }

 protected:
  SheetCard* buildCard(QWidget* view) override {
    QWidget* content = buildContent(_builder, _context ? _context.data() : view);
    _handle = new AppBottomSheetHandle(content, false);
    // From the outside in, the nesting is card, host, handle, content. Sheets opened from the
    // content thus cover the handle too.
    _host = new CenteredSheetHost(_handle, 12);
    auto* c = new SheetCard(_host);
    connect(c, &SheetCard::contentLayoutChanged, this, [this] { relayout(); });
    return c;
  }
  void viewResized(const QSize&) override {
    const bool wide = twoPaneLayout(view());
    _wide = wide;
    _handle->setShowGrabber(!wide);
    _host->setTopPadding(wide ? 12 : 0);
    if (wide) {
      card()->setShape(14, false, 6);
    } else {
      card()->setShape(16, true, 0);
    }
  }
  QRect surfaceRectFor(const QSize& v) override {
    // At most 85% of the view's height: 680 px of 800. The wide form is also at most 480 px wide
    // with 8 px free on each side, so a 400 px view gives 384.
    const int maxH = int(v.height() * 0.85);
    if (_wide) {
      const int w = std::min(480, std::max(0, v.width() - 16));
      const int h = std::min(heightFor(_host, w), maxH);
      return QRect((v.width() - w) / 2, (v.height() - h) / 2, w, h);
    }
    const int h = std::min(heightFor(_host, v.width()), maxH);
    return QRect(0, v.height() - h, v.width(), h);
  }
  Transition transition() const override { return _wide ? Transition::fadeScale : Transition::slideUp; }
  void willPop() override {
    // Sheets nested in the card are dismissed before the card itself goes.
    if (_host) _host->dismissSheets();
  }

 private:
  WidgetBuilder _builder;
  QPointer<QWidget> _context;
  AppBottomSheetHandle* _handle = nullptr;
  CenteredSheetHost* _host = nullptr;
  bool _wide = false;
};

// A card placed by its anchor, or centred without one. The anchor must already be resolved, since
// place() and scaleAlignment() throw otherwise.
class CenteredSheetModalRoute : public ModalSheetRoute {
 public:
  CenteredSheetModalRoute(WidgetBuilder builder, QWidget* context, const CenteredSheetOptions& o)
      : ModalSheetRoute(180, o.barrierDismissible, kBarrier), _builder(std::move(builder)), _context(context),
        _anchor(o.anchor), _topPadding(o.topPadding) {}

 protected:
  SheetCard* buildCard(QWidget* view) override {
    QWidget* content = buildContent(_builder, _context ? _context.data() : view);
    _host = new CenteredSheetHost(content, _topPadding);
    auto* c = new SheetCard(_host);
    connect(c, &SheetCard::contentLayoutChanged, this, [this] { relayout(); });
    c->setShape(14, false, 6);
    // Also stored on the card, so that cards opened from it can take over the same anchor.
    c->setAnchor(_anchor);
    return c;
  }
  QRect surfaceRectFor(const QSize& v) override {
    const int w = std::min(480, std::max(0, v.width() - 16));
    const int h = std::min(heightFor(_host, w), int(v.height() * 0.85));
    if (!_anchor) return QRect((v.width() - w) / 2, (v.height() - h) / 2, w, h);
    const QPointF tl = _anchor->place(QSizeF(w, h), QSizeF(v));
    return QRect(QPoint(int(std::lround(tl.x())), int(std::lround(tl.y()))), QSize(w, h));
  }
  Transition transition() const override { return Transition::fadeScale; }
  QPointF scaleOrigin(const QSize& v) const override {
    if (!_anchor || v.width() <= 0 || v.height() <= 0) return QRectF(card()->geometry()).center();
    const QPointF a = _anchor->scaleAlignment(QSizeF(v));
    // Turns the alignment back into pixels: 0.5 in an 800 px wide view gives x = 600.
    return QPointF((a.x() + 1) / 2 * v.width(), (a.y() + 1) / 2 * v.height());
  }
  void willPop() override {
    if (_host) _host->dismissSheets();
  }

 private:
  WidgetBuilder _builder;
  QPointer<QWidget> _context;
  std::optional<SheetAnchor> _anchor;
  int _topPadding;
  CenteredSheetHost* _host = nullptr;
};

class BottomSheetRoute : public ModalSheetRoute {
 public:
  BottomSheetRoute(WidgetBuilder builder, QWidget* context, const BottomSheetOptions& o)
      : ModalSheetRoute(250, o.isDismissible, kBarrier), _builder(std::move(builder)), _context(context), _options(o) {}

 protected:
  SheetCard* buildCard(QWidget* view) override {
    QWidget* content = buildContent(_builder, _context ? _context.data() : view);
    // The application's handle marks its sheets as not drag-dismissible.
    auto* handle = new AppBottomSheetHandle(content, _options.kitHandle && _options.enableDrag);
    // The mark and the drag switch are set apart: with kitHandle off and enableDrag on, the scope
    // is marked false while setDragEnabled() receives true.
    handle->setDragEnabled(_options.enableDrag);
    _handle = handle;
    connect(handle, &AppBottomSheetHandle::dragMoved, this, [this](qreal dy) {
      _drag = dy;
      relayout();
    });
    connect(handle, &AppBottomSheetHandle::dragEnded, this, [this](qreal dy, qreal velocity) {
      // Closes past 35% of the surface height, 140 px of 400, or above 700 px/s: 60 px in 80 ms is
      // 750. The dy > 0 test rejects a release under a held lock, which reports 0.
      if (card() && (dy > card()->surfaceRect().height() * 0.35 || velocity > 700) && dy > 0) {
        // When the route does close, _drag is kept, so the exit slides on from where the sheet was
        // let go. If it refuses, the sheet returns to rest.
        if (closeRoute(routeView())) return;
      }
      _drag = 0;
      relayout();
    });
    auto* c = new SheetCard(handle);
    c->setShape(16, true, 0);
    connect(c, &SheetCard::contentLayoutChanged, this, [this] { relayout(); });
    return c;
  }
  QRect surfaceRectFor(const QSize& v) override {
    // Unless scroll-controlled, the sheet gets at most 9/16 of the height: 450 px of 800.
    const int maxH = _options.isScrollControlled ? v.height() : v.height() * 9 / 16;
    const int h = std::min(heightFor(_handle, v.width()), maxH);
    return QRect(0, v.height() - h + int(_drag), v.width(), h);
  }
  Transition transition() const override { return Transition::slideUp; }

 private:
  WidgetBuilder _builder;
  QPointer<QWidget> _context;
  BottomSheetOptions _options;
  AppBottomSheetHandle* _handle = nullptr;
  qreal _drag = 0;
};

}  // namespace

Route* openModalBottomSheet(Navigator* host, const WidgetBuilder& builder, const BottomSheetOptions& options) {
  auto* route = new BottomSheetRoute(builder, host, options);
  route->setProperty("_kitSheetForm", int(SheetForm::innerSheet));
  return host->push(route);
}

Route* openAppBottomSheet(QWidget* context, const WidgetBuilder& builder) {
  // 1. A menu becomes a desktop popup.
  {
    // The builder runs here only to learn the content's type and runs again for the real sheet, so
    // it must bear repeated calls. The probe is destroyed on leaving this block, also after the
    // popup has been opened from it.
    std::unique_ptr<QWidget> probe(builder(context));
    if (const auto* popup = dynamic_cast<const DesktopPopupContent*>(probe.get())) return popup->openAsDesktopPopup(context, builder);
  }
  // 2. Inside a card: a draggable sheet in the card's nested navigator.
  if (QWidget* hostContext = CenteredSheetScope::sheetHostContextOf(context)) {
    return openModalBottomSheet(Navigator::maybeOf(hostContext), builder, BottomSheetOptions{});
  }
  // 3. Else the adaptive sheet on the root navigator.
  Navigator* root = Navigator::rootOf(context);
  auto* route = new AdaptiveSheetRoute(builder, context);
  // Marks a form that can change while the sheet is open; sheetFormOf() then asks the route
  // itself.
  route->setProperty("_kitSheetForm", -1);
  return root->push(route);
}

Route* openCenteredSheetDialog(QWidget* context, const WidgetBuilder& builder, const CenteredSheetOptions& options) {
  Navigator* root = Navigator::rootOf(context);
  CenteredSheetOptions resolved = options;
  // Resolved once at opening, because later presses change the recorded pointer position and would
  // move the card.
  if (resolved.anchor) resolved.anchor = resolved.anchor->resolve(context);
  auto* route = new CenteredSheetModalRoute(builder, context, resolved);
  route->setProperty("_kitSheetForm", int(resolved.anchor ? SheetForm::anchoredCard : SheetForm::centredCard));
  return root->push(route);
}

SheetForm sheetFormOf(const Route* route) {
  // Values from 0 up are a fixed SheetForm, -1 is the adaptive sheet and -2 means no tag. An
  // untagged route that is not adaptive counts as a popup.
  const int stored = route->property("_kitSheetForm").isValid() ? route->property("_kitSheetForm").toInt() : -2;
  if (stored >= 0) return SheetForm(stored);
  if (auto* adaptive = dynamic_cast<const AdaptiveSheetRoute*>(route)) {
    return adaptive->wide() ? SheetForm::centredCard : SheetForm::bottomSheet;
  }
  return SheetForm::popup;
}

}  // namespace kit
