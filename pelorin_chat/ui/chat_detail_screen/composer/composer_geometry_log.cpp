/*
 * Formats a snapshot of the composer's layout as one line of text, with absent rectangles written
 * as "n/a".
 */
#include "ui/chat_detail_screen/composer/composer_geometry_log.h"

namespace app::composer {

namespace {
QString one(double v) { return QString::number(v, 'f', 1); }
}  // namespace

QString geomRect(const std::optional<QRectF>& r) {
  if (!r) return QStringLiteral("n/a");
  // Right and bottom are edges, not sizes: 100 x 48 at (10, 20) gives LTRB(10.0,20.0,110.0,68.0).
  return QStringLiteral("LTRB(%1,%2,%3,%4)").arg(one(r->left()), one(r->top()), one(r->right()), one(r->bottom()));
}

QString composerGeometryLine(const ComposerGeometry& g) {
  // The first arg() call fills %1 to %6 in one pass; each later call fills the lowest number left,
  // so their order matters.
  return QStringLiteral("pill=%1 row=%2 field=%3 scaler=%4 system=%5 insets=%6 size=%7x%8 len=%9 multiline=%10")
      .arg(geomRect(g.pill), geomRect(g.row), geomRect(g.field), QString::number(g.textScale),
           QString::number(g.systemScale), one(g.bottomInset))
      .arg(g.window.width())
      .arg(g.window.height())
      .arg(g.length)
      .arg(g.multiline ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace app::composer
