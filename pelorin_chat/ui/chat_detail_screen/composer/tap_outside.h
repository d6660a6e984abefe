#pragma once
// Losing the input's focus by tapping outside it: a mouse press unfocuses at
// once; a touch or pen is followed until it lifts (unfocus) or moves more
// than 18 px from where it went down (a scroll: the focus stays) or is
// cancelled. One pointer is followed at a time.

#include <QPointF>
#include <optional>

namespace app::composer {

class TapOutsideTracker {
 public:
  static constexpr double kSlop = 18;
  enum class Device { mouse, touch };
  // A pointer went down outside the input; true = unfocus now.
  bool down(Device device, int pointerId, QPointF globalPos);
  void move(int pointerId, QPointF globalPos);
  // True = unfocus.
  bool up(int pointerId);
  void cancel(int pointerId);
  // Stops following; true when the caller asked to unfocus and a pointer was followed.
  bool finish(bool unfocus);
  std::optional<int> followed() const { return _pointer; }

 private:
  std::optional<int> _pointer;
  QPointF _downAt;
};

}  // namespace app::composer
