#pragma once
// Small pictures of the home (badges, marks, dots, rail entries, avatar
// circles) drawn once per look and then blitted. Blitting a prepared picture
// is much cheaper than painting antialiased shapes again on every frame.

#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;

namespace app::home {

// The picture stored under key at that pixel ratio; drawn by draw into a
// transparent picture of size when it is not there yet.
QPixmap cachedPicture(const QString& key, QSizeF size, qreal dpr, const std::function<void(QPainter&)>& draw);

}  // namespace app::home
