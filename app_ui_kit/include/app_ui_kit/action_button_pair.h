#pragma once
// The two buttons at the foot of a confirmation: side by side in equal
// halves when both natural widths fit, else stacked with the primary on top,
// so a long translated label is never cut inside a half-width button.

#include <QList>
#include <QRectF>
#include <QWidget>
#include <limits>

namespace kit {

struct ActionPairGeometry {
  bool stacked = false;
  QRectF primary, secondary;
  qreal width = 0, height = 0;
};

class ActionButtonPair : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kGap = 12;
  ActionButtonPair(QWidget* primary, QWidget* secondary, QWidget* parent = nullptr);

  // The placement for a width (infinity: unbounded) from the natural widths and
  // heights of the two buttons.
  static ActionPairGeometry arrange(qreal width, qreal secondaryNatural, qreal secondaryHeight, qreal primaryNatural,
                                    qreal primaryHeight, Qt::LayoutDirection direction);
  ActionPairGeometry geometryFor(qreal width) const;

  QWidget* primary() const { return _primary; }
  QWidget* secondary() const { return _secondary; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  QWidget* _primary;
  QWidget* _secondary;
};

// Short-labelled buttons side by side in equal shares, 12 apart; a hidden
// one leaves its share to the others.
QWidget* equalButtonRow(const QList<QWidget*>& buttons);

}  // namespace kit
