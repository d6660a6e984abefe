#pragma once
// The geometry of a freshly opened chat's list, as pure functions of what the
// list has laid out: where an item would stand at an alignment, whether it is
// fully in view, and where the entry glide stops. The list is reversed: offset
// 0 is the newest end, larger offsets show older messages, and the smallest
// offset is negative while messages newer than the list's centre are laid out
// below it.

#include <functional>
#include <optional>

namespace app {

// A built item of the list as the geometry reads it.
struct ChatListElement {
  // Its box is laid out and attached to the list.
  bool attached = true;
  // The enclosing viewport's reveal offset of the item for an alignment from 0
  // (bottom edge on the viewport's bottom edge) to 1 (top edge on its top
  // edge); empty when the item lies in no viewport.
  std::function<std::optional<double>(double alignment)> viewportReveal;
};

// The offset at which the element stands at the alignment; none without an
// element, an attached box or a viewport, or when the viewport's answer is not finite.
std::optional<double> chatRevealOffset(const ChatListElement* element, double alignment);

// The whole element is in view at the offset, with 4 px of slack on each side.
bool chatFullyInView(const ChatListElement* element, double currentOffset);

// Where the entry glide stops: at the current offset when nothing lies below
// it, at the smallest offset without a reveal offset, else the reveal offset
// clamped between the smallest and the current offset.
double chatEntryGlideTarget(std::optional<double> revealOffset, double smallestOffset, double currentOffset);

}  // namespace app
