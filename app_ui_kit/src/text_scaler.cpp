#include "app_ui_kit/text_scaler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVariant>
#include <cmath>
#include <QHash>
#include <QPointer>
#include <functional>

namespace kit {
namespace {

// Set on a scope whose font the scaler put there.
constexpr const char* kOwnsFontProperty = "_kitTextScaleFont";

// The installed scalers by scope. Read on every paint and measurement of a
// kit control, so looked up by pointer (a dynamic property's look-up compares
// names through every class's property table first). A scope whose scaler was
// taken away keeps its entry, empty, until it is destroyed.
QHash<const QWidget*, TextScalerPtr>& installedScalers() {
  static QHash<const QWidget*, TextScalerPtr> scalers;
  return scalers;
}

bool sameScaler(const TextScalerPtr& a, const TextScalerPtr& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->equals(*b);
}

// Qt's own widgets under the scope (labels, line edits) that keep the
// inherited font get the application's font at the scope's own scale; Qt
// passes it down and lays them out again. A scope without a scaler of its
// own, or one whose font would be what it inherits anyway, inherits again.
void applyScopeFont(QWidget* scope) {
  const bool owned = scope->property(kOwnsFontProperty).toBool();
  const auto inherit = [scope, owned] {
    if (owned) scope->setFont(QFont());
    scope->setProperty(kOwnsFontProperty, QVariant());
  };
  const TextScalerPtr own = installedScalers().value(scope);
  const QFont base = QApplication::font();
  const bool pixels = base.pixelSize() > 0;
  const qreal size = pixels ? base.pixelSize() : base.pointSizeF();
  if (!own || size <= 0) return inherit();
  const qreal scaled = own->scale(size);
  if (scaled == size && scaledTextSize(scope->parentWidget(), size) == size) return inherit();
  if (scope->testAttribute(Qt::WA_SetFont) && !owned) return;  // a font its owner chose
  QFont font = base;
  if (pixels) {
    font.setPixelSize(std::max(1, int(std::lround(scaled))));
  } else {
    font.setPointSizeF(scaled);
  }
  scope->setFont(font);
  scope->setProperty(kOwnsFontProperty, true);
}

// Tells the scope and every widget under it that its text sizes changed.
void notifyTextScaleChanged(QWidget* scope) {
  QList<QPointer<QWidget>> widgets{scope};
  for (QWidget* child : scope->findChildren<QWidget*>()) widgets << child;
  for (const QPointer<QWidget>& w : widgets) {
    if (!w) continue;
    QEvent event(textScaleChangeEvent());
    QCoreApplication::sendEvent(w, &event);
    if (!w) continue;
    w->updateGeometry();
    w->update();
  }
}

// Applies again when the scale at the widget changed: on the change itself,
// and when the widget is shown or moved under another parent (a widget made
// before it was put in its window learns its scale there).
class TextScaleFollower : public QObject {
 public:
  TextScaleFollower(QWidget* widget, std::function<void()> apply)
      : QObject(widget), _widget(widget), _apply(std::move(apply)) {
    widget->installEventFilter(this);
    applyIfChanged();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == textScaleChangeEvent() || type == QEvent::Show || type == QEvent::ParentChange) applyIfChanged();
    return false;
  }

 private:
  void applyIfChanged() {
    const qreal scale = scaledTextSize(_widget, 1000);
    if (scale == _applied) return;
    _applied = scale;
    _apply();
  }
  QWidget* _widget;
  std::function<void()> _apply;
  qreal _applied = -1;
};

}  // namespace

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
  return installedScalers().value(widget);
}

TextScalerPtr textScalerOf(const QWidget* widget) {
  const QHash<const QWidget*, TextScalerPtr>& scalers = installedScalers();
  if (!scalers.isEmpty()) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
      const auto at = scalers.constFind(w);
      if (at != scalers.constEnd() && *at) return *at;
    }
  }
  return noTextScaling();
}

qreal scaledTextSize(const QWidget* widget, qreal fontSize) {
  const QHash<const QWidget*, TextScalerPtr>& scalers = installedScalers();
  if (scalers.isEmpty()) return fontSize;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const auto at = scalers.constFind(w);
    if (at != scalers.constEnd() && *at) return (*at)->scale(fontSize);
  }
  return fontSize;
}

void installTextScaler(QWidget* scope, TextScalerPtr scaler) {
  if (!scope) return;
  QHash<const QWidget*, TextScalerPtr>& scalers = installedScalers();
  if (sameScaler(scalers.value(scope), scaler)) return;
  const TextScalerPtr before = textScalerOf(scope);
  if (!scalers.contains(scope)) {
    QObject::connect(scope, &QObject::destroyed, [scope] { installedScalers().remove(scope); });
  }
  scalers.insert(scope, std::move(scaler));
  if (!sameScaler(before, textScalerOf(scope))) {
    applyScopeFont(scope);
    notifyTextScaleChanged(scope);
  }
}

QEvent::Type textScaleChangeEvent() {
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}

void followTextScale(QWidget* widget, std::function<void()> apply) {
  if (widget) new TextScaleFollower(widget, std::move(apply));
}

}  // namespace kit
