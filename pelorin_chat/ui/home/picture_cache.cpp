/*
 * Draws a picture on the first request and returns the stored pixmap afterwards; size is not part
 * of the stored key, so callers must put it into key.
 */
#include "ui/home/picture_cache.h"

#include <QHash>
#include <QPainter>

namespace app::home {

QPixmap cachedPicture(const QString& key, QSizeF size, qreal dpr, const std::function<void(QPainter&)>& draw) {
  static QHash<QString, QPixmap> cache;
  // A ratio of 1.25 gives the suffix "@125".
  const QString full = key + QLatin1Char('@') + QString::number(qRound(dpr * 100));
  auto it = cache.constFind(full);
  if (it != cache.cend()) return *it;
  if (cache.size() > 500) cache.clear();
  QPixmap pm((size * dpr).toSize());
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    // The inner scope ends the painter before pm is stored.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
  }
  cache.insert(full, pm);
  return pm;
}

}  // namespace app::home
