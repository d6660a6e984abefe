/*
 * Animates values with Qt's animation objects and keeps endless animations paused while the
 * application window is hidden. A loop owns a gate that retains the shared visibility state for
 * the loop's lifetime; the first retain starts watching the window, the last release stops it.
 * Window events and a one-second poll while hidden update that state, and its listeners pause or
 * resume the loops.
 */
#include "app_ui_kit/motion.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "app_core_kit/fire_and_forget.h"

#include <memory>

namespace kit {
namespace {

// Read from the environment on the first call only; after that just setReduced changes it.
bool& reducedFlag() {
  static bool flag = qEnvironmentVariableIntValue("PELORIN_REDUCED_MOTION") == 1;
  return flag;
}

app::Clock*& clockSlot() {
  static app::Clock* slot = nullptr;
  return slot;
}

}  // namespace

bool Motion::reduced() { return reducedFlag(); }
void Motion::setReduced(bool on) { reducedFlag() = on; }

// With reduced motion or no duration, both callbacks have already run when this returns null.
// Otherwise the animation deletes itself once stopped, so a kept pointer dangles unless it is a
// QPointer.
QVariantAnimation* animate(QObject* owner, int ms, qreal from, qreal to, QEasingCurve curve,
                           std::function<void(qreal)> onValue, std::function<void()> onDone) {
  if (Motion::reduced() || ms <= 0) {
    if (onValue) onValue(to);
    if (onDone) onDone();
    return nullptr;
  }
  auto* anim = new QVariantAnimation(owner);
  anim->setDuration(ms);
  anim->setStartValue(from);
  anim->setEndValue(to);
  anim->setEasingCurve(curve);
  if (onValue) {
    // The owner is the context object, so no callback reaches one that is gone.
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner,
                     [onValue](const QVariant& v) { onValue(v.toReal()); });
  }
  QObject::connect(anim, &QVariantAnimation::finished, owner, [onDone] {
    if (onDone) onDone();
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return anim;
}

namespace {

// Turns the window's events into the names the visibility acts on.
class WindowEventNames : public QObject {
 public:
  explicit WindowEventNames(QWidget* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show: WindowVisibility::instance().onWindowEvent(QStringLiteral("show")); break;
      case QEvent::Hide: WindowVisibility::instance().onWindowEvent(QStringLiteral("hide")); break;
      // Minimising or restoring shows in the window's state: ask again, as on focus.
      case QEvent::WindowActivate:
      case QEvent::WindowStateChange: WindowVisibility::instance().onWindowEvent(QStringLiteral("focus")); break;
      default: break;
    }
    return false;
  }
};

// Pauses a repeating animation while the application window is hidden.
class HiddenWindowTickerGate : public QObject {
 public:
  // As a child of the animation the gate goes with it, which pairs this retain with the release in
  // the destructor.
  explicit HiddenWindowTickerGate(QVariantAnimation* anim) : QObject(anim) {
    WindowVisibility& visibility = WindowVisibility::instance();
    visibility.retain();
    _listening = visibility.visible().listen([anim](bool shown) {
      if (shown && anim->state() == QAbstractAnimation::Paused) anim->resume();
      if (!shown && anim->state() == QAbstractAnimation::Running) anim->pause();
    });
  }
  ~HiddenWindowTickerGate() override {
    WindowVisibility& visibility = WindowVisibility::instance();
    visibility.visible().unlisten(_listening);
    visibility.release();
  }

 private:
  int _listening = 0;
};

}  // namespace

WindowVisibility& WindowVisibility::instance() {
  static WindowVisibility visibility;
  return visibility;
}

void WindowVisibility::setWindow(QWidget* window) {
  if (_window == window) return;
  if (_count > 0) subscribe(false);
  _window = window;
  if (_count > 0) {
    subscribe(true);
    app::fireAndForget(ask(), QStringLiteral("WindowVisibility/ask"));
  }
}

void WindowVisibility::setQuery(Query query) { _query = std::move(query); }

void WindowVisibility::retain() {
  if (_count++ > 0) return;
  subscribe(true);
  app::fireAndForget(ask(), QStringLiteral("WindowVisibility/ask"));
}

// The state returns to visible for the next holder; the new generation voids an answer still on
// its way.
void WindowVisibility::release() {
  if (_count == 0 || --_count > 0) return;
  subscribe(false);
  ++_generation;
  cancelPoll();
  _errorLogged = false;
  _visible.set(true);
}

void WindowVisibility::onWindowEvent(const QString& name) {
  if (_count == 0) return;
  if (name == QLatin1String("show")) apply(true);
  else if (name == QLatin1String("hide")) apply(false);
  else if (name == QLatin1String("focus")) app::fireAndForget(ask(), QStringLiteral("WindowVisibility/ask"));
}

void WindowVisibility::subscribe(bool on) {
  delete _events.data();
  _events = on && _window ? new WindowEventNames(_window) : nullptr;
}

void WindowVisibility::apply(bool value) {
  ++_generation;
  _visible.set(value);
  if (value) cancelPoll();
  else if (!_poll) startPoll();
}

// A window event may overtake the question: asked at generation 5, a hide makes it 6 and the late
// answer is dropped. A failure changes nothing and is logged once until the last release.
QCoro::Task<> WindowVisibility::ask() {
  const quint64 asked = _generation;
  bool shown = true;
  try {
    if (_query) {
      QCoro::Task<bool> asking = _query();
      shown = co_await std::move(asking);
    } else {
      shown = !_window || (_window->isVisible() && !_window->isMinimized());
    }
  } catch (...) {
    if (!_errorLogged) {
      _errorLogged = true;
      qDebug().noquote() << "[DesktopWindow] isVisible failed: " + app::describeException(std::current_exception());
    }
    co_return;
  }
  if (_count == 0 || _generation != asked || shown == _visible.value()) co_return;
  apply(shown);
}

void WindowVisibility::startPoll() {
  _poll = kitClock().startTimer(std::chrono::seconds(1), [this] {
    _poll = 0;
    if (_count == 0 || _visible.value()) return;
    // Rearmed before asking, so that an answer given at once can cancel the new timer.
    startPoll();
    app::fireAndForget(ask(), QStringLiteral("WindowVisibility/ask"));
  });
}

void WindowVisibility::cancelPoll() {
  if (_poll) kitClock().cancelTimer(std::exchange(_poll, 0));
}

// Runs the phase from 0 to 1 over and over, reduced motion or not; onPhase must not be empty.
QVariantAnimation* loopPhase(QObject* owner, int periodMs, std::function<void(qreal)> onPhase) {
  auto* anim = new QVariantAnimation(owner);
  anim->setDuration(periodMs);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setLoopCount(-1);
  QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [onPhase](const QVariant& v) { onPhase(v.toReal()); });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  new HiddenWindowTickerGate(anim);
  // A loop started while the window is already hidden is paused here, after start, as only a
  // running animation can pause.
  if (!WindowVisibility::instance().visible().value()) anim->pause();
  return anim;
}

app::Clock& kitClock() {
  if (clockSlot()) return *clockSlot();
  static app::RealClock real;
  return real;
}

// The clock is not owned and must outlive its use; null brings the real one back.
void setKitClock(app::Clock* clock) { clockSlot() = clock; }

}  // namespace kit
