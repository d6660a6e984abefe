#pragma once
// The round check box beside selectable items: 22 x 22, green with a white
// check when ticked, an outline ring when not, easing between the two over
// 120 ms. A paint function for painted rows and a widget for widget lists.

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QRectF>
#include <QWidget>

#include "app_ui_kit/theme.h"

class QPainter;

namespace app {

inline constexpr QRgb kSelectionTickGreen = 0xFF4CAF50;

// `tick` 0 (not ticked) .. 1 (ticked); the look in between is blended.
void paintSelectionCheck(QPainter& p, const QRectF& box, double tick, const kit::ColorScheme& scheme);

class SelectionCheckIndicator : public QWidget {
 public:
  explicit SelectionCheckIndicator(bool ticked, QWidget* parent = nullptr);
  bool ticked() const { return _ticked; }
  void setTicked(bool ticked);
  double tickValue() const { return _value; }
  QSize sizeHint() const override { return QSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _ticked;
  double _value;
  QPointer<QVariantAnimation> _anim;
};

}  // namespace app
