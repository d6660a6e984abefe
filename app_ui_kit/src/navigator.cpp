#include "app_ui_kit/navigator.h"

#include <QApplication>
#include <QResizeEvent>

namespace kit {
namespace {
constexpr const char* kRouteProperty = "_kitRoute";
}

Overlay::Overlay(QWidget* parent) : QWidget(parent) {}

void Overlay::insert(QWidget* entry, QWidget* above) {
  if (_closing) {
    // The layer is going: an entry put on it is never shown.
    entry->hide();
    entry->deleteLater();
    return;
  }
  _entries.removeAll(nullptr);
  _entries.removeAll(entry);
  int index = _entries.size();
  if (above) {
    const int at = _entries.indexOf(above);
    if (at >= 0) index = at + 1;
  }
  entry->setParent(this);
  entry->setGeometry(rect());
  _entries.insert(index, entry);
  restack();
  entry->show();
}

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

void Overlay::restack() {
  for (const auto& e : _entries) {
    if (e) e->raise();
  }
}

Route::~Route() {
  if (_view) _view->deleteLater();
}

void Route::addPopBlocker(const QObject* key) {
  if (!_popBlockers.contains(key)) _popBlockers.append(key);
}

void Route::removePopBlocker(const QObject* key) { _popBlockers.removeAll(key); }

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
  _closing = true;
  _overlay->_closing = true;
  // Awaiting callers learn that their routes are gone once the teardown is
  // over; until then the routes live on their own.
  const auto routes = _routes;
  _routes.clear();
  for (Route* r : routes) dismissDetached(r, true);
}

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
  route->_focusBefore = QApplication::focusWidget();
  QWidget* below = _routes.isEmpty() ? nullptr : _routes.last()->view();
  _routes.append(route);
  QWidget* view = route->buildView(this);
  route->_view = view;
  view->setProperty(kRouteProperty, QVariant::fromValue<QObject*>(route));
  _overlay->insert(view, below);
  updateVisibility();
  if (!route->opaque()) view->setFocus(Qt::OtherFocusReason);
  route->animateIn();
  emit routeCountChanged(int(_routes.size()));
  return route;
}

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

void Navigator::popUntilFirst() {
  while (_routes.size() > 1) finishPop(_routes.last(), QVariant(), false);
}

void Navigator::finishPop(Route* route, const QVariant& result, bool animate) {
  _routes.removeAll(route);
  updateVisibility();
  QPointer<QWidget> focusBefore = route->_focusBefore;
  route->willPop();
  QPointer<Route> guard(route);
  route->complete(result);
  emit routeCountChanged(int(_routes.size()));
  if (!guard) return;
  if (focusBefore && focusBefore->isVisible()) focusBefore->setFocus(Qt::OtherFocusReason);
  auto dispose = [guard] {
    if (!guard) return;
    if (guard->_view) {
      guard->_view->hide();
      guard->_view->deleteLater();
    }
    guard->deleteLater();
  };
  if (animate) {
    if (route->_view) route->_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    route->animateOut(dispose);
  } else {
    dispose();
  }
}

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

}  // namespace kit
