/*
 * Keeps a stack of routes and shows their views as children of an overlay, together with other
 * floating entries. A push builds the route's view, inserts it over the view of the route below
 * and updates visibility; a removal from a living navigator goes through finishPop, which takes
 * the route off the stack, gives the keyboard back, completes the route and disposes of it.
 * Completing resumes the coroutines that await the route, and those may change the stack or delete
 * the route, hence the guards around that step.
 */
#include "app_ui_kit/navigator.h"

#include "app_ui_kit/overlay_stacking.h"

#include <QApplication>
#include <QResizeEvent>
#include <algorithm>

namespace kit {
namespace {
constexpr const char* kRouteProperty = "_kitRoute";
constexpr const char* kKeepsOnTopProperty = "_kitKeepsOnTop";
// On an overlay entry: nothing inserted later covers it.
constexpr const char* kHeldOnTopProperty = "_kitHeldOnTop";

bool heldOnTop(const QWidget* entry) { return entry && entry->property(kHeldOnTopProperty).toBool(); }
}  // namespace

void keepOnTop(Route* route) {
  if (route) route->setProperty(kKeepsOnTopProperty, true);
}

bool keepsOnTop(const Route* route) { return route && route->property(kKeepsOnTopProperty).toBool(); }

// Entries run from bottom to top, so only those after this one can cover it. An entry that is not
// on the overlay counts as uncovered.
bool isCoveredByHeldEntry(const Overlay* overlay, const QWidget* entry) {
  if (!overlay) return false;
  const QList<QWidget*> entries = overlay->entries();
  const qsizetype at = entries.indexOf(const_cast<QWidget*>(entry));
  if (at < 0) return false;
  for (qsizetype i = at + 1; i < entries.size(); ++i) {
    if (heldOnTop(entries.at(i))) return true;
  }
  return false;
}

Overlay::Overlay(QWidget* parent) : QWidget(parent) {}

// Inserting an entry again moves it. With [page, sheet, held] and no `above`, the index is 2,
// beneath the held entry; with `above` set to the sheet it is 2 as well, and with the held entry
// it is 3, since a found `above` outranks the held rule. An unknown `above` falls back to the
// default place.
void Overlay::insert(QWidget* entry, QWidget* above) {
  if (_closing) {
    // The layer is going: an entry put on it is never shown.
    entry->hide();
    entry->deleteLater();
    return;
  }
  _entries.removeAll(nullptr);
  _entries.removeAll(entry);
  int index = int(_entries.size());
  // At the top means beneath the entries held on top.
  for (int i = 0; i < int(_entries.size()); ++i) {
    if (heldOnTop(_entries.at(i))) {
      index = i;
      break;
    }
  }
  if (above) {
    const int at = _entries.indexOf(above);
    if (at >= 0) index = at + 1;
  }
  // Changing the parent hides a widget, so show() has to come last; the size is set here because
  // resizeEvent reaches only entries already listed.
  entry->setParent(this);
  entry->setGeometry(rect());
  _entries.insert(index, entry);
  restack();
  entry->show();
}

// Only forgets the entry: it stays a child of the overlay, and hiding or deleting it is up to the
// caller.
void Overlay::remove(QWidget* entry) {
  _entries.removeAll(entry);
  _entries.removeAll(nullptr);
}

bool Overlay::contains(const QWidget* entry) const {
  for (const auto& e : _entries) {
    if (e == entry) return true;
  }
  return false;
}

QList<QWidget*> Overlay::entries() const {
  QList<QWidget*> out;
  for (const auto& e : _entries) {
    if (e) out.append(e);
  }
  return out;
}

Overlay* Overlay::rootOf(const QWidget* context) {
  Navigator* nav = Navigator::rootOf(context);
  return nav ? nav->overlay() : nullptr;
}

void Overlay::resizeEvent(QResizeEvent*) {
  for (const auto& e : _entries) {
    if (e) e->setGeometry(rect());
  }
}

// Raising from bottom to top leaves the last entry uppermost.
void Overlay::restack() {
  for (const auto& e : _entries) {
    if (e) e->raise();
  }
}

Route::~Route() {
  if (_view) _view->deleteLater();
}

// A key counts once, however often it is added, so a single removal lifts it.
void Route::addPopBlocker(const QObject* key) {
  if (!_popBlockers.contains(key)) _popBlockers.append(key);
}

void Route::removePopBlocker(const QObject* key) { _popBlockers.removeAll(key); }

// The walk starts at the widget itself and stops at the nearest view that carries a route, so
// inside nested navigators the inner route is found.
Route* Route::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant v = w->property(kRouteProperty);
    if (v.isValid()) return qobject_cast<Route*>(v.value<QObject*>());
  }
  return nullptr;
}

