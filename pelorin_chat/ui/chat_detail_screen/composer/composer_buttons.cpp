/*
 * Paints the composer row's flat icon button and its round send button, both on a fixed 48 x 48
 * area. Neither takes keyboard focus, so a tap leaves it in the text input. The send button's busy
 * flag both disables it and selects the spinner, whose phase comes from a looping animation.
 */
#include "ui/chat_detail_screen/composer/composer_buttons.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app::composer {

ComposerIconButton::ComposerIconButton(kit::Icon icon, QString tooltip, QWidget* parent)
    : QAbstractButton(parent), _icon(icon) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(48, 48);
}

void ComposerIconButton::setColor(QColor color) {
  _color = color;
  update();
}

void ComposerIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An unset colour is looked up at each paint, so the button follows the theme.
  QColor c = _color.isValid() ? _color : kit::ListColors::secondary(this);
  if (!isEnabled()) c = kit::withAlpha(c, 0.38);
  kit::paintIcon(p, _icon, QRectF(12, 12, 24, 24), c);
}

SendCircle::SendCircle(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(48, 48);
}

void SendCircle::setIcon(kit::Icon icon) {
  _icon = icon;
  update();
}

void SendCircle::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  // A disabled button emits no clicks, which is how taps are ignored while busy.
  setEnabled(!busy);
  if (busy && !_spin) {
    _spin = kit::loopPhase(this, 900, [this](qreal phase) {
      _phase = phase;
      update();
    });
  } else if (!busy && _spin) {
    _spin->stop();
    _spin->deleteLater();
  }
  update();
}

void SendCircle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kBlue));
  p.drawEllipse(QRectF(6, 6, 36, 36));
  // Spinner and icon share the circle's centre at 24: 15 + 18 / 2 and 13 + 22 / 2.
  if (_busy) {
    kit::paintSpinner(p, QRectF(15, 15, 18, 18), Qt::white, _phase, 2);
  } else {
    kit::paintIcon(p, _icon, QRectF(13, 13, 22, 22), Qt::white);
  }
}

}  // namespace app::composer
