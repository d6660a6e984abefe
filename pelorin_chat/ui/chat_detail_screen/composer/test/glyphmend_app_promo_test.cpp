/*
 * Checks when the promo sheet is offered, what is stored and logged along the way, and how the
 * real sheet looks. The fixture hands GlyphmendAppPromo fake dependencies whose lambdas read and
 * count into fixture members, so a test steers the next offer by changing a member and then reads
 * the counters. The QCoro tasks used here start at once and the fakes never suspend, which lets
 * the expectations follow offer() directly without an event loop. The dependencies are static
 * state of GlyphmendAppPromo, so they are set before each test and cleared after it.
 */
#include "ui/chat_detail_screen/composer/glyphmend_app_promo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat/test/sheet_stage.h"

#include "app_core_kit/fire_and_forget.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"

namespace app {
namespace {

using namespace std::chrono_literals;

QCoro::Task<std::optional<bool>> answerNow(std::optional<bool> value) { co_return value; }
// The throw is held in the task and comes out where the caller awaits it. The co_return after it
// is never reached, but it is what makes this function a coroutine; without it the exception would
// leave the call itself.
QCoro::Task<std::optional<bool>> failNow() {
  throw std::runtime_error("channel closed");
  co_return std::nullopt;
}
QCoro::Task<bool> sheetNow(bool chosen) { co_return chosen; }

class GlyphmendPromoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of the first SetUp.
    static int argc = 1;
    static char name[] = "promo";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    configure();
  }
  // The installed lambdas capture this fixture, which is destroyed after the test; clearing them
  // leaves no dangling capture behind.
  void TearDown() override { GlyphmendAppPromo::configure({}); }
  void configure() {
    GlyphmendAppPromoDeps deps;
    deps.preferences = &prefs;
    deps.clock = &clock;
    deps.askInstalled = [this] {
      ++asked;
      // Failure wins over the installed value, and both are read when the question is asked, so
      // they may be changed after configure().
      if (failing) return failNow();
      return answerNow(installed);
    };
    deps.showSheet = [this](QWidget*) {
      ++sheets;
      return sheetNow(choose);
    };
    deps.openUrl = [this](const QUrl& url) { opened << url; };
    deps.console = [this](const QString& line) { console << line; };
    GlyphmendAppPromo::configure(std::move(deps));
  }
  void offer(QWidget* context) { fireAndForget(GlyphmendAppPromo::maybeOfferAfterConversion(context), "test"); }

  testing_support::InMemoryPreferenceStore prefs;
  testing_support::FakeClock clock;
  std::optional<bool> installed = false;
  bool failing = false;
  bool choose = false;
  int asked = 0;
  int sheets = 0;
  QList<QUrl> opened;
  QStringList console;
};

TEST_F(GlyphmendPromoTest, OfferedOnTheFirstConversionThenAtMostOnceIn30Days) {
  QWidget screen;
  offer(&screen);
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(prefs.getInt(kGlyphmendPromoLastOfferKey), clock.now().toMSecsSinceEpoch());

  // One millisecond short of the interval gives no sheet; the single millisecond added next lands
  // exactly on it and does, so the limit is inclusive.
  clock.setNow(clock.now().addMSecs(kGlyphmendPromoIntervalMs - 1));
  offer(&screen);
  EXPECT_EQ(sheets, 1);
  clock.setNow(clock.now().addMSecs(1));
  choose = true;
  offer(&screen);
  EXPECT_EQ(sheets, 2);
  // One entry after two sheets: the first was answered with false and opened nothing.
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://tavrel.example/"))});
  EXPECT_EQ(asked, 1);  // the installed answer is kept for the process
}

TEST_F(GlyphmendPromoTest, NeverWhileTheHostReportsTheToolAndAFailedQueryCountsAsNotInstalled) {
  installed = true;
  QWidget screen;
  offer(&screen);
  offer(&screen);
  EXPECT_EQ(sheets, 0);
  EXPECT_FALSE(prefs.contains(kGlyphmendPromoLastOfferKey));
  EXPECT_EQ(asked, 1);

  for (bool fail : {false, true}) {
    // Configuring again also drops the kept answer; otherwise the true from above would hold back
    // both sheets expected here.
    configure();  // a new process: asked again
    installed = std::nullopt;  // a reply of none
    failing = fail;
    // The clock stands still in this test, so the time stored by the first pass would block the
    // offer of the second.
    prefs.remove(kGlyphmendPromoLastOfferKey);
    offer(&screen);
    EXPECT_EQ(sheets, fail ? 2 : 1);
  }
  // A single line after both passes: the failed query is logged, the empty reply is not.
  EXPECT_EQ(console, QStringList{QStringLiteral("[GlyphmendAppPromo] detect failed: channel closed")});

  // A screen that went away: the time is stored, nothing is shown.
  configure();
  // Removed so that the key found below can come from this offer alone.
  prefs.remove(kGlyphmendPromoLastOfferKey);
  offer(nullptr);
  EXPECT_EQ(sheets, 2);
  EXPECT_TRUE(prefs.contains(kGlyphmendPromoLastOfferKey));
}

// The offer as the program shows it (the branded prompt sheet), light and
// dark, in English and Russian, written to $PELORIN_SCREENSHOT_DIR.
TEST_F(GlyphmendPromoTest, TheOfferSheetScreenshots) {
  GlyphmendAppPromoDeps deps;
  deps.openUrl = [this](const QUrl& url) { opened << url; };
  GlyphmendAppPromo::configure(std::move(deps));
  kit::Motion::setReduced(true);
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/glyphmend_promo_shots");
  QDir().mkpath(dir);
  for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    for (const char* language : {"en", "ru"}) {
      SheetStage stage(QSize(480, 820), brightness, language);
      QWidget& window = stage.window;
      const AppLocalizations& texts = stage.texts;
      fireAndForget(GlyphmendAppPromo::showPromoSheet(stage.base), "test");
      pumpSheetStage();
      const auto labels = window.findChildren<kit::StyledLabel*>();
      const bool messageShown = std::any_of(labels.begin(), labels.end(), [&](const kit::StyledLabel* l) {
        return l->isVisible() && l->text() == texts.glyphmendAppPromoMessage();
      });
      EXPECT_TRUE(messageShown) << language;
      const QString file = QStringLiteral("%1/glyphmend_offer_%2_%3.png")
                               .arg(dir, brightness == kit::Brightness::dark ? "dark" : "light", language);
      EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
      // Escape goes to the focused widget, or to the window when nothing has focus.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
      pumpSheetStage();  // the sheet dismissed before its window goes
    }
  }
}

}  // namespace
}  // namespace app