void Route::complete(const QVariant& value) {
  if (_completed) return;
  _completed = true;
  _result = value;
  // From the signal on only locals are used, because a slot or a resumed coroutine may delete this
  // route.
  auto waiters = std::move(_waiters);
  _waiters.clear();
  QPointer<Route> self(this);
  emit completed(value);
  for (const Waiter& w : waiters) {
    *w.slot = value;
    w.handle.resume();
  }
}

QCoro::Task<> awaitRouteDone(Route* route) {
  RouteAwaiter awaiter{route, QVariant()};
  co_await awaiter;
}

Navigator::Navigator(QWidget* parent) : QWidget(parent), _overlay(new Overlay(this)) {
  _overlay->setGeometry(rect());
}

Navigator::~Navigator() {
  // Raised first, so that a push or an insert during the teardown is turned away.
  _closing = true;
  _overlay->_closing = true;
  // Awaiting callers learn that their routes are gone once the teardown is
  // over; until then the routes live on their own.
  const auto routes = _routes;
  _routes.clear();
  for (Route* r : routes) dismissDetached(r, true);
}

// Without a parent the route is not deleted along with the navigator. It completes with an empty
// result, at once or from the event loop, and is then deleted later.
void Navigator::dismissDetached(Route* route, bool posted) {
  route->setParent(nullptr);
  route->_navigator = nullptr;
  QPointer<Route> guard(route);
  auto dismiss = [guard] {
    if (!guard) return;
    guard->complete(QVariant());
    if (guard) guard->deleteLater();
  };
  if (posted) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), dismiss, Qt::QueuedConnection);
  } else {
    dismiss();
  }
}

