// The pure helpers of secret mode: the armour test, container names, the
// text as shown in secret mode and the user's text of link errors.
#include <gtest/gtest.h>

#include "chat_screen_harness.h"
#include "domain/hv/hv_helpers.h"
#include "testing/fake_clock.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {
namespace {

// Compares functions over texts, file names and stored exceptions with expected values, then
// drives the coroutine that wakes the companion and decrypts. Link errors travel as
// std::exception_ptr, so an HvIpcError keeps its code until a helper turns it into user text. The
// coroutine runs against a fake service that logs its calls and a fake clock moved by hand, so its
// waits take no real time. Service, log and clock are new for each case, because queued failures
// and call counts would otherwise carry over.
TEST(HvHelpers, ArmouredTextsAndContainerNames) {
  EXPECT_TRUE(hvLooksArmored("-----BEGIN SECRET MESSAGE V1-----\nabc"));
  EXPECT_TRUE(hvLooksArmored(" \n\t-----BEGIN SECRET MESSAGE V1-----"));
  EXPECT_FALSE(hvLooksArmored("x -----BEGIN SECRET MESSAGE V1-----"));
  EXPECT_FALSE(hvLooksArmored("-----BEGIN SECRET MESSAGE V2-----"));
  EXPECT_FALSE(hvLooksArmored(""));
  EXPECT_TRUE(hvLooksHvfFilename("  Photo.HVF "));
  EXPECT_FALSE(hvLooksHvfFilename("photo.hvf.png"));
}

TEST(HvHelpers, TextAsShownUsesTheRememberedPlaintextOnlyInSecretMode) {
  QStringList log;
  test::FakeHvService hv(log);
  const QString armored = " -----BEGIN SECRET MESSAGE V1-----\nq ";
  // The entry is stored under the trimmed text while the lookups below pass the padded one, so a
  // hit depends on trimming. A miss must give back the padded text unchanged.
  hv.decrypted.insert(armored.trimmed(), HvDecryptResult{"hello", "hv-anna", std::nullopt, std::nullopt});
  // Only a linked service's plaintext shows.
  EXPECT_EQ(hvTextAsShown(&hv, armored, true), armored);
  hv.isLinked = true;
  EXPECT_EQ(hvTextAsShown(&hv, armored, true), "hello");
  EXPECT_EQ(hvTextAsShown(&hv, armored, false), armored);
  EXPECT_EQ(hvTextAsShown(&hv, "-----BEGIN SECRET MESSAGE V1-----\nother", true), "-----BEGIN SECRET MESSAGE V1-----\nother");
  EXPECT_EQ(hvTextAsShown(nullptr, armored, true), armored);
}

TEST(HvHelpers, ErrorMessagesByCode) {
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  struct Row {
    std::exception_ptr error;
    QString text;
  };
  // The two "locked" rows differ only in their message, which alone picks the missing-identity
  // text. An unlisted code such as "e42" falls back to the error's own message.
  const QList<Row> rows = {
      {std::make_exception_ptr(HvIpcError("unavailable", "x")), en.hvErrorUnavailable()},
      {std::make_exception_ptr(HvIpcError("locked", "no identity yet")), en.hvErrorNoIdentity()},
      {std::make_exception_ptr(HvIpcError("locked", "locked")), en.hvErrorLocked()},
      {std::make_exception_ptr(HvIpcError("denied", "x")), en.hvErrorDenied()},
      {std::make_exception_ptr(HvIpcError("not_paired", "x")), en.hvErrorNotPaired()},
      {std::make_exception_ptr(HvIpcError("e42", "the companion's own")), "the companion's own"},
  };
  for (const Row& r : rows) EXPECT_EQ(hvErrorMessage(en, r.error), r.text);
  EXPECT_TRUE(hvErrorMessage(en, std::make_exception_ptr(std::runtime_error("pipe broke"))).contains("pipe broke"));
}

TEST(HvHelpers, TheDecryptSheetNamesLinkProblemsElseAnotherProfile) {
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  EXPECT_EQ(hvDecryptErrorText(en, std::make_exception_ptr(HvIpcError("denied", "x"))), en.hvErrorDenied());
  EXPECT_EQ(hvDecryptErrorText(en, std::make_exception_ptr(HvIpcError("not_paired", "x"))), en.hvErrorNotPaired());
  // A code that does not name a link problem loses its message here: "bad key" is not shown,
  // unlike in hvErrorMessage().
  EXPECT_EQ(hvDecryptErrorText(en, std::make_exception_ptr(HvIpcError("internal", "bad key"))), en.hvCannotDecryptMessage());
  EXPECT_EQ(hvDecryptErrorText(en, std::make_exception_ptr(std::runtime_error("x"))), en.hvCannotDecryptMessage());
}

// An exception_ptr can only be inspected by rethrowing it. Another exception type gives "?", which
// matches no expected code, so the comparison fails instead of the test ending.
QString codeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HvIpcError& e) {
    return e.code();
  } catch (...) {
  }
  return QStringLiteral("?");
}

