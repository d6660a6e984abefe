#include "app_ui_kit/text_scaler.h"

#include <QVariant>
#include <functional>

namespace kit {
namespace {

constexpr const char* kScalerProperty = "_kitTextScaler";

struct ScalerHolder {
  TextScalerPtr scaler;
};

}  // namespace
}  // namespace kit

Q_DECLARE_METATYPE(kit::ScalerHolder)

namespace kit {

bool LinearTextScaler::equals(const TextScaler& other) const {
  const auto* linear = dynamic_cast<const LinearTextScaler*>(&other);
  return linear && linear->_factor == _factor;
}

size_t LinearTextScaler::hash() const { return std::hash<double>()(_factor); }

QString LinearTextScaler::toString() const {
  return _factor == 1 ? QStringLiteral("no scaling") : QStringLiteral("linear (%1x)").arg(_factor);
}

TextScalerPtr noTextScaling() {
  static const TextScalerPtr none = std::make_shared<LinearTextScaler>(1.0);
  return none;
}

TextScalerPtr ownTextScaler(const QWidget* widget) {
  if (!widget) return nullptr;
  const QVariant v = widget->property(kScalerProperty);
  return v.isValid() ? v.value<ScalerHolder>().scaler : nullptr;
}

TextScalerPtr textScalerOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (TextScalerPtr own = ownTextScaler(w)) return own;
  }
  return noTextScaling();
}

void installTextScaler(QWidget* scope, TextScalerPtr scaler) {
  if (!scope) return;
  scope->setProperty(kScalerProperty, scaler ? QVariant::fromValue(ScalerHolder{std::move(scaler)}) : QVariant());
}

}  // namespace kit
