// The promotion of the other apps offscreen: links, the logo pile, the rows,
// the launcher row and the sheet.
#include <gtest/gtest.h>

#include <QPainter>

#include "app_ui_kit/app_promo.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/settings_rows.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

// Each app's logo is one plain colour, so a pixel tells whose logo it is.
QColor logoColor(SisterApp app) {
  switch (app) {
    case SisterApp::tavrel: return QColor(200, 0, 0);
    case SisterApp::pelorin: return QColor(0, 0, 200);
    case SisterApp::hushvaneApp: return QColor(0, 160, 0);
    case SisterApp::crobbet: return QColor(200, 160, 0);
  }
  // A value without a case above falls through to an invalid QColor.
  return {};
}

// The logo loader is shared by the whole process, so each test installs it on construction and
// clears it on destruction. As a member, `env` is built before the constructor body runs and
// destroyed after the destructor body, so it exists during both calls.
class Promo : public ::testing::Test {
 protected:
  KitEnvironment env;
  Promo() {
    setSisterAppLogoLoader([](SisterApp app) {
      QPixmap logo(56, 56);
      logo.fill(logoColor(app));
      return logo;
    });
  }
  ~Promo() override { setSisterAppLogoLoader(nullptr); }
};

// The middle tab has a null action on purpose, giving the sheet test a row that must stay inert.
// The other two lambdas keep the raw `ran` pointer, so the list must outlive the tabs and whatever
// widgets hold them.
QList<AppPromoTab> threeTabs(QStringList* ran) {
  return {{SisterApp::tavrel, "Tavrel", SisterAppPromo::promoSubtitleFor(SisterApp::tavrel, "en"), [ran] { *ran << "Tavrel"; }},
          {SisterApp::hushvaneApp, "Hushvane", SisterAppPromo::promoSubtitleFor(SisterApp::hushvaneApp, "en"), nullptr},
          {SisterApp::crobbet, "Crobbet", SisterAppPromo::promoSubtitleFor(SisterApp::crobbet, "en"), [ran] { *ran << "Crobbet"; }}};
}

// Clicks the centre in the widget's own coordinates, then drains the event loop so that work
// queued by the click is done before the caller checks anything.
void tap(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
  QApplication::processEvents();
}

}  // namespace

TEST_F(Promo, LinksAreTheDeploymentsAndParseAsUrls) {
  EXPECT_TRUE(sisterAppLink(SisterApp::crobbet).isEmpty());  // not configured: no URL
  EXPECT_FALSE(sisterAppUrl(SisterApp::crobbet).isValid());
  setSisterAppLink(SisterApp::crobbet, "https://crobbet.example.org/desktop");
  EXPECT_EQ(sisterAppUrl(SisterApp::crobbet), QUrl("https://crobbet.example.org/desktop"));
  EXPECT_EQ(sisterAppUrl(SisterApp::crobbet).host(), "crobbet.example.org");
  // The link outlives the test, and the first expectations above need it unset, so it is emptied
  // again here.
  setSisterAppLink(SisterApp::crobbet, QString());
}

