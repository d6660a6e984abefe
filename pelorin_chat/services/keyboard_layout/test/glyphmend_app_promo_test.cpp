/*
 * Checks when the offer appears after a layout conversion, with a fake clock, a preference store
 * in memory and callbacks that count their calls. The promo's state is static, so configure()
 * stands for a new process and TearDown clears what a test installed. The canned coroutines finish
 * without suspending, so the expectations follow an offer directly, with no event loop.
 */
#include "services/keyboard_layout/glyphmend_app_promo.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app_core_kit/fire_and_forget.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"

namespace app {
namespace {

using namespace std::chrono_literals;

QCoro::Task<std::optional<bool>> answerNow(std::optional<bool> value) { co_return value; }
QCoro::Task<std::optional<bool>> failNow() {
  throw std::runtime_error("channel closed");
  // Never reached, but it makes this a coroutine: the exception is then kept in the task and
  // appears where it is awaited, not at the call.
  co_return std::nullopt;
}
QCoro::Task<bool> sheetNow(bool chosen) { co_return chosen; }

class GlyphmendPromoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication refers to argc and argv for its whole life, and it outlives the single test, so
    // they are static.
    static int argc = 1;
    static char name[] = "promo";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    configure();
  }
  // The installed dependencies point into this fixture, so they are replaced before it goes.
  void TearDown() override { GlyphmendAppPromo::configure({}); }
  void configure() {
    GlyphmendAppPromoDeps deps;
    deps.preferences = &prefs;
    deps.clock = &clock;
    // The callbacks read the fixture's fields when they run, so a test can change the answers
    // after configure().
    deps.askInstalled = [this] {
      ++asked;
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

  // One millisecond short of the interval shows nothing; the one added below reaches it exactly,
  // which is enough.
  clock.setNow(clock.now().addMSecs(kGlyphmendPromoIntervalMs - 1));
  offer(&screen);
  EXPECT_EQ(sheets, 1);
  clock.setNow(clock.now().addMSecs(1));
  choose = true;
  offer(&screen);
  EXPECT_EQ(sheets, 2);
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://tavrel.example/"))});
  EXPECT_EQ(asked, 1);  // the installed answer is kept for the process
}

TEST_F(GlyphmendPromoTest, NeverWhileTheHostReportsTheToolAndAFailedQueryCountsAsNotInstalled) {
  installed = true;
  QWidget screen;
  offer(&screen);
  offer(&screen);
  EXPECT_EQ(sheets, 0);
  // An installed tool stores no time.
  EXPECT_FALSE(prefs.contains(kGlyphmendPromoLastOfferKey));
  EXPECT_EQ(asked, 1);

  for (bool fail : {false, true}) {
    configure();  // a new process: asked again
    installed = std::nullopt;  // a reply of none
    failing = fail;
    prefs.remove(kGlyphmendPromoLastOfferKey);
    offer(&screen);
    // The count runs on over both passes: the empty reply brings the first sheet, the failed query
    // the second.
    EXPECT_EQ(sheets, fail ? 2 : 1);
  }
  EXPECT_EQ(console, QStringList{QStringLiteral("[GlyphmendAppPromo] detect failed: channel closed")});

  // A screen that went away: the time is stored, nothing is shown.
  configure();
  prefs.remove(kGlyphmendPromoLastOfferKey);
  offer(nullptr);
  EXPECT_EQ(sheets, 2);
  EXPECT_TRUE(prefs.contains(kGlyphmendPromoLastOfferKey));
}

}  // namespace
}  // namespace app
