#pragma once
// Animations of the kit run on QVariantAnimation (Qt's own time: visuals only).
// Logic timing (toast removal, auto close) goes through the kit's Clock.

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"

class QWidget;

namespace kit {

// The reduced-motion setting: when on, every animation jumps to its end value
// and auto-close count-downs never start. Starts from PELORIN_REDUCED_MOTION=1.
struct Motion {
  static bool reduced();
  static void setReduced(bool on);
};

// Runs from..to over ms, calling onValue on every frame and onDone at the end.
// With reduced motion (or ms <= 0) onValue(to) and onDone run at once and
// nothing is returned. The animation belongs to owner and stops with it.
QVariantAnimation* animate(QObject* owner, int ms, qreal from, qreal to, QEasingCurve curve,
                           std::function<void(qreal)> onValue, std::function<void()> onDone = {});

// The application window's visibility, shared by every repeating animation.
// While at least one holder has retained it, it follows the window's show and
// hide, asks the window again when it gains focus or changes state, and while
// the window is hidden asks once a second on the kit's clock (a window
// restored without an event is seen within a second). Released by the last
// holder, it stops listening and reads visible again.
class WindowVisibility {
 public:
  static WindowVisibility& instance();
  // The window whose visibility counts (the program sets its main window);
  // without one nothing is ever hidden.
  void setWindow(QWidget* window);
  // The question "is the window visible now?"; it may throw. Empty restores
  // the default, which reads the window (shown and not minimised).
  using Query = std::function<QCoro::Task<bool>()>;
  void setQuery(Query query);
  void retain();
  void release();
  int retainCount() const { return _count; }
  // "show" and "hide" apply, "focus" asks again; other names are ignored.
  void onWindowEvent(const QString& name);
  app::Observable<bool>& visible() { return _visible; }

 private:
  WindowVisibility() = default;
  void subscribe(bool on);
  void apply(bool value);
  QCoro::Task<> ask();
  void startPoll();
  void cancelPoll();

  app::Observable<bool> _visible{true};
  int _count = 0;
  quint64 _generation = 0;
  app::TimerId _poll = 0;
  bool _errorLogged = false;
  QPointer<QWidget> _window;
  QPointer<QObject> _events;
  Query _query;
};

// A looping 0..1 phase for spinners and pulses (visuals only); stops with owner.
// It pauses while the application window is hidden (WindowVisibility).
QVariantAnimation* loopPhase(QObject* owner, int periodMs, std::function<void(qreal)> onPhase);

// The out-cubic ease of progress t in 0..1 (fast start, soft landing).
inline double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

// The clock of the kit's logic timers (toasts, count-downs). A RealClock until set.
app::Clock& kitClock();
void setKitClock(app::Clock* clock);  // nullptr restores the real clock

}  // namespace kit
