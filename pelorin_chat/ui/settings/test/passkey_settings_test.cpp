// The passkey block of the security settings over recording fakes of the
// platform client and the server's ceremonies: hidden without a client or
// when the state cannot be read, the create ceremony with the default user
// name, the already-exists answer reloading the state, and deleting with and
// without the owner confirmation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPromise>
#include <qcorofuture.h>

#include "app_ui_kit/navigator.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/passkey_settings_section.h"
#include "ui/settings/settings_services.h"

namespace {

using app::PasskeyApiException;
using app::PasskeyChallenge;
using app::PasskeyInfo;
using app::settings::PasskeySettingsSection;
using app::settings::SettingsServices;
using app::test::waitFor;
using testing_support::runTask;

// Tests the passkey section with fakes for the platform client and the server, which write the
// calls that matter here to text lists in the order they come. Loading asks for support, then for
// the server's info on the client's origin; creating goes from the server's challenge to the
// client and back to the server with the credential. The fakes answer with fixed texts, so a
// compared line shows that a step received the result of the one before. Sheets are answered by
// popping the navigator with a value. The installed services point into the fixture, whose
// destructor clears them.
class FakeClient : public app::PasskeyClient {
 public:
  QCoro::Task<bool> isSupported() override {
    if (answerLater) {
      // The future is a named local, so it stays alive in the coroutine's frame while the check is
      // suspended.
      QFuture<void> answered = answerLater->future();
      co_await answered;
    }
    co_return supported;
  }
  QCoro::Task<QString> origin() override { co_return QStringLiteral("https://id.example"); }
  QCoro::Task<QString> create(QString options, QString label) override {
    calls << "create " + options + " " + label;
    co_return QStringLiteral("{\"id\":\"cred\"}");
  }
  QCoro::Task<QString> get(QString) override { co_return QString(); }
  bool supported = true;
  std::shared_ptr<QPromise<void>> answerLater;  // while set, the support check waits for it
  QStringList calls;
};

// Answers like the server but keeps no passkey of its own: endCreate() and deletePasskey() leave
// `info` as the test set it. A section that changes its state without a second getInfo() has
// therefore done so itself.
class FakeApi : public app::PasskeyApi {
 public:
  QCoro::Task<PasskeyChallenge> beginGet(QString) override { co_return PasskeyChallenge{}; }
  QCoro::Task<QString> endGet(PasskeyChallenge, QString) override { co_return QString(); }
  QCoro::Task<PasskeyChallenge> beginCreate(QString origin) override {
    calls << "beginCreate " + origin;
    // Zero means success; any other value is thrown as the error code. The call is recorded before
    // this, so a refused attempt shows in `calls` too.
    if (beginFails) throw PasskeyApiException(QStringLiteral("PasskeyBeginCreate"), beginFails, QString());
    co_return PasskeyChallenge{QStringLiteral("s1"), QStringLiteral("{opts}")};
  }
  QCoro::Task<> endCreate(PasskeyChallenge challenge, QString registration) override {
    calls << "endCreate " + challenge.sessionId + " " + registration;
    co_return;
  }
  QCoro::Task<> deletePasskey(QString origin) override {
    calls << "delete " + origin;
    co_return;
  }
  QCoro::Task<PasskeyInfo> getInfo(QString origin) override {
    calls << "getInfo " + origin;
    if (infoFails) throw std::runtime_error("offline");
    co_return info;
  }
  int beginFails = 0;
  bool infoFails = false;
  PasskeyInfo info;
  QStringList calls;
};

class PasskeySettingsTest : public app::test::LockScreensTest {
 protected:
  PasskeySettingsTest() {
    SettingsServices& s = SettingsServices::installed();
    s = SettingsServices{};
    s.passkeyClient = &client;
    s.passkeyApi = &api;
    // Built anew at each call, so a test can switch `pin` on halfway and the next read sees it.
    s.state = [this] {
      app::AppData data;
      data.accountName = QStringLiteral("Alice");
      // The name counts as never assigned, so a passkey must not be labelled "Alice" but get the
      // default name.
      data.accountNameAssigned = false;
      return app::AppState::initial().copyWith({.data = data, .pinConfigured = pin});
    };
    s.confirmOwner = [this](QPointer<QWidget>, QString reason) -> QCoro::Task<bool> {
      // Recorded whatever the answer is, so an empty `owners` proves that the owner was not asked.
      owners << reason;
      co_return ownerAnswer;
    };
  }
  ~PasskeySettingsTest() override { SettingsServices::installed() = SettingsServices{}; }

  // The section loads its state asynchronously, so a few event passes follow. There is no
  // condition to wait for, because a section that stays hidden gives no sign that it has finished.
  PasskeySettingsSection* show() {
    auto* section = new PasskeySettingsSection(home);
    section->resize(400, 200);
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return section;
  }
  // Waits until a sheet lies over the first page and closes it with the value: true confirms, an
  // invalid QVariant dismisses. The last pass lets the waiting section continue.
  void answerSheet(const QVariant& value) {
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() > 1; }));
    navigator->pop(value);
    QApplication::processEvents();
  }

  FakeClient client;
  FakeApi api;
  bool pin = false;
  bool ownerAnswer = true;
  QStringList owners;
};

