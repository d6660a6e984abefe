#pragma once
// The composer's line icons on the kit's 24-unit grid: the kit's own where it
// has them, drawn here where it does not (emoji, attach, send arrow, play,
// music note, movie, map pin).

#include <QColor>
#include <QRectF>

class QPainter;

namespace app::composer {

enum class ComposerIcon {
  emoji, attach, arrowUp, check, close, edit, reply, forward, share, person, image, file, movie, musicNote, play,
  mapPin, mic, info, camera, touch, error, lock, trash, download,
};

void paintComposerIcon(QPainter& p, ComposerIcon icon, const QRectF& box, const QColor& color);

}  // namespace app::composer
