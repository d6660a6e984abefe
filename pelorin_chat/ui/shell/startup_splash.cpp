#include "ui/shell/startup_splash.h"

#include <QPainter>
#include <QTimerEvent>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "ui/shell/product_logo.h"
#include "ui/shell/theme_keys.h"

namespace app {

namespace {
constexpr int kLogoSide = 220;
constexpr int kGap = 32;
constexpr int kRingSide = 28;
constexpr qreal kRingStroke = 2.5;
}  // namespace

StartupSplash::StartupSplash(QString bootThemeKey, QWidget* parent)
    : QWidget(parent), _dark(brightnessForThemeKey(bootThemeKey, platformPrefersDark()) == kit::Brightness::dark) {
  setObjectName(QStringLiteral("StartupSplash"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (!kit::Motion::reduced()) _spinTimer = startTimer(16);
}

void StartupSplash::timerEvent(QTimerEvent* event) {
  if (event->timerId() != _spinTimer) return QWidget::timerEvent(event);
  _angle = (_angle + 6) % 360;
  update();
}

void StartupSplash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), _dark ? QColor(0x01, 0x01, 0x02) : QColor(Qt::white));
  const int logoSide = qMin(kLogoSide, qMax(0, qMin(width(), height() - kGap - kRingSide)));
  const int blockHeight = logoSide + kGap + kRingSide;
  const int top = (height() - blockHeight) / 2;
  paintProductLogo(painter, QRectF((width() - logoSide) / 2.0, top, logoSide, logoSide));

  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor::fromRgb(kit::kBrandBlue), kRingStroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const qreal inset = kRingStroke / 2;
  const QRectF ring((width() - kRingSide) / 2.0 + inset, top + logoSide + kGap + inset, kRingSide - 2 * inset,
                    kRingSide - 2 * inset);
  painter.drawArc(ring, -_angle * 16, 270 * 16);
}

}  // namespace app