// Writes *out only once the task has ended: nullopt means still running, an empty string means no
// failure.
QCoro::Task<> keepResult(QCoro::Task<std::optional<HvDecryptFailure>> task, std::optional<QString>* out) {
  const std::optional<HvDecryptFailure> failure = co_await task;
  *out = failure ? codeOf(failure->error) : QString();
}

TEST(HvHelpers, WakeAndDecryptStartsTheCompanionOnceShowsItsWindowOnceAndRetriesEachSecond) {
  using namespace std::chrono_literals;
  test::ensureWidgetsApp();
  const QString armored = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nq");
  struct Case {
    QStringList failNext;
    std::optional<QString> failWith;
    bool launches;
    QStringList calls;    // after the first decrypt
    int seconds;          // until the answer
    QString answer;       // an error's code; empty: none
  };
  const QStringList d{"hv.decrypt"};
  // In the first row the decrypts at 0 and 1 s find no companion, those at 2 and 3 s find it
  // locked, and the one at 4 s succeeds: five decrypts, but one launch and one window.
  const QList<Case> cases = {
      {{"unavailable", "unavailable", "locked", "locked"}, std::nullopt, true,
       {"hv.launchApp", "hv.decrypt", "hv.decrypt", "hv.showWindow", "hv.decrypt", "hv.decrypt"}, 4, ""},
      {{"unavailable"}, std::nullopt, false, {"hv.launchApp"}, 0, "unavailable"},
      {{"denied"}, std::nullopt, true, {}, 0, "denied"},
      {{}, QStringLiteral("unavailable"), true, {}, 29, ""},
  };
  for (const Case& c : cases) {
    QStringList log;
    test::FakeHvService hv(log);
    testing_support::FakeClock clock;
    hv.decrypted.insert(armored, HvDecryptResult{"hello", "hv-anna", std::nullopt, std::nullopt});
    hv.failNext = c.failNext;
    hv.failWith = c.failWith;
    hv.launchAnswer = c.launches;
    std::optional<QString> result;  // the failure's code; empty: none
    QCoro::Task<> running = keepResult(hvWakeAndDecrypt(&hv, clock, armored), &result);
    // The result must be open before each step and present after the last, which pins the duration
    // exactly. A row of 0 seconds must finish before the clock moves at all.
    for (int s = 0; s < c.seconds; ++s) {
      EXPECT_FALSE(result.has_value()) << s;
      clock.advance(1s);
    }
    ASSERT_TRUE(result.has_value()) << c.failNext.join(',').toStdString();
    EXPECT_EQ(*result, c.answer);
    if (c.failWith) {
      // One decrypt at once and one after each of the 29 steps make 30.
      EXPECT_EQ(log.count("hv.decrypt"), 30);
      EXPECT_EQ(log.count("hv.launchApp"), 1);
    } else {
      EXPECT_EQ(log, d + c.calls);
    }
  }
}

TEST(HvHelpers, TheProgramsServiceIsNeverLinkedAndRefusesWithNotPaired) {
  test::ensureWidgetsApp();
  UnlinkedHvService hv;
  EXPECT_FALSE(hv.linked());
  EXPECT_TRUE(hv.tokenRead());
  try {
    testing_support::runTask(hv.encrypt("x", "addr"));
    FAIL() << "encrypt went through";
  } catch (const HvIpcError& e) {
    EXPECT_EQ(e.code(), "not_paired");
  }
}

}  // namespace
}  // namespace app
