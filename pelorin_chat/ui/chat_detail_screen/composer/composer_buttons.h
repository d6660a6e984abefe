#pragma once
// The composer row's buttons: 48 x 48 icon buttons (emoji, attach) and the
// round send button (a 36 px blue circle with 6 px of space around it that
// takes taps too; a white 18 px spinner while busy).

#include <QAbstractButton>
#include <QPointer>

#include "app_ui_kit/paint.h"

class QVariantAnimation;

namespace app::composer {

class ComposerIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  ComposerIconButton(kit::Icon icon, QString tooltip, QWidget* parent = nullptr);
  void setColor(QColor color);
  QSize sizeHint() const override { return QSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::Icon _icon;
  QColor _color;
};

class SendCircle : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr QRgb kBlue = 0xFF326AFB;
  explicit SendCircle(QWidget* parent = nullptr);
  void setIcon(kit::Icon icon);
  kit::Icon icon() const { return _icon; }
  // Busy: the spinner shows and taps are ignored.
  void setBusy(bool busy);
  bool busy() const { return _busy; }
  QSize sizeHint() const override { return QSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::Icon _icon = kit::Icon::arrowUp;
  bool _busy = false;
  qreal _phase = 0;
  QPointer<QVariantAnimation> _spin;
};

}  // namespace app::composer
