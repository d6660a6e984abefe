#include "app_ui_kit/motion.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kit {
namespace {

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

// Pauses a repeating animation while the window it draws in is hidden or
// minimised, and resumes it when that window shows again.
class HiddenWindowTickerGate : public QObject {
 public:
  HiddenWindowTickerGate(QVariantAnimation* anim, QWidget* owner) : QObject(anim), _anim(anim), _owner(owner) {}

  static bool hidden(const QWidget* top) { return !top->isVisible() || top->isMinimized(); }

  // Called on every frame: a frame for a hidden window pauses the ticker.
  void check() {
    if (!_owner) return;
    QWidget* top = _owner->window();
    if (!hidden(top)) return;
    _anim->pause();
    if (_watched != top) {
      if (_watched) _watched->removeEventFilter(this);
      _watched = top;
      top->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == _watched && (e->type() == QEvent::Show || e->type() == QEvent::WindowStateChange)) {
      // Resume after the event is handled, when the window's state is the new one.
      QMetaObject::invokeMethod(this, [this] {
        if (_watched && !hidden(_watched) && _anim->state() == QAbstractAnimation::Paused) _anim->resume();
      }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QVariantAnimation* _anim;
  QPointer<QWidget> _owner;
  QPointer<QWidget> _watched;
};

}  // namespace

QVariantAnimation* loopPhase(QObject* owner, int periodMs, std::function<void(qreal)> onPhase) {
  auto* anim = new QVariantAnimation(owner);
  anim->setDuration(periodMs);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setLoopCount(-1);
  HiddenWindowTickerGate* gate = nullptr;
  if (auto* widget = qobject_cast<QWidget*>(owner)) gate = new HiddenWindowTickerGate(anim, widget);
  QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [onPhase, gate](const QVariant& v) {
    if (gate) gate->check();
    onPhase(v.toReal());
  });
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return anim;
}

app::Clock& kitClock() {
  if (clockSlot()) return *clockSlot();
  static app::RealClock real;
  return real;
}

void setKitClock(app::Clock* clock) { clockSlot() = clock; }

}  // namespace kit
