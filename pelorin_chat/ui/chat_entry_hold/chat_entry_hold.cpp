/*
 * Works purely on offsets and keeps no state; an empty reveal offset stands for an unknown
 * position.
 */
#include "ui/chat_entry_hold/chat_entry_hold.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {
constexpr double kInViewSlackPx = 4;
}

std::optional<double> chatRevealOffset(const ChatListElement* element, double alignment) {
  if (!element || !element->attached || !element->viewportReveal) return std::nullopt;
  const std::optional<double> offset = element->viewportReveal(alignment);
  if (!offset || !std::isfinite(*offset)) return std::nullopt;
  return offset;
}

bool chatFullyInView(const ChatListElement* element, double currentOffset) {
  const std::optional<double> top = chatRevealOffset(element, 1);
  const std::optional<double> bottom = chatRevealOffset(element, 0);
  if (!top || !bottom) return false;
  // In a 600 px viewport, an item 100 to 150 px above offset 0 has reveal offsets -450 and 100, so
  // it passes from -454 to 104.
  return *top - kInViewSlackPx <= currentOffset && currentOffset <= *bottom + kInViewSlackPx;
}

double chatEntryGlideTarget(std::optional<double> revealOffset, double smallestOffset, double currentOffset) {
  // This also keeps the bounds of the clamp below in order, which std::clamp requires.
  if (smallestOffset >= currentOffset) return currentOffset;
  if (!revealOffset) return smallestOffset;
  return std::clamp(*revealOffset, smallestOffset, currentOffset);
}

}  // namespace app
