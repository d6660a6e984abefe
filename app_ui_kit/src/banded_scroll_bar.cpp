/*
 * Draws tall vertical scroll bars in strips of at most kBand rows, each rendered into a small
 * image and copied to the target, so no image has to cover the whole bar. Other controls and short
 * bars go straight to the base style.
 */
#include "app_ui_kit/banded_scroll_bar.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>

namespace app {

// QProxyStyle takes ownership of its base, so it gets a fresh style of the same name, not the
// application's own instance.
BandedScrollBarStyle::BandedScrollBarStyle(QObject* owner) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
  setParent(owner);
}

void BandedScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar || !painter || bar->orientation != Qt::Vertical || option->rect.height() <= kBand) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect all = option->rect;
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QRect clip = painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect() : all;
  for (int top = all.top(); top <= all.bottom(); top += kBand) {
    // The last strip may be shorter: 250 rows in strips of 100 give 100, 100 and 50.
    const int height = std::min(kBand, all.bottom() + 1 - top);
    if (!clip.intersects(QRect(all.left(), top, all.width(), height))) continue;
    QImage band(QSize(all.width(), height) * dpr, QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(dpr);
    band.fill(Qt::transparent);
    QPainter bandPainter(&band);
    bandPainter.setRenderHints(painter->renderHints());
    bandPainter.setFont(painter->font());
    bandPainter.setPen(painter->pen());
    bandPainter.setBrush(painter->brush());
    // The bar is drawn whole in its own coordinates; the shift lets only this strip's rows land in
    // the image.
    bandPainter.translate(-all.left(), -top);
    QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
    bandPainter.end();
    painter->drawImage(QPoint(all.left(), top), band);
  }
}

}  // namespace app
