#pragma once
// The chat's own text size. The root scales every screen by the application
// text scale; wrapWithChatTextScaler gives one subtree (the chat screen's
// content) the chat text scale in its place, as the ratio of the two over
// whatever scaler is in force there.

#include <QWidget>

#include "app_ui_kit/text_scaler.h"

namespace app {

struct AppData;

// Another scaler multiplied by a constant factor.
class CompositeTextScaler : public kit::TextScaler {
 public:
  CompositeTextScaler(kit::TextScalerPtr base, qreal factor);
  const kit::TextScalerPtr& base() const { return _base; }
  qreal factor() const { return _factor; }

  qreal scale(qreal fontSize) const override { return _base->scale(fontSize) * _factor; }
  qreal textScaleFactor() const override { return _base->textScaleFactor() * _factor; }
  bool equals(const kit::TextScaler& other) const override;
  size_t hash() const override;
  QString toString() const override;

 private:
  kit::TextScalerPtr _base;
  qreal _factor;
};

// The root's scaler: the platform's (no scaling here) times the application text scale.
kit::TextScalerPtr appRootTextScaler(qreal appTextScale);

// Gives `subtree` a composite of the scaler in force at `context` and the
// ratio chatTextScale / textScale, or leaves it without a scaler of its own
// when the switch is off, the application scale is not positive or the ratio
// is within 1e-6 of 1. Called again on every change of the settings, so an
// earlier composite is taken away when it no longer applies.
QWidget* wrapWithChatTextScaler(const QWidget* context, const AppData& data, QWidget* subtree);

}  // namespace app
