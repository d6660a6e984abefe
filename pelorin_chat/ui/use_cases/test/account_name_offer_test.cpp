// The account-name offer over a recording controller: made only when due
// (recorded before the sheet), the rename saving a changed name of two or
// more characters, and nothing saved for a dismissal, the same name or a
// failing save.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/navigator.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/use_cases/account_name_offer.h"

namespace {

using app::test::waitFor;

// The log's writes of these tests end before the process does: a write left
// on the log's worker resolved its folder through Qt while Qt was shutting
// down, and crashed the binary at exit.
class LogWritesEndBeforeExit : public ::testing::Environment {
 public:
  void TearDown() override { app::appLogger().flushBlocking(); }
};
[[maybe_unused]] ::testing::Environment* const logWritesEnd =
    ::testing::AddGlobalTestEnvironment(new LogWritesEndBeforeExit);

class AccountNameOfferTest : public app::test::LockScreensTest {
 protected:
  AccountNameOfferTest() {
    data.isLoggedIn = true;
    data.accountName = QStringLiteral("Quiet Otter 42");
    data.accountNameAssigned = false;
    s.data = [this] { return data; };
    s.now = [this] { return now; };
    s.markAccountNameOffered = [this](app::DateTime at) -> QCoro::Task<> {
      calls << "offered";
      data.accountNameOfferAt = at;
      ++data.accountNameOfferCount;
      co_return;
    };
    s.setAccountName = [this](QString name) -> QCoro::Task<> {
      calls << "name " + name;
      if (saveFails) throw std::runtime_error("SetAccountName failed: 5");
      co_return;
    };
  }
  // Types into the open sheet's field and submits.
  void typeName(const QString& name) {
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() > 1; }));
    QApplication::processEvents();
    auto* field = navigator->current()->view()->findChild<kit::AppFormField*>(QStringLiteral("RenameField"));
    ASSERT_TRUE(field);
    field->lineEdit()->setText(name);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  }

  app::AppData data;
  app::DateTime now = app::DateTime::fromQDateTime(QDateTime(QDate(2026, 12, 27), QTime(9, 0)));
  app::AccountNameServices s;
  QStringList calls;
  bool saveFails = false;
};

TEST_F(AccountNameOfferTest, DueOfferIsRecordedThenSavesTheNewName) {
  auto offer = app::maybeOfferAccountName(home, s);
  EXPECT_EQ(calls, QStringList{"offered"});
  // The field takes the focus once the sheet has opened: typing goes straight into it.
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() > 1; }));
  auto* field = navigator->current()->view()->findChild<kit::AppFormField*>(QStringLiteral("RenameField"));
  ASSERT_TRUE(field);
  EXPECT_TRUE(waitFor([field] { return field->lineEdit()->hasFocus(); }));
  typeName(QStringLiteral("  Alice  "));
  ASSERT_TRUE(waitFor([this] { return calls.size() == 2; }));
  EXPECT_EQ(calls[1], "name Alice");
}

TEST_F(AccountNameOfferTest, NotDueWhenAssignedOrOfferedLately) {
  data.accountNameAssigned = true;
  testing_support::runTask(app::maybeOfferAccountName(home, s));
  data.accountNameAssigned = false;
  data.accountNameOfferAt = now;  // offered today
  data.accountNameOfferCount = 1;
  testing_support::runTask(app::maybeOfferAccountName(home, s));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(AccountNameOfferTest, TooShortTheSameOrAFailingSaveChangeNothing) {
  // One character cannot be submitted; the same name is not saved.
  auto same = app::renameAccount(home, s, data.accountName, QStringLiteral("My name"), QString());
  typeName(QStringLiteral("A"));
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), 2);  // still open
  typeName(data.accountName);
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
  QApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());

  saveFails = true;
  std::optional<bool> saved;
  auto failing = [](QWidget* home, app::AccountNameServices s, std::optional<bool>* out) -> QCoro::Task<> {
    auto renaming = app::renameAccount(home, s, QStringLiteral("Old"), QStringLiteral("My name"), QString());
    *out = co_await renaming;
  }(home, s, &saved);
  typeName(QStringLiteral("New name"));
  ASSERT_TRUE(waitFor([&saved] { return saved.has_value(); }));
  EXPECT_FALSE(*saved);
  EXPECT_EQ(calls, QStringList{"name New name"});
}

}  // namespace
