/*
 * Follows one touch or pen at a time so that a tap, unlike a scroll, takes the focus away.
 * Lifting, cancelling and moving too far all end in finish, which clears the state.
 */
#include "ui/chat_detail_screen/composer/tap_outside.h"

#include <QLineF>

namespace app::composer {

bool TapOutsideTracker::down(Device device, int pointerId, QPointF globalPos) {
  if (device == Device::mouse) return true;
  if (_pointer) return false;  // another pointer is followed
  _pointer = pointerId;
  _downAt = globalPos;
  return false;
}

void TapOutsideTracker::move(int pointerId, QPointF globalPos) {
  if (_pointer != pointerId) return;
  // Straight-line distance: (12, 12) is about 17 px, still a tap; (13, 13) is about 18.4.
  if (QLineF(_downAt, globalPos).length() > kSlop) finish(false);
}

bool TapOutsideTracker::up(int pointerId) {
  if (_pointer != pointerId) return false;
  return finish(true);
}

void TapOutsideTracker::cancel(int pointerId) {
  if (_pointer == pointerId) finish(false);
}

bool TapOutsideTracker::finish(bool unfocus) {
  if (!_pointer) return false;
  _pointer.reset();
  _downAt = {};
  return unfocus;
}

}  // namespace app::composer
