/*
 * Multiplies text scalers and installs the result on a widget subtree. The factor is a ratio
 * because the surrounding scaler already contains the application scale: with 1.2 for the
 * application and 1.5 for the chat, the ratio 1.25 over a root of 1.2 gives 1.5.
 */
#include "utils/chat_text_scaler.h"

#include <cmath>
#include <functional>

#include "models/app_data.h"

namespace app {

namespace {
// A real number as the settings write it: "1.0", "1.25".
QString realText(qreal v) {
  QString s = QString::number(v, 'g', 15);
  // A whole number gets ".0", so 1 becomes "1.0"; exponent forms such as "1e+20" stay as they are.
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}
}  // namespace

CompositeTextScaler::CompositeTextScaler(kit::TextScalerPtr base, qreal factor)
    : _base(base ? std::move(base) : kit::noTextScaling()), _factor(factor) {}

bool CompositeTextScaler::equals(const kit::TextScaler& other) const {
  const auto* composite = dynamic_cast<const CompositeTextScaler*>(&other);
  return composite && composite->_factor == _factor && composite->_base->equals(*_base);
}

// Uses the same two parts as equals, so equal scalers have equal hashes.
size_t CompositeTextScaler::hash() const {
  const size_t a = _base->hash();
  return a ^ (std::hash<double>()(_factor) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

QString CompositeTextScaler::toString() const {
  return QStringLiteral("CompositeTextScaler(base: %1, factor: %2)").arg(_base->toString(), realText(_factor));
}

kit::TextScalerPtr appRootTextScaler(qreal appTextScale) {
  return std::make_shared<CompositeTextScaler>(kit::noTextScaling(), appTextScale);
}

QWidget* wrapWithChatTextScaler(const QWidget* context, const AppData& data, QWidget* subtree) {
  const auto unchanged = [subtree] {
    kit::installTextScaler(subtree, nullptr);
    return subtree;
  };
  if (!data.useCustomChatTextScale) return unchanged();
  // Also keeps the division below from dividing by zero.
  if (data.textScale <= 0) return unchanged();
  const double ratio = data.chatTextScale / data.textScale;
  if (std::abs(ratio - 1) < 1e-6) return unchanged();
  auto composite = std::make_shared<CompositeTextScaler>(kit::textScalerOf(context), ratio);
  const kit::TextScalerPtr own = kit::ownTextScaler(subtree);
  // Installs only when the scaler differs, so repeated calls with unchanged settings leave the
  // subtree alone.
  if (!own || !own->equals(*composite)) kit::installTextScaler(subtree, std::move(composite));
  return subtree;
}

}  // namespace app