TEST_F(Promo, LogoPileSizesAndOverlap) {
  TestWindow win;
  // Chips are 32 px wide and start 21 px apart: three take 2 * 21 + 32 = 74 px, one takes 32, and
  // none gives an empty size.
  for (auto [n, size] : {std::pair(3, QSize(74, 32)), std::pair(1, QSize(32, 32)), std::pair(0, QSize(0, 0))}) {
    QList<SisterApp> apps{SisterApp::tavrel, SisterApp::hushvaneApp, SisterApp::crobbet};
    AppLogoPile pile(apps.mid(0, n));
    EXPECT_EQ(pile.sizeHint(), size) << n;
  }
  auto* pile = new AppLogoPile({SisterApp::tavrel, SisterApp::hushvaneApp, SisterApp::crobbet}, win.home);
  pile->resize(pile->sizeHint());
  EXPECT_EQ(pile->chipRect(2), QRectF(42, 0, 32, 32));
  QImage image(pile->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Empty render flags leave out the window background and child widgets, so the pixels read below
  // come from the pile's own painting over transparency.
  pile->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  // Chip 1's logo (from x 23) covers chip 0's (to x 30); chip 0 shows before it.
  EXPECT_EQ(QColor(image.pixel(12, 16)), logoColor(SisterApp::tavrel));
  // x 26 lies inside both logos, so this pixel shows the stacking order: the later chip is on top.
  EXPECT_EQ(QColor(image.pixel(26, 16)), logoColor(SisterApp::hushvaneApp));
  // Chip 1 ends at 21 + 32 = 53, so x 60 belongs to chip 2 alone.
  EXPECT_EQ(QColor(image.pixel(60, 16)), logoColor(SisterApp::crobbet));
  // The frame: 2 px of the item colour round each logo.
  EXPECT_NE(QColor(image.pixel(65, 1)), logoColor(SisterApp::crobbet));
}

TEST_F(Promo, SheetListsTheTabsAndRunsAnActionAfterClosing) {
  TestWindow win(QSize(800, 700));
  QStringList ran;
  auto* launcher = new AppPromoLauncherRow(ourAppsTitle("iw"), threeTabs(&ran));
  launcher->setParent(win.home);
  launcher->setGeometry(0, 0, 480, launcher->heightForWidth(480));
  launcher->show();
  ASSERT_NE(launcher->pile(), nullptr);
  EXPECT_EQ(launcher->pile()->apps(), (QList<SisterApp>{SisterApp::tavrel, SisterApp::hushvaneApp, SisterApp::crobbet}));
  EXPECT_EQ(launcher->options().icon, Icon::apps);
  EXPECT_TRUE(launcher->options().showChevron);

  tap(launcher);
  // Two routes: the home page and the sheet above it.
  ASSERT_EQ(win.nav->routes().size(), 2);
  // This is the whole window, not just the sheet, so searches from it also find rows of a sheet
  // that is closed but not yet deleted.
  QWidget* sheet = win.window.get();
  QList<AppPromoRow*> rows = sheet->findChildren<AppPromoRow*>();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0]->options().title, "Tavrel");
  EXPECT_EQ(rows[0]->options().subtitleMaxLines, 3);
  EXPECT_TRUE(rows[0]->options().showChevron);
  EXPECT_FALSE(rows[1]->options().showChevron);  // no action: no chevron
  EXPECT_EQ(rows[0]->options().leading->size(), QSize(28, 28));  // the logo, 28 px
  const QList<SettingsDivider*> dividers = sheet->findChildren<SettingsDivider*>();
  ASSERT_EQ(dividers.size(), 2);  // between the rows only
  for (SettingsDivider* d : dividers) EXPECT_EQ(d->startIndent(), 52);
  EXPECT_EQ(sheet->findChild<CardHeaderBar*>() != nullptr, true);

  tap(rows[1]);  // inert: the sheet stays
  EXPECT_EQ(win.nav->routes().size(), 2);
  EXPECT_TRUE(ran.isEmpty());

  // The action finds the sheet already closed.
  qsizetype routesWhenRun = -1;
  // Only the last tab's action is replaced. It notes the route count at the moment it runs; -1
  // would mean that it never ran.
  auto tabs = threeTabs(&ran);
  tabs[2].onTap = [&] {
    routesWhenRun = win.nav->routes().size();
    ran << "Crobbet";
  };
  // Closes the first sheet, so that the second again makes two routes and a count of 1 inside the
  // action proves that its sheet had gone.
  win.nav->pop();
  QApplication::processEvents();
  auto task = showAppPromoSheet(win.home, tabs, ourAppsTitle("de"));
  QApplication::processEvents();
  rows.clear();
  for (AppPromoRow* r : sheet->findChildren<AppPromoRow*>()) {
    if (r->isVisible()) rows << r;  // the first sheet's rows may not be deleted yet
  }
  ASSERT_EQ(rows.size(), 3);
  tap(rows[2]);
  // The list is shared with the first sheet's tabs, so exactly one entry also shows that none of
  // their actions ran.
  EXPECT_EQ(ran, QStringList{"Crobbet"});
  EXPECT_EQ(routesWhenRun, 1);
  EXPECT_TRUE(task.isReady());
}
