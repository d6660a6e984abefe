// The face-password offers over a recording controller and the fake clock:
// the due rule (recorded before the sheet), the reset offer after a sign-in
// without an assigned password, and a wait for the account information that
// runs out without being an error.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>

#include "app_log_kit/app_logger.h"
#include "testing/fake_clock.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/sign_in/test/face_password_test_support.h"
#include "ui/use_cases/account_password_offer.h"

namespace {

using namespace std::chrono_literals;
using app::AccountPasswordState;
using app::test::waitFor;

// The two sheets are told apart by their titles: this one belongs to the regular offer, the next
// one to the offer after a sign-in.
const QString kOfferTitle = QStringLiteral("Protect face sign-in with a password");
const QString kResetOfferTitle = QStringLiteral("Set a new password?");
// One day is 86,400,000,000 microseconds, more than 32 bits hold, so the LL makes the whole
// product 64-bit.
constexpr qint64 kDayMicros = 24LL * 3600 * 1'000'000;

class AccountPasswordOfferTest : public app::test::LockScreensTest {
 protected:
  AccountPasswordOfferTest() {
    data.isLoggedIn = true;
    data.accountPasswordState = AccountPasswordState::notSet;
    // Started but not finished, the promise keeps a flow that awaits its future suspended.
    synced.start();
    s.data = [this] { return data; };
    s.clock = &clock;
    s.accountInfoSynced = [this] { return accountInfo(); };
    // Reading the flag clears it, so a second request within the same flow would get false.
    s.takePasswordResetOffer = [this] { return std::exchange(resetOffer, false); };
    s.markAccountPasswordOffered = [this](app::DateTime at) { return mark(at); };
    s.account = owner.account();
  }
  ~AccountPasswordOfferTest() override {
    // Finished by hand while the fixture's members still exist, because a QPromise destroyed
    // unfinished cancels its future.
    synced.finish();
    app::appLogger().flushBlocking();
  }

  // The flag is cleared before run() is called: the coroutine starts at once and may finish before
  // this method returns, so a later reset would wipe out its result.
  void start() {
    finished = false;
    flow = std::make_unique<QCoro::Task<>>(run());
  }
  // An exception from the offer skips the last line, so finished stays false and the test fails in
  // its waitFor.
  QCoro::Task<> run() {
    auto offering = app::maybeOfferAccountPassword(home, s);
    co_await std::move(offering);
    finished = true;
  }
  // With infoArrived set this completes without suspending. Otherwise it waits for a promise that
  // no test body finishes, which leaves the flow's own time limit as the way out.
  QCoro::Task<> accountInfo() {
    if (infoArrived) co_return;
    QFuture<void> done = synced.future();
    co_await done;
  }
  // Notes the time but leaves data.accountPasswordOfferAt alone, so a case's due state stays as
  // the case arranged it.
  QCoro::Task<> mark(app::DateTime at) {
    marks << at;
    co_return;
  }
  bool showsText(const QString& text) { return app::test::showsText(&window, text); }
  void clickButton(const QString& text) {
    if (!app::test::clickButton(&window, text)) ADD_FAILURE() << "no button " << text.toStdString();
  }
  app::DateTime now() const { return app::DateTime::fromQDateTime(clock.now()); }

