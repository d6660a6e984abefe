// The step wizard's three states and the selection bar's label-or-icon choice.
#include <gtest/gtest.h>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/step_wizard.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

TEST(StepWizard, DoneCurrentAndPendingSteps) {
  KitEnvironment env;
  TestWindow win;
  int pressed = 0;
  auto* wizard = new StepWizard({{"Install the app", "From the store", "Install", [&] { ++pressed; }},
                                 {"Pair", "Scan the code", "Pair now", [&] { ++pressed; }},
                                 {"Write", "Send a first message", "Write", nullptr}},
                                1, win.home);
  wizard->show();
  EXPECT_EQ(wizard->stateOf(0), StepWizard::StepState::done);
  EXPECT_EQ(wizard->stateOf(1), StepWizard::StepState::current);
  EXPECT_EQ(wizard->stateOf(2), StepWizard::StepState::pending);
  EXPECT_EQ(wizard->stepRow(0)->findChild<StyledLabel*>("stepHint"), nullptr);  // a done step hides its hint
  EXPECT_NE(wizard->stepRow(2)->findChild<StyledLabel*>("stepHint"), nullptr);
  EXPECT_EQ(wizard->stepRow(0)->findChild<PrimaryButton*>(), nullptr);
  EXPECT_EQ(wizard->stepRow(2)->findChild<PrimaryButton*>(), nullptr);  // only the current step has a button
  ASSERT_NE(wizard->actionButton(), nullptr);
  wizard->actionButton()->click();
  EXPECT_EQ(pressed, 1);
}

TEST(SelectionBottomBar, LabelsFallBackToIconsWhenTheShareIsTooNarrow) {
  KitEnvironment env;
  TestWindow win;
  const QString reply = "Reply";
  const qreal need = textWidth(reply, TextStyle{16, 600}) + 66;
  EXPECT_TRUE(SelectionBottomBar::labelFits(reply, need));
  EXPECT_FALSE(SelectionBottomBar::labelFits(reply, need - 0.5));
  auto* bar = new SelectionBottomBar({{Icon::reply, reply, [] {}}, {Icon::forward, "Forward", [] {}}},
                                     {{Icon::copy, "Copy", [] {}}}, SelectionBarAction{Icon::deleteIcon, "Delete", [] {}, true},
                                     win.home);
  // 24 padding, one 48 secondary with its gap, a 72 trailing with its gap, one gap between primaries.
  EXPECT_EQ(bar->primaryShare(400), (400 - 24 - 60 - 84 - 12) / 2.0);
  bar->setGeometry(0, 0, 480, 68);
  bar->show();
  QApplication::processEvents();
  EXPECT_TRUE(bar->primaryShowsLabel(0));
  bar->resize(220, 68);  // too narrow: icons with the label as tooltip
  QApplication::processEvents();
  EXPECT_FALSE(bar->primaryShowsLabel(0));
  EXPECT_EQ(bar->primaryButton(0)->toolTip(), reply);
  bar->resize(480, 68);
  QApplication::processEvents();
  EXPECT_TRUE(bar->primaryShowsLabel(0));
}

TEST(SelectionBottomBar, AMirroredIconIsDrawnFlipped) {
  KitEnvironment env;
  TestWindow win;
  // An icon-only bar: the reply arrow as is and mirrored (the forward action).
  auto* bar = new SelectionBottomBar({}, {{Icon::reply, "Reply", [] {}}, {Icon::reply, "Forward", [] {}, false, true}},
                                     std::nullopt, win.home);
  bar->setGeometry(0, 0, 300, 68);
  bar->show();
  QApplication::processEvents();
  const QList<SecondaryButton*> buttons = bar->findChildren<SecondaryButton*>();
  ASSERT_EQ(buttons.size(), 2);
  const QImage plain = buttons[0]->grab().toImage();
  const QImage flipped = buttons[1]->grab().toImage();
  ASSERT_EQ(plain.size(), flipped.size());
  auto differing = [](const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QColor pa = a.pixelColor(x, y), pb = b.pixelColor(x, y);
        // Strong differences only (antialiasing of the outline is not quite symmetric).
        n += std::abs(pa.alpha() - pb.alpha()) + std::abs(pa.lightness() - pb.lightness()) > 80;
      }
    return n;
  };
  // The arrow points the other way: the mirrored button is far closer to the plain one mirrored than to it.
  const int asIs = differing(plain, flipped), mirrored = differing(plain.mirrored(true, false), flipped);
  EXPECT_LT(mirrored * 3, asIs) << mirrored << " " << asIs;
}