TEST_F(PasskeySettingsTest, HiddenWithoutSupportOrWhenTheStateCannotBeRead) {
  client.supported = false;
  EXPECT_FALSE(show()->info().has_value());
  // Without support the server is not even asked.
  EXPECT_TRUE(api.calls.isEmpty());

  client.supported = true;
  api.infoFails = true;
  PasskeySettingsSection* failed = show();
  EXPECT_FALSE(failed->info().has_value());
  EXPECT_TRUE(failed->isHidden());
  // One call in all: the section without support made none, and the failed one did not try again.
  EXPECT_EQ(api.calls, QStringList{"getInfo https://id.example"});
}

TEST_F(PasskeySettingsTest, ASectionClosedWhileItsStateLoadsReadsNothingMore) {
  client.answerLater = std::make_shared<QPromise<void>>();
  // Started but not finished, so the support check stays suspended until finish() is called.
  client.answerLater->start();
  // show() runs events first, so the section is deleted while its load is waiting for the support
  // check.
  delete show();
  client.answerLater->finish();
  // The load may resume in these passes, with its section already gone; it must stop there and not
  // go on to getInfo().
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(api.calls.isEmpty());
}

TEST_F(PasskeySettingsTest, CreatingRunsTheCeremonyWithTheDefaultName) {
  PasskeySettingsSection* section = show();
  ASSERT_TRUE(section->info() && !section->info()->hasPasskey);
  ASSERT_TRUE(section->findChild<QWidget*>(QStringLiteral("PasskeyCreateRow")));
  runTask(section->create());
  // "s1" comes from the server's challenge and the credential from the client, so the last line
  // shows both reaching endCreate(). The single getInfo is the one from opening the section.
  EXPECT_EQ(api.calls, (QStringList{"getInfo https://id.example", "beginCreate https://id.example",
                                    "endCreate s1 {\"id\":\"cred\"}"}));
  EXPECT_EQ(client.calls, QStringList{"create {opts} Pelorin Chat"});  // the name was never assigned
  EXPECT_TRUE(section->info()->hasPasskey);
  EXPECT_FALSE(section->busy());
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("PasskeyDeleteRow")));
}

TEST_F(PasskeySettingsTest, AlreadyExistsShowsItsTextThenReloads) {
  PasskeySettingsSection* section = show();
  // Set after show(), so the section has loaded a state without a passkey. The server now reports
  // one, which the section can learn only by loading again.
  api.beginFails = 268;
  api.info = PasskeyInfo{true, std::nullopt};
  // Not run to its end here, because it waits for a sheet that the next line has to answer.
  auto creating = section->create();
  answerSheet(QVariant());  // the already-exists sheet
  ASSERT_TRUE(waitFor([section] { return section->info()->hasPasskey && !section->busy(); }));
  // One from opening the section and one from the reload.
  EXPECT_EQ(api.calls.count("getInfo https://id.example"), 2);
  // The server refused before there was a challenge, so the client must not have been asked to
  // create anything.
  EXPECT_TRUE(client.calls.isEmpty());
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("PasskeyDeleteRow")));
}

TEST_F(PasskeySettingsTest, DeletingAsksTheOwnerOnlyWithAPin) {
  api.info = PasskeyInfo{true, std::nullopt};
  PasskeySettingsSection* section = show();

  // Without a PIN: confirm, then delete, no owner confirmation.
  auto first = section->remove();
  answerSheet(true);
  ASSERT_TRUE(waitFor([section] { return !section->info()->hasPasskey && !section->busy(); }));
  EXPECT_TRUE(owners.isEmpty());
  EXPECT_EQ(api.calls.last(), "delete https://id.example");

  // With a PIN and a refused confirmation: nothing is deleted.
  pin = true;
  ownerAnswer = false;
  api.info = PasskeyInfo{true, std::nullopt};
  // The section dropped its passkey with the first deletion; loading again brings it back from the
  // fake.
  runTask(section->load());
  ASSERT_TRUE(section->info()->hasPasskey);
  // Removes the getInfo of that load, so an empty list below means that no delete request was
  // sent.
  api.calls.clear();
  auto second = section->remove();
  answerSheet(true);
  ASSERT_TRUE(waitFor([this] { return owners.size() == 1; }));
  // Another pass after the refusal, so that a deletion sent in spite of it would show up in the
  // checks below.
  QApplication::processEvents();
  EXPECT_EQ(owners.last(), "Delete passkey");
  EXPECT_TRUE(api.calls.isEmpty());
  EXPECT_TRUE(section->info()->hasPasskey);
}

}  // namespace