  testing_support::FakeClock clock;
  app::AppData data;
  app::AccountPasswordOfferServices s;
  app::test::RecordingFacePasswordAccount owner;
  QPromise<void> synced;
  bool infoArrived = true;
  bool resetOffer = false;
  QList<app::DateTime> marks;
  std::unique_ptr<QCoro::Task<>> flow;
  bool finished = false;
};

TEST_F(AccountPasswordOfferTest, OfferedWhenDueAndRecordedBeforeTheSheet) {
  struct Case {
    const char* name;
    bool loggedIn;
    AccountPasswordState state;
    // Days before the fake clock's present; none stands for an offer that was never made.
    std::optional<qint64> lastOfferDaysAgo;
    bool offered;
  } cases[] = {
      {"never offered", true, AccountPasswordState::notSet, std::nullopt, true},
      {"6 days ago", true, AccountPasswordState::notSet, 6, false},
      {"7 days ago", true, AccountPasswordState::notSet, 7, true},
      {"not signed in", false, AccountPasswordState::notSet, std::nullopt, false},
      {"assigned", true, AccountPasswordState::assigned, std::nullopt, false},
      {"unknown", true, AccountPasswordState::unavailable, std::nullopt, false},
  };
  for (const Case& c : cases) {
    marks.clear();
    data.isLoggedIn = c.loggedIn;
    data.accountPasswordState = c.state;
    data.accountPasswordOfferAt.reset();
    // For 7 this subtracts 604,800,000,000 microseconds, which lands exactly on the limit: seven
    // full days are due again, six are not.
    if (c.lastOfferDaysAgo) data.accountPasswordOfferAt = now().addMicros(-*c.lastOfferDaysAgo * kDayMicros);
    start();
    if (c.offered) {
      ASSERT_TRUE(waitFor([this] { return showsText(kOfferTitle); })) << c.name;
      // Checked while the sheet is still open, which shows that the record does not depend on the
      // user's answer.
      EXPECT_EQ(marks, QList<app::DateTime>{now()}) << c.name;
      clickButton(QStringLiteral("Later"));
    }
    ASSERT_TRUE(waitFor([this] { return finished; })) << c.name;
    // Counted again after the flow's end: "Later" adds no second mark, and a case that is not due
    // leaves none.
    EXPECT_EQ(marks.size(), c.offered ? 1 : 0) << c.name;
    EXPECT_EQ(navigator->routes().size(), 1) << c.name;
    EXPECT_TRUE(owner.calls.isEmpty()) << c.name;
  }
}

TEST_F(AccountPasswordOfferTest, SignInWithoutAnAssignedPasswordOffersANewOne) {
  data.accountPasswordState = AccountPasswordState::assigned;
  resetOffer = true;
  start();
  ASSERT_TRUE(waitFor([this] { return showsText(kResetOfferTitle); }));
  EXPECT_FALSE(resetOffer);  // taken
  clickButton(QStringLiteral("Set a new password"));
  // The recovery without its intro: the reset check at once, then the face check (closed here).
  ASSERT_TRUE(waitFor([this] { return finished; }));
  EXPECT_EQ(owner.calls, (QStringList{QStringLiteral("check:-"), QStringLiteral("face:Password recovery")}));
  // The offer after a sign-in is not recorded as a regular one, so it does not postpone that.
  EXPECT_TRUE(marks.isEmpty());

  // With the password not set the flag is only consumed: the regular offer follows.
  data.accountPasswordState = AccountPasswordState::notSet;
  resetOffer = true;
  start();
  ASSERT_TRUE(waitFor([this] { return showsText(kOfferTitle); }));
  EXPECT_FALSE(resetOffer);
  EXPECT_FALSE(showsText(kResetOfferTitle));
  clickButton(QStringLiteral("Later"));
  ASSERT_TRUE(waitFor([this] { return finished; }));
  EXPECT_EQ(marks.size(), 1);
}

TEST_F(AccountPasswordOfferTest, AccountInformationThatNeverArrivesIsWaitedForFiveSeconds) {
  infoArrived = false;
  start();
  // One millisecond short of the limit; together with the later step it makes exactly 5000 ms.
  clock.advance(4999ms);
  QApplication::processEvents();
  // The 200 is a real-time allowance for the sheet to show up wrongly; the fake clock stands still
  // meanwhile.
  EXPECT_FALSE(waitFor([this] { return showsText(kOfferTitle); }, 200));
  EXPECT_TRUE(marks.isEmpty());
  clock.advance(1ms);
  // Once the limit has passed the flow goes on with the data it has, and the offer is made and
  // recorded as usual.
  ASSERT_TRUE(waitFor([this] { return showsText(kOfferTitle); }));
  EXPECT_EQ(marks.size(), 1);
  clickButton(QStringLiteral("Later"));
  ASSERT_TRUE(waitFor([this] { return finished; }));
}

}  // namespace
