#pragma once
// A route stack on Qt Widgets. A Navigator owns one Overlay: every route's view
// is an overlay entry, and toasts and the loading overlay insert entries of
// their own above the routes. The root navigator of a window is its overlay
// layer for sheets, popups, toasts and the loading overlay.
//
// Every route completes once with a value (an invalid QVariant for a dismissal);
// a coroutine awaits it through a named `RouteAwaiter awaiter{route}`.

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <optional>
#include <qcorotask.h>
#include <vector>

namespace kit {

class Navigator;

// The layer that holds a navigator's route views and floating entries, each
// stretched over the whole layer in insertion order.
class Overlay : public QWidget {
  Q_OBJECT
 public:
  explicit Overlay(QWidget* parent = nullptr);
  // Inserts the entry directly above `above`, or at the top when none is given.
  void insert(QWidget* entry, QWidget* above = nullptr);
  void remove(QWidget* entry);
  bool contains(const QWidget* entry) const;
  QList<QWidget*> entries() const;
  // Set while its navigator is destroyed: it takes no new entries.
  bool isClosing() const { return _closing; }
  // The overlay of the root navigator around the widget, or nothing.
  static Overlay* rootOf(const QWidget* context);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class Navigator;
  void restack();
  QList<QPointer<QWidget>> _entries;
  bool _closing = false;
};

using WidgetBuilder = std::function<QWidget*(QWidget* context)>;

class Route : public QObject {
  Q_OBJECT
 public:
  explicit Route(QObject* parent = nullptr) : QObject(parent) {}
  ~Route() override;

  // Opaque routes hide the routes below them.
  virtual bool opaque() const { return true; }
  QWidget* view() const { return _view; }
  Navigator* navigator() const { return _navigator; }
  bool isCompleted() const { return _completed; }
  bool isActive() const { return _navigator && !_completed; }
  const QVariant& result() const { return _result; }

  QString name;
  QVariant arguments;

  // While any blocker is registered the route refuses maybePop (back key,
  // barrier, its own close requests).
  void addPopBlocker(const QObject* key);
  void removePopBlocker(const QObject* key);
  bool popBlocked() const { return !_popBlockers.isEmpty(); }

  // The route whose view holds the widget, or nothing.
  static Route* of(const QWidget* context);

  struct Waiter {
    std::coroutine_handle<> handle;
    QVariant* slot;
  };

 signals:
  void completed(const QVariant& result);
  // A maybePop (or a closeRoute while on top) of this route was refused by its blockers.
  void popRefused();

 protected:
  // Builds the route's view; the navigator inserts it into its overlay.
  virtual QWidget* buildView(Navigator* navigator) = 0;
  // Entrance after the push; exit after the pop, calling done when finished.
  virtual void animateIn() {}
  virtual void animateOut(std::function<void()> done) { done(); }
  // Called on pop before the exit animation (a card closes its inner sheets here).
  virtual void willPop() {}

 private:
  friend class Navigator;
  friend struct RouteAwaiter;
  void complete(const QVariant& value);
  QPointer<QWidget> _view;
  QPointer<Navigator> _navigator;
  QPointer<QWidget> _focusBefore;
  bool _completed = false;
  QVariant _result;
  QList<const QObject*> _popBlockers;
  std::vector<Waiter> _waiters;
};

// Awaits a route's completion value (an invalid QVariant when dismissed).
struct RouteAwaiter {
  QPointer<Route> route;
  QVariant value;
  bool await_ready() const noexcept { return !route || route->isCompleted(); }
  void await_suspend(std::coroutine_handle<> h) { route->_waiters.push_back({h, &value}); }
  QVariant await_resume() { return route && route->isCompleted() && !value.isValid() ? route->result() : value; }
};

template <class T>
QCoro::Task<std::optional<T>> awaitRouteAs(Route* route) {
  // A named awaiter: g++ 12 may destroy a co_await temporary twice.
  RouteAwaiter awaiter{route, QVariant()};
  const QVariant v = co_await awaiter;
  if (!v.isValid()) co_return std::nullopt;
  co_return v.value<T>();
}
QCoro::Task<> awaitRouteDone(Route* route);

class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  // Stops taking routes, then completes its routes as dismissed from a posted
  // task: a flow that reacts to the dismissal runs after the teardown, never
  // inside it (where its context would still look shown).
  ~Navigator() override;

  // Takes ownership of the route and shows it on top. On a closing navigator
  // the route completes at once as dismissed and is deleted later.
  Route* push(Route* route);
  // Puts the route in place of the first one (routes above it stay); the old
  // first route completes as dismissed. On an empty navigator: push.
  Route* replaceFirst(Route* route);
  // Pops the top route with the value; false when there is at most one route.
  bool pop(const QVariant& result = {});
  // Like pop, but refused while the top route has pop blockers (the route
  // is told through popRefused).
  bool maybePop(const QVariant& result = {});
  // Pops or removes that route (dismissals of routes that are no longer on top).
  void removeRoute(Route* route, const QVariant& result = {});
  void popUntilFirst();
  bool canPop() const { return _routes.size() > 1; }
  const QList<Route*>& routes() const { return _routes; }
  Route* current() const { return _routes.isEmpty() ? nullptr : _routes.last(); }
  Overlay* overlay() const { return _overlay; }
  bool isClosing() const { return _closing; }

  // The nearest navigator around the widget (the widget itself counts).
  static Navigator* maybeOf(const QWidget* context);
  // The outermost navigator around the widget.
  static Navigator* rootOf(const QWidget* context);

 signals:
  void routeCountChanged(int count);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void finishPop(Route* route, const QVariant& result, bool animate);
  void updateVisibility();
  // Completes a route that no navigator holds any more as dismissed, now or
  // from a posted task, and deletes it.
  static void dismissDetached(Route* route, bool posted);
  Overlay* _overlay;
  QList<Route*> _routes;
  bool _closing = false;
};

// An opaque full-window page.
class PageRoute : public Route {
  Q_OBJECT
 public:
  explicit PageRoute(WidgetBuilder builder) : _builder(std::move(builder)) {}

 protected:
  QWidget* buildView(Navigator* navigator) override;

 private:
  WidgetBuilder _builder;
};

// Closes the route that holds the widget with the value (through its navigator,
// honouring pop blockers). Returns whether it closed.
bool closeRoute(const QWidget* inside, const QVariant& value = {});

}  // namespace kit
