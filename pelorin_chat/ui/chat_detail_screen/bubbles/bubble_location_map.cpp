/*
 * Passes the message's latitude and longitude to the kit's map painter and hands back its count of
 * drawn tiles unchanged.
 */
#include "ui/chat_detail_screen/bubbles/bubble_location_map.h"

#include "app_ui_kit/files/location_map_preview.h"

namespace app {

int paintLocationBubbleMap(QPainter& p, const QRectF& box, const LocationMessageMeta& location,
                           const kit::ColorScheme& colors) {
  return kit::paintLocationMap(p, box, {location.latitude, location.longitude, 15, 36, 56}, colors);
}

}  // namespace app