Route* Navigator::push(Route* route) {
  if (_closing) {
    dismissDetached(route, false);
    return route;
  }
  route->setParent(this);
  route->_navigator = this;
  // Beneath the lowest route that keeps on top (above the first route only).
  qsizetype at = _routes.size();
  for (qsizetype i = 1; i < _routes.size(); ++i) {
    if (keepsOnTop(_routes.at(i))) {
      at = i;
      break;
    }
  }
  const bool beneath = at < _routes.size();
  // An empty value tells finishPop that this route went in beneath another and has not had the
  // keyboard yet.
  route->_focusBefore = beneath ? nullptr : QApplication::focusWidget();
  // A route that keeps on top goes above the floating entries too (a loading overlay).
  const bool held = keepsOnTop(route);
  // Null leaves the place to the overlay: above the floating entries, beneath those already held
  // on top.
  QWidget* below = at == 0 || held ? nullptr : _routes.at(at - 1)->view();
  _routes.insert(at, route);
  QWidget* view = route->buildView(this);
  route->_view = view;
  view->setProperty(kRouteProperty, QVariant::fromValue<QObject*>(route));
  _overlay->insert(view, below);
  if (held) view->setProperty(kHeldOnTopProperty, true);
  // The overlay has just shown the view, even beneath an opaque route; this hides it again there.
  updateVisibility();
  // A route shown beneath another, or inside a hidden pane, leaves the keyboard where it is.
  if (!route->opaque() && !beneath && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
  route->animateIn();
  emit routeCountChanged(int(_routes.size()));
  return route;
}

// The new route goes in at index 1 and becomes the first when the old one leaves index 0, so the
// stack is not empty in between.
Route* Navigator::replaceFirst(Route* route) {
  if (_routes.isEmpty() || _closing) return push(route);
  Route* old = _routes.first();
  route->setParent(this);
  route->_navigator = this;
  _routes.insert(1, route);
  QWidget* view = route->buildView(this);
  route->_view = view;
  view->setProperty(kRouteProperty, QVariant::fromValue<QObject*>(route));
  _overlay->insert(view, old->view());
  finishPop(old, QVariant(), false);
  return route;
}

// Leaves the first route in place and does not ask the blockers; maybePop does.
bool Navigator::pop(const QVariant& result) {
  if (_routes.size() <= 1) return false;
  finishPop(_routes.last(), result, true);
  return true;
}

bool Navigator::maybePop(const QVariant& result) {
  if (_routes.isEmpty()) return false;
  if (_routes.last()->popBlocked()) {
    emit _routes.last()->popRefused();
    return false;
  }
  return pop(result);
}

void Navigator::removeRoute(Route* route, const QVariant& result) {
  if (!_routes.contains(route)) return;
  finishPop(route, result, route == _routes.last());
}

// The size is read anew on each turn, as completing a route may change the stack.
void Navigator::popUntilFirst() {
  while (_routes.size() > 1) finishPop(_routes.last(), QVariant(), false);
}

void Navigator::finishPop(Route* route, const QVariant& result, bool animate) {
  const bool wasOnTop = !_routes.isEmpty() && _routes.last() == route;
  _routes.removeAll(route);
  // The departing view gives up its hold, so entries inserted during its exit may cover it.
  if (route->_view) route->_view->setProperty(kHeldOnTopProperty, QVariant());
  updateVisibility();
  QPointer<QWidget> focusBefore = route->_focusBefore;
  // A sheet pushed beneath the route that kept on top takes the keyboard now.
  Route* next = _routes.isEmpty() ? nullptr : _routes.last();
  if (keepsOnTop(route) && wasOnTop && next && !next->opaque() && next->_view && next->_focusBefore.isNull() &&
      !next->_view->isAncestorOf(focusBefore)) {
    focusBefore = next->_view;
  }
  route->willPop();
  // The keyboard goes back before the result is handed on: whoever awaited
  // the route may move it (back to an input at its caret), and that wins.
  if (focusBefore && focusBefore->isVisible()) focusBefore->setFocus(Qt::OtherFocusReason);
  QPointer<Route> guard(route);
  route->complete(result);
  emit routeCountChanged(int(_routes.size()));
  if (!guard) return;
  auto dispose = [guard] {
    if (!guard) return;
    if (guard->_view) {
      guard->_view->hide();
      guard->_view->deleteLater();
    }
    guard->deleteLater();
  };
  if (animate) {
    // Clicks pass through the view while it animates out.
    if (route->_view) route->_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    route->animateOut(dispose);
  } else {
    dispose();
  }
}

// With [opaque home, opaque page, sheet], the sheet and the page show and home is hidden. Floating
// entries are left alone.
void Navigator::updateVisibility() {
  bool covered = false;
  for (int i = int(_routes.size()) - 1; i >= 0; --i) {
    Route* r = _routes[i];
    if (r->view()) r->view()->setVisible(!covered);
    if (r->opaque()) covered = true;
  }
}

void Navigator::resizeEvent(QResizeEvent*) { _overlay->setGeometry(rect()); }

Navigator* Navigator::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return nav;
  }
  return nullptr;
}

// Keeps walking after a match, so the outermost navigator wins, while maybeOf returns the nearest.
Navigator* Navigator::rootOf(const QWidget* context) {
  Navigator* found = nullptr;
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) found = nav;
  }
  return found;
}

QWidget* PageRoute::buildView(Navigator* navigator) {
  QWidget* page = _builder(navigator);
  page->setAutoFillBackground(true);
  return page;
}

bool closeRoute(const QWidget* inside, const QVariant& value) {
  Route* route = Route::of(inside);
  if (!route || !route->isActive()) return false;
  Navigator* nav = route->navigator();
  // The top route goes through maybePop, so that its blockers hear of a refused close.
  if (nav->current() == route) return nav->maybePop(value);
  if (route->popBlocked()) return false;
  nav->removeRoute(route, value);
  return true;
}

// The first route is refused. With [home, a, b, loading kept on top] and a widget in a, b goes
// without its blockers being asked, loading stays, and a closes beneath it. The pointers are
// guarded because each removal may delete others.
bool closeRouteAndThoseAbove(const QWidget* inside) {
  Route* route = Route::of(inside);
  if (!route || !route->isActive()) return false;
  Navigator* nav = route->navigator();
  const qsizetype at = nav->routes().indexOf(route);
  if (at <= 0) return false;
  // Top first; a dismissal may resume a flow that closes routes itself.
  QList<QPointer<Route>> above;
  for (qsizetype i = nav->routes().size() - 1; i > at; --i) above << nav->routes().at(i);
  QPointer<Navigator> guard(nav);
  for (const QPointer<Route>& r : above) {
    if (!guard) return false;
    if (r && r->isActive() && !keepsOnTop(r)) nav->removeRoute(r);
  }
  return guard && closeRoute(inside);
}

}  // namespace kit
