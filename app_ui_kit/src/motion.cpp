#include "app_ui_kit/motion.h"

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

QVariantAnimation* loopPhase(QObject* owner, int periodMs, std::function<void(qreal)> onPhase) {
  auto* anim = new QVariantAnimation(owner);
  anim->setDuration(periodMs);
  anim->setStartValue(0.0);
  anim->setEndValue(1.0);
  anim->setLoopCount(-1);
  QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [onPhase](const QVariant& v) { onPhase(v.toReal()); });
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
