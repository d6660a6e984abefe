// The confirmation's button pair: side by side while both natural widths fit
// half the width (with half a pixel of slack), else stacked with the primary
// on top; mirrored in right-to-left; centred on the taller button.
#include <gtest/gtest.h>

#include "app_ui_kit/action_button_pair.h"
#include "app_ui_kit/buttons.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

TEST(ActionButtonPair, SideBySideOrStacked) {
  const auto ltr = Qt::LeftToRight;
  ActionPairGeometry g = ActionButtonPair::arrange(300, 60, 48, 70, 48, ltr);
  EXPECT_FALSE(g.stacked);
  EXPECT_EQ(g.secondary, QRectF(0, 0, 144, 48));
  EXPECT_EQ(g.primary, QRectF(156, 0, 144, 48));
  EXPECT_FALSE(ActionButtonPair::arrange(300, 144.5, 48, 70, 48, ltr).stacked);  // half + 0.5 exactly
  g = ActionButtonPair::arrange(300, 144.51, 48, 70, 48, ltr);
  EXPECT_TRUE(g.stacked);
  EXPECT_EQ(g.primary, QRectF(0, 0, 300, 48));
  EXPECT_EQ(g.secondary, QRectF(0, 60, 300, 48));
  EXPECT_EQ(g.height, 108);
  g = ActionButtonPair::arrange(300, 60, 48, 70, 48, Qt::RightToLeft);
  EXPECT_EQ(g.primary.x(), 0);
  EXPECT_EQ(g.secondary.x(), 156);
  EXPECT_EQ(ActionButtonPair::arrange(300, 200, 48, 70, 48, Qt::RightToLeft).primary.y(), 0);  // stacked order kept
  g = ActionButtonPair::arrange(10, 0, 48, 0, 48, ltr);  // narrower than the gap: zero-wide halves
  EXPECT_FALSE(g.stacked);
  EXPECT_EQ(g.primary.width(), 0);
  EXPECT_TRUE(ActionButtonPair::arrange(10, 1, 48, 0, 48, ltr).stacked);
  g = ActionButtonPair::arrange(std::numeric_limits<qreal>::infinity(), 250, 48, 250, 48, ltr);
  EXPECT_FALSE(g.stacked);
  EXPECT_EQ(g.width, 512);
  g = ActionButtonPair::arrange(300, 60, 40, 70, 56, ltr);  // different heights: centred on the taller
  EXPECT_EQ(g.height, 56);
  EXPECT_EQ(g.secondary.y(), 8);
}

TEST(ActionButtonPair, LaysOutRealButtons) {
  KitEnvironment env;
  TestWindow win;
  auto* pair = new ActionButtonPair(new PrimaryButton("Delete"), new SecondaryButton("Cancel"), win.home);
  pair->setGeometry(0, 0, 300, pair->heightForWidth(300));
  pair->show();
  QApplication::processEvents();
  EXPECT_LT(pair->secondary()->geometry().x(), pair->primary()->geometry().x());
  EXPECT_EQ(pair->primary()->width(), 144);
  auto* longPair = new ActionButtonPair(new PrimaryButton("Delete this conversation for everyone"), new SecondaryButton("Cancel"), win.home);
  longPair->setGeometry(0, 0, 300, longPair->heightForWidth(300));
  longPair->show();
  QApplication::processEvents();
  EXPECT_EQ(longPair->primary()->geometry().y(), 0);
  EXPECT_GT(longPair->secondary()->geometry().y(), longPair->primary()->geometry().bottom());
  EXPECT_EQ(longPair->primary()->width(), 300);
}
