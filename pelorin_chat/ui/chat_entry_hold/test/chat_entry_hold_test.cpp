// The entry-hold geometry: reveal offsets of missing, detached and
// viewport-less items and non-finite answers; the 4 px slack of "fully in
// view" at both edges; the glide target's clamping and its two ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/chat_entry_hold/chat_entry_hold.h"

namespace app {
namespace {

// An item whose top edge reaches the viewport's top at `top` and whose bottom
// edge reaches the viewport's bottom at `bottom`, linear in between.
ChatListElement element(double top, double bottom) {
  ChatListElement e;
  e.viewportReveal = [top, bottom](double alignment) -> std::optional<double> {
    return bottom + (top - bottom) * alignment;
  };
  return e;
}

TEST(ChatRevealOffset, IsNoneWithoutALaidOutItemInAViewportOrForANonFiniteAnswer) {
  EXPECT_EQ(chatRevealOffset(nullptr, 1), std::nullopt);
  ChatListElement detached = element(100, 300);
  detached.attached = false;
  EXPECT_EQ(chatRevealOffset(&detached, 1), std::nullopt);
  ChatListElement outside;
  EXPECT_EQ(chatRevealOffset(&outside, 1), std::nullopt);
  for (const double answer : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
    ChatListElement odd;
    odd.viewportReveal = [answer](double) -> std::optional<double> { return answer; };
    EXPECT_EQ(chatRevealOffset(&odd, 1), std::nullopt) << answer;
  }
  ChatListElement silent;
  silent.viewportReveal = [](double) -> std::optional<double> { return std::nullopt; };
  EXPECT_EQ(chatRevealOffset(&silent, 0), std::nullopt);

  const ChatListElement e = element(100, 300);
  EXPECT_EQ(chatRevealOffset(&e, 1), 100);
  EXPECT_EQ(chatRevealOffset(&e, 0), 300);
  EXPECT_EQ(chatRevealOffset(&e, 0.5), 200);
}

TEST(ChatFullyInView, AllowsFourPixelsOfSlackAtEachEdge) {
  // Fully visible for offsets in [100, 300]; the slack widens it to [96, 304].
  const ChatListElement e = element(100, 300);
  const struct {
    double offset;
    bool inView;
  } cases[] = {{200, true}, {100, true}, {96, true}, {95.9, false}, {300, true}, {304, true}, {304.1, false}, {0, false}};
  for (const auto& c : cases) EXPECT_EQ(chatFullyInView(&e, c.offset), c.inView) << c.offset;
  EXPECT_FALSE(chatFullyInView(nullptr, 200));
  ChatListElement detached = element(100, 300);
  detached.attached = false;
  EXPECT_FALSE(chatFullyInView(&detached, 200));
}

TEST(ChatEntryGlideTarget, ClampsTheRevealOffsetBetweenTheSmallestAndTheCurrentOffset) {
  const struct {
    std::optional<double> reveal;
    double smallest, current, target;
  } cases[] = {
      {-300, -900, 0, -300},      // the divider among the newer messages: stop with it at the top
      {-1200, -900, 0, -900},     // beyond the newest end: the newest end
      {250, -900, 0, 0},          // the divider above: no move
      {std::nullopt, -900, 0, -900},  // no divider built: the newest end
      {-300, 0, 0, 0},            // nothing newer laid out: nothing to reveal
      {-300, 10, 0, 0},           // smallest above the current offset: still no move
      {std::nullopt, -0.0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chatEntryGlideTarget(c.reveal, c.smallest, c.current), c.target)
        << (c.reveal ? *c.reveal : NAN) << " " << c.smallest << " " << c.current;
  }
}

}  // namespace
}  // namespace app
