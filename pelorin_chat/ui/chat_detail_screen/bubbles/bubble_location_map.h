#pragma once
// The map of a location message inside its bubble: the app's map tiles
// around the point at zoom 15 with a 36 px pin, grey with the map icon
// until the tiles arrive. The viewport repaints when a tile arrives.

#include <QRectF>

#include "app_ui_kit/theme.h"
#include "models/message_meta.h"

class QPainter;

namespace app {

// The box's width : height.
inline constexpr qreal kLocationMapAspect = 1.6;

// Returns how many tiles were drawn.
int paintLocationBubbleMap(QPainter& p, const QRectF& box, const LocationMessageMeta& location,
                           const kit::ColorScheme& colors);

}  // namespace app
