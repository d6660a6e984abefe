/*
 * Checks the bar that lays out pills and a confirm button in wrapping rows, first as a pure height
 * calculation and then with real widgets. Both parts use pills of 60 by 32 at a width of 360, so
 * the placed widgets can be held against the calculated height.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "ui/emoji_picker/selected_pills_bar.h"

namespace app {
namespace {

void ensureApp() {
  static int argc = 1;
  static char name[] = "pills_test";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
}

TEST(SelectedPillsBarHeight, RowsFromTheWidth) {
  struct Case {
    qreal width;
    int pills;
    qreal pillWidth, pillHeight, confirmWidth;
    qreal height;
  };
  // With 11 pills and the confirm button there are 12 items, five a row, so three rows: 96 for the
  // pills, 12 for two gaps and 12 of padding make 120.
  const Case cases[] = {
      {360, 0, 60, 32, 0, 44},          // one row plus 12
      {360, 5, 60, 32, 0, 44},          // (360 - 24 + 6) / 66 = 5.18: five a row
      {360, 5, 60, 32, 48, 2 * 32 + 6 + 12},  // the confirm button is a sixth item
      {360, 4, 60, 32, 48, 44},
      {10, 3, 60, 32, 0, 3 * 32 + 2 * 6 + 12},  // at least one a row
      {360, 11, 60, 32, 48, 3 * 32 + 2 * 6 + 12},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(selectedPillsBarHeight(c.width, c.pills, c.pillWidth, c.pillHeight, c.confirmWidth), c.height)
        << c.width << " " << c.pills;
  }
}

TEST(SelectedPillsBar, ConfirmScalesAndBarPlacesInRows) {
  ensureApp();
  // At scale 1.5 the size of 72 by 48 comes from a base of 48 by 32, the same 48 that is passed as
  // the confirm width below.
  ConfirmPill big({}, true, QString(), 1.5);
  EXPECT_EQ(big.size(), QSize(72, 48));
  QList<QWidget*> pills;
  for (int i = 0; i < 5; ++i) pills << new EmojiLeading(QStringLiteral("😀"));
  auto* confirm = new ConfirmPill({}, true);
  SelectedPillsBar bar(pills, confirm, {.pillWidth = 60, .pillHeight = 32});
  bar.resize(360, bar.heightForWidth(360));
  bar.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(bar.height(), int(selectedPillsBarHeight(360, 5, 60, 32, 48)));
  EXPECT_EQ(pills[4]->geometry().top(), pills[0]->geometry().top());
  EXPECT_GT(confirm->geometry().top(), pills[0]->geometry().bottom());  // the sixth item wraps
  // The step from one pill to the next is the pill width of 60 plus the gap of 6.
  EXPECT_EQ(pills[1]->geometry().left() - pills[0]->geometry().left(), 66);
}

}  // namespace
}  // namespace app
