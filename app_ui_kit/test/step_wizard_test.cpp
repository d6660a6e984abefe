// The step wizard's three states, the selection bar's label-or-icon choice and its buttons kept
// across new actions.
#include <gtest/gtest.h>

#include <algorithm>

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
  EXPECT_TRUE(SelectionBottomBar::labelFits(win.home, reply, need));
  EXPECT_FALSE(SelectionBottomBar::labelFits(win.home, reply, need - 0.5));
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
  // A primary wide enough for its label keeps the mirrored icon beside the label.
  bar->setActions({{Icon::reply, "Go", [] {}}, {Icon::reply, "Go", [] {}, false, true}}, {}, std::nullopt);
  QApplication::processEvents();
  ASSERT_TRUE(bar->primaryShowsLabel(1));
  EXPECT_GT(differing(bar->primaryButton(0)->grab().toImage(), bar->primaryButton(1)->grab().toImage()), 20);
}

TEST(SelectionBottomBar, NewActionsKeepTheButtonsThatLookTheSame) {
  KitEnvironment env;
  TestWindow win;
  QStringList pressed;
  auto action = [&](Icon icon, const QString& label, const QString& tag) {
    return SelectionBarAction{icon, label, [&pressed, tag] { pressed << tag; }};
  };
  auto* bar = new SelectionBottomBar({action(Icon::reply, "Reply", "reply"), action(Icon::forward, "Forward", "forward")}, {},
                                     action(Icon::expandMore, "1 selected", "more 1"), win.home);
  bar->setGeometry(0, 0, 480, 68);
  bar->show();
  QApplication::processEvents();
  QWidget* forward = bar->primaryButton(1);
  const QList<SecondaryButton*> before = bar->findChildren<SecondaryButton*>();
  QList<SecondaryButton*> firstShown;
  for (SecondaryButton* b : before)
    if (b->isVisible()) firstShown << b;
  // The same looks with another count: the same buttons, the new tooltip and action.
  bar->setActions({action(Icon::reply, "Reply", "reply"), action(Icon::forward, "Forward", "forward 2")}, {},
                  action(Icon::expandMore, "2 selected", "more 2"));
  QApplication::processEvents();
  EXPECT_EQ(bar->findChildren<SecondaryButton*>(), before);
  EXPECT_EQ(bar->primaryButton(1), forward);
  const auto trailing = std::find_if(before.begin(), before.end(), [](SecondaryButton* b) { return b->toolTip() == "2 selected"; });
  ASSERT_NE(trailing, before.end());
  (*trailing)->click();
  static_cast<SecondaryButton*>(forward)->click();
  EXPECT_EQ(pressed, (QStringList{"more 2", "forward 2"}));
  // Forward alone with two icons: Forward stays (wider), Reply and the overflow entry go, the icons are new.
  bar->setActions({action(Icon::forward, "Forward", "forward 3")}, {action(Icon::copy, "Copy", "copy"), action(Icon::star, "Star", "star")},
                  std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(bar->primaryButton(1), nullptr);
  EXPECT_EQ(bar->primaryButton(0), forward);
  EXPECT_EQ(forward->width(), int(bar->primaryShare(480)));
  int shown = 0;
  for (SecondaryButton* b : bar->findChildren<SecondaryButton*>()) {
    if (!b->isVisible()) continue;
    ++shown;
    EXPECT_TRUE(b == forward || !before.contains(b)) << b->toolTip().toStdString();
  }
  EXPECT_EQ(shown, 3);
  // Back to Reply, Forward and the overflow entry: the hidden buttons come back, none is made.
  const QList<SecondaryButton*> made = bar->findChildren<SecondaryButton*>();
  bar->setActions({action(Icon::reply, "Reply", "reply 4"), action(Icon::forward, "Forward", "forward 4")}, {},
                  action(Icon::expandMore, "1 selected", "more 4"));
  QApplication::processEvents();
  EXPECT_EQ(bar->findChildren<SecondaryButton*>(), made);
  QList<SecondaryButton*> shownAgain;
  for (SecondaryButton* b : made)
    if (b->isVisible()) shownAgain << b;
  EXPECT_EQ(shownAgain, firstShown);
  static_cast<SecondaryButton*>(bar->primaryButton(0))->click();
  EXPECT_EQ(pressed.last(), "reply 4");
  // The same round while the bar is hidden (its actions change before it shows): the buttons it
  // brings back show with it.
  bar->hide();
  bar->setActions({action(Icon::forward, "Forward", "forward 5")}, {action(Icon::copy, "Copy", "copy"), action(Icon::star, "Star", "star")},
                  std::nullopt);
  bar->setActions({action(Icon::reply, "Reply", "reply 5"), action(Icon::forward, "Forward", "forward 5")}, {},
                  action(Icon::expandMore, "1 selected", "more 5"));
  bar->show();
  QApplication::processEvents();
  QList<SecondaryButton*> shownAfterHidden;
  for (SecondaryButton* b : bar->findChildren<SecondaryButton*>())
    if (b->isVisible()) shownAfterHidden << b;
  EXPECT_EQ(shownAfterHidden, firstShown);
}
