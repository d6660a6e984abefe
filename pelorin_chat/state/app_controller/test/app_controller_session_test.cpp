// Start-up, sign-out, the account, contacts and preferences of AppController.

#include "app_controller_fixture.h"
#include "fake_uploader.h"
#include "hv_link_fake.h"
#include "config/debug_flags.h"
#include "errors/api_error.h"
#include "state/history_and_contacts.h"
#include "utils/security/pin_guard.h"
#include "utils/security/security_flags.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// ---- start-up ----------------------------------------------------------------------

// A child made around the controller that listens to one of its members and
// unlistens when it goes (as the screens' state notifiers do).
class SignedInListener : public QObject {
 public:
  // The controller is the QObject parent, so it deletes this object when it goes. `_id` is
  // initialised from `_flag`, which works because members are initialised in declaration order and
  // `_flag` is declared first; moving `_id` above it would call listen on an unbound reference.
  SignedInListener(AppController& controller, QStringList& log)
      : QObject(&controller), _flag(controller.signedInFlag()), _log(log), _id(_flag.listen([](const bool&) {})) {}
  // The count is taken before unlisten, so it still includes this listener. Both statements reach
  // into a member of the controller. QObject's own destructor deletes children only after the
  // derived class's members are gone, so this is valid only if the controller deletes its children
  // earlier, while its members still live.
  ~SignedInListener() override {
    _log << QStringLiteral("listeners while going: %1").arg(_flag.listenerCount());
    _flag.unlisten(_id);
  }

 private:
  Observable<bool>& _flag;
  QStringList& _log;
  int _id;
};

TEST_F(AppControllerTest, ItsChildrenGoWhileTheMembersTheyListenToStillLive) {
  start();
  // The listener keeps a reference to this list and writes to it during the controller's
  // destruction, so the list has to outlive the reset below.
  QStringList log;
  const int before = controller->signedInFlag().listenerCount();
  // No delete is needed here, as the parent owns the object. With n listeners before, the
  // destructor must report n + 1: a smaller number would mean the flag had already lost its
  // listeners when the child went.
  new SignedInListener(*controller, log);
  controller.reset();
  EXPECT_EQ(log, QStringList{QStringLiteral("listeners while going: %1").arg(before + 1)});
}

TEST_F(AppControllerTest, HomeDefaultsAreMigratedByVersion) {
  using Tabs = QList<HomeTabId>;
  // One saved document per version, with the same odd settings in each. From version 0 the tab
  // order, the active tab and the profile tab are all replaced by the defaults. From version 1 the
  // tabs stay and the profile tab alone is switched off. Version 2 is current, so even a profile
  // tab that is on is left alone.
  struct Case {
    int version;
    Tabs tabs;
    HomeTabId active;
    bool profile;
    Tabs expectTabs;
    HomeTabId expectActive;
    bool expectProfile;
  } cases[] = {
      {0, {HomeTabId::settings}, HomeTabId::settings, true,
       {HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings}, HomeTabId::chats, false},
      {1, {HomeTabId::settings}, HomeTabId::settings, true, {HomeTabId::settings}, HomeTabId::settings, false},
      {2, {HomeTabId::settings}, HomeTabId::settings, true, {HomeTabId::settings}, HomeTabId::settings, true},
  };
  for (const Case& c : cases) {
    AppData saved;
    saved.homeDefaultsVersion = c.version;
    saved.homeTabsOrder = c.tabs;
    saved.homeActiveTab = c.active;
    saved.homeProfileTabEnabled = c.profile;
    start(saved);
    SCOPED_TRACE(c.version);
    EXPECT_EQ(data().homeTabsOrder, c.expectTabs);
    EXPECT_EQ(data().homeActiveTab, c.expectActive);
    EXPECT_EQ(data().homeProfileTabEnabled, c.expectProfile);
    // The document is read back from storage because the migration has to be saved along with
    // version 2. Otherwise it would run again at the next start and undo what the user had chosen
    // since.
    const AppData stored = savedDocument();
    EXPECT_EQ(stored.homeDefaultsVersion, 2);
    EXPECT_EQ(stored.homeProfileTabEnabled, c.expectProfile);
  }
}

TEST_F(AppControllerTest, AnAccountNameOfTwelveDigitsShowsAsUser) {
  // The rule is exactly twelve characters, all digits. Eleven and thirteen digits sit on either
  // side of the limit, and "12345678901a" has the right length but ends in a letter, so those
  // three are shown as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"123456789012", "User"}, {"12345678901", "12345678901"}, {"1234567890123", "1234567890123"},
      {"12345678901a", "12345678901a"}};
  for (const auto& [name, shown] : cases) {
    AppData saved = signedIn();
    saved.accountName = name;
    // A signed-in document without an activation is emptied at start-up, which would also clear
    // the name under test.
    auth.answer = FakeAuth::Answer::present;
    start(saved);
    EXPECT_EQ(data().accountName, QString(shown)) << name;
  }
}

TEST_F(AppControllerTest, TheCachedSessionIsReconciledWithTheActivation) {
  // The cached flag and the activation are compared at start-up. If just one of the two says
  // signed in, the result is signed out with one reset. A locked key store proves nothing about
  // the activation, so the cached session stays and nothing is reset; treating it as absent would
  // sign the user out merely because the store could not be read yet.
  struct Case {
    const char* name;
    bool cachedSignedIn;
    FakeAuth::Answer activation;
    bool expectSignedIn;
    int expectResets;
    bool expectSavedSignedIn;
  } cases[] = {
      {"signed in, no activation: emptied and saved", true, FakeAuth::Answer::absent, false, 1, false},
      {"signed out, activation: orphan reset", false, FakeAuth::Answer::present, false, 1, false},
      {"key store locked: kept as it is", true, FakeAuth::Answer::locked, true, 0, true},
      {"signed in and activated", true, FakeAuth::Answer::present, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppData saved = signedIn();
    saved.isLoggedIn = c.cachedSignedIn;
    auth.answer = c.activation;
    // The fake is shared by all the cases, so its counter starts again from zero for each.
    auth.resets = 0;
    api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    start(saved);
    EXPECT_TRUE(controller->state().authBootstrapped());
    EXPECT_EQ(data().isLoggedIn, c.expectSignedIn);
    EXPECT_EQ(auth.resets, c.expectResets);
    EXPECT_EQ(savedDocument().isLoggedIn, c.expectSavedSignedIn);
  }
}

TEST_F(AppControllerTest, ASignInThatFinishesWhileTheCacheLoadsSurvivesStartUp) {
  // The cache holds the signed-out document. Start-up must not put it over the sign-in that
  // completes while the activation check is pending.
  runTask(repository->saveCache(AppData::empty()));
  controller = std::make_unique<AppController>(deps);
  auth.held = true;
  // A QCoro task runs at once up to its first suspension, so init is already under way here, and
  // the held fake keeps it from finishing. `held` therefore has to be set before this call.
  QCoro::Task<> starting = controller->init();
  // Waiting until the check is really pending fixes the order: init has asked for the activation,
  // then the sign-in completes, then the answer arrives. Without this wait the sign-in could run
  // before init had reached the check.
  ASSERT_TRUE(settleUntil([&] { return !auth.waiting.empty(); }));
  LoginFacts facts;
  facts.authId = QStringLiteral("acc-9");
  facts.publicUserId = QStringLiteral("me9");
  facts.name = QStringLiteral("Nine");
  runTask(controller->loginWithAuth(facts));
  // By now the document says signed in and the activation belongs to that sign-in. A start-up that
  // compared the activation with the cached signed-out document would see the orphan case and
  // reset it.
  auth.release();
  runTask(std::move(starting));
  settle();
  EXPECT_TRUE(data().isLoggedIn);
  EXPECT_EQ(data().accountId, QStringLiteral("acc-9"));
  EXPECT_EQ(data().accountName, QStringLiteral("Nine"));
  EXPECT_EQ(auth.resets, 0);  // the new sign-in's activation is not taken for an orphan
  EXPECT_TRUE(controller->state().authBootstrapped());
}

TEST_F(AppControllerTest, AFailedActivationCheckStillReleasesTheSplash) {
  runTask(repository->saveCache(signedIn()));
  auth.answer = FakeAuth::Answer::broken;
  controller = std::make_unique<AppController>(deps);
  // The error goes on to the caller, yet the bootstrapped flag must be set on that path too, as
  // the next check shows. Setting it only after a successful check would leave the flag false for
  // good.
  EXPECT_THROW(runTask(controller->init()), std::runtime_error);
  EXPECT_TRUE(controller->state().authBootstrapped());
  EXPECT_FALSE(data().isLoggedIn);  // the document was never applied
}

TEST_F(AppControllerTest, AFailingPinCheckCountsAsNoPin) {
  // The hash is present in the store, so a normal read would find a PIN. That makes the expected
  // false the result of the failing read and not of a missing value.
  backend->values.insert(QStringLiteral("app_pin_hash"), QStringLiteral("x"));
  backend->readErrors.emplace(QStringLiteral("*"), SecretStoreError(SecretStoreError::Kind::other, "e", "broken"));
  start();
  EXPECT_TRUE(controller->state().authBootstrapped());
  EXPECT_FALSE(controller->state().pinConfigured());
}

TEST_F(AppControllerTest, AccountInformationKeepsStoredValuesTheReplyLacks) {
  AppData saved = signedIn();
  saved.accountInternalId = 77;
  saved.accountName = QStringLiteral("Stored");
  // A blank id rejects the whole reply, even though it also carries the name "New" and internal id
  // 9. With a valid id the fields are taken one by one: internal id 0 and a missing name count as
  // not given, so 77 and "Stored" remain, while " Neo " is stored trimmed.
  struct Case {
    const char* name;
    vcapp::GetAccountInfoResponse reply;
    QString expectQrId, expectName;
    qint64 expectInternalId;
  } cases[] = {
      {"empty Id changes nothing", {.info = vcapp::UserInfo{.id = QString(" "), .name = QString("New")}, .internalId = 9},
       "me", "Stored", 77},
      {"internalId 0 and no Name keep the stored ones", {.info = vcapp::UserInfo{.id = QString("me2")}, .internalId = 0},
       "me2", "Stored", 77},
      {"a full reply", {.info = vcapp::UserInfo{.id = QString("me3"), .name = QString(" Neo ")}, .internalId = 5},
       "me3", "Neo", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api.GetAccountInfo.answer = [reply = c.reply] { return reply; };
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    // Starting again from the same stored document keeps one case from seeing the values an
    // earlier one wrote.
    start(saved);
    runTask(controller->accountInfoSynced());
    EXPECT_EQ(data().accountQrId, c.expectQrId);
    EXPECT_EQ(data().accountName, c.expectName);
    EXPECT_EQ(data().accountInternalId, c.expectInternalId);
  }
}

TEST_F(AppControllerTest, ASecondPushRunWhileOneRunsDoesNothing) {
  api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
  start(signedIn());
  // Start-up has subscribed once by itself, which is the base for the count of 2 further down: one
  // more run from the first call and none from the second.
  EXPECT_EQ(push.subscribes, 1);
  controller->ensurePushSubscribed();  // its save is still being written
  // There is no settle between the two calls on purpose. Letting the first run finish would make
  // the second a new, legitimate run and bring the count to 3.
  controller->ensurePushSubscribed();
  settle();
  EXPECT_EQ(push.subscribes, 2);
  EXPECT_EQ(data().socketIoHost, QStringLiteral("io.example"));
  EXPECT_GE(realtime.connects, 1);
}

// ---- sign-out ---------------------------------------------------------------------------

class SignOutTest : public AppControllerTest {
 protected:
  // Everything that sign-out has to clear is given a value that differs from its cleared state:
  // the scales, the push token, the stored preferences, the PIN in both the secret store and the
  // state, the account id and the wallets flag. A value left at its default would let the test
  // pass even if sign-out never touched it.
  void SetUp() override {
    api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    AppData saved = signedIn();
    saved.themeMode = QStringLiteral("dark");
    saved.textScale = 1.2;
    saved.chatTextScale = 1.4;
    saved.useCustomChatTextScale = true;
    saved.pushSubscribed = true;
    saved.pushToken = QStringLiteral("tok");
    start(saved);
    runTask(prefs->setString(QStringLiteral("relock_seconds"), QStringLiteral("30")));
    runTask(prefs->setString(QStringLiteral("chat_updates_since_v1"), QStringLiteral("2026-01-01T00:00:00.000Z")));
    runTask(prefs->setString(QStringLiteral("history_reverify_v2"), QStringLiteral("{}")));
    runTask(prefs->setString(QStringLiteral("wallet_cache_v1"), QStringLiteral("<WalletCache/>")));
    backend->values.insert(QStringLiteral("app_pin_hash"), QStringLiteral("h"));
    backend->values.insert(QStringLiteral("app_pin_salt"), QStringLiteral("s"));
    controller->unlockApp();
    controller->setPinConfigured(true);
    account.accountId = QStringLiteral("acc-1");
    runTask(DebugFlags::setWalletsAvailable(true));
  }
  // The debug flags are static and outlive the controller, so the wallets flag set in SetUp would
  // leak into later tests. GoogleTest runs TearDown after a failed assertion as well.
  void TearDown() override { DebugFlags::resetForTests(); }
};

TEST_F(SignOutTest, KeepsOnlyTheLookAndPublishesTheSignedOutStateLast) {
  QList<bool> seen;
  // The observer is added after start-up, so the list holds just what sign-out publishes. The
  // expected list has no leading true, so observing does not report the current value. A sign-out
  // that changed the account in several steps would add more entries.
  controller->slices().observeAccount([&](const AccountSlice& a) { seen << a.isLoggedIn; });
  runTask(controller->logout());
  settle();
  EXPECT_FALSE(data().isLoggedIn);
  EXPECT_EQ(data().themeMode, QStringLiteral("dark"));
  EXPECT_EQ(data().textScale, 1.2);
  // Theme and text scale survive, but the chat's own scale goes back from 1.4 to 1.0 together with
  // its switch.
  EXPECT_EQ(data().chatTextScale, 1.0);
  EXPECT_FALSE(data().useCustomChatTextScale);
  EXPECT_FALSE(controller->state().pinConfigured());
  EXPECT_FALSE(controller->state().appUnlocked());
  EXPECT_TRUE(controller->state().authBootstrapped());
  EXPECT_EQ(seen, QList<bool>{false});  // one change of the account, at the end
  EXPECT_EQ(push.unsubscribes, 1);
  EXPECT_EQ(realtime.disconnects, 1);
  EXPECT_EQ(auth.resets, 1);
  EXPECT_FALSE(account.accountId.has_value());
  EXPECT_FALSE(backend->values.contains(QStringLiteral("app_pin_hash")));
  EXPECT_FALSE(prefs->getString(QStringLiteral("relock_seconds")).has_value());
  EXPECT_FALSE(prefs->getString(QStringLiteral("chat_updates_since_v1")).has_value());
  EXPECT_FALSE(prefs->getString(QStringLiteral("history_reverify_v2")).has_value());
  EXPECT_FALSE(prefs->contains(QStringLiteral("wallet_cache_v1")));
  EXPECT_FALSE(DebugFlags::walletsAvailable.value());
  EXPECT_FALSE(savedDocument().isLoggedIn);
}

TEST_F(SignOutTest, ARealtimeDisconnectThatHangsIsGivenUpAfterTwoSeconds) {
  realtime.disconnectHangs = true;
  bool done = false;
  // The lambda takes the controller and the flag as parameters instead of capturing them. A
  // coroutine's parameters are kept in its frame, while captures live in the lambda object, which
  // may be gone when the coroutine resumes. Both references name objects that outlive the task.
  auto run = [](AppController& c, bool& flag) -> QCoro::Task<> {
    QCoro::Task<> signingOut = c.logout();
    co_await std::move(signingOut);
    flag = true;
  };
  auto task = run(*controller, done);
  // The two seconds count from the disconnect, which comes after the push unsubscribe's save.
  ASSERT_TRUE(settleUntil([&] { return realtime.disconnects > 0; }));
  settle();
  // With the disconnect still hanging, sign-out waits and the account remains signed in: the
  // signed-out state is published after the disconnect has ended or been given up, never before.
  EXPECT_FALSE(done);
  EXPECT_TRUE(data().isLoggedIn);
  // Time is moved on the injected clock, so the test reaches the limit without really waiting for
  // it. Advancing before the disconnect was called would have no effect on a timeout that had not
  // begun.
  clock->advance(std::chrono::milliseconds(2000));
  EXPECT_TRUE(settleUntil([&] { return done; }));  // the sign-out's saves on a busy machine
  EXPECT_FALSE(data().isLoggedIn);
}

TEST_F(SignOutTest, FailuresAfterTheActivationIsGoneStillEndSignedOut) {
  prefs->failAll = true;  // the empty document and the history cache cannot be saved
  auth.resetFails = true;
  // runTask rethrows what the task throws, so this line also checks that logout swallows the
  // failed saves and the failed reset. Letting either out before the state is cleared would leave
  // the user half signed out.
  runTask(controller->logout());
  EXPECT_FALSE(data().isLoggedIn);
  EXPECT_FALSE(controller->state().pinConfigured());
}

TEST_F(SignOutTest, ConcurrentSignOutsRunOnce) {
  // Both calls are made before either is awaited, so the second arrives while the first is in
  // progress. It must not start its own run, but its task still has to complete, which is why both
  // are run to the end below.
  auto first = controller->logout();
  auto second = controller->logout();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(auth.resets, 1);
  EXPECT_EQ(realtime.disconnects, 1);
  EXPECT_FALSE(data().isLoggedIn);
}

TEST_F(SignOutTest, ThePinGuardSignsOutThroughTheController) {
  // build installs the sign-out hook that the PIN guard calls. The assertion stops the test before
  // an unset hook could be called.
  controller->build();
  ASSERT_TRUE(PinGuardHooks::signOut);
  runTask(PinGuardHooks::signOut());
  EXPECT_FALSE(data().isLoggedIn);
  // The hook is static and leads to this controller, so the controller has to clear it when it
  // goes. A hook left behind would call into a destroyed object.
  controller.reset();
  EXPECT_FALSE(PinGuardHooks::signOut);
}

TEST_F(SignOutTest, ALinkedCompanionLosesTheAccountsAddressBeforeItIsUnlinked) {
  // Sign-out first tells the server to clear the address, then clears it in the saved document,
  // then unlinks. Without a service, or with one that is not linked, both the update and the
  // unlink are skipped. A refusal, here result 5, does not stop the unlink, since the user is
  // signing out either way.
  struct Case {
    const char* name;
    bool registered;
    bool linked;
    int metaResult;
    size_t expectMetaCalls;
    int expectUnlinks;
  } cases[] = {
      {"no companion service: sign-out still completes", false, false, 0, 0, 0},
      {"not linked: no meta update and no unlink", true, false, 0, 0, 0},
      {"linked: the address is cleared, then the link", true, true, 0, 1, 1},
      {"linked, the server refuses the update: unlinked all the same", true, true, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHvLink hv;
    hv.isLinked = c.linked;
    // The fake API is shared by the cases, so calls recorded for an earlier one would spoil both
    // the count at the unlink and the total.
    api.SetAccountMeta.calls.clear();
    api.SetAccountMeta.answer = [&c](const QString&) {
      return vcapp::SetAccountMetaResponse{.result = c.metaResult, .info = vcapp::UserInfo{}};
    };
    // What the server had been told and what the saved document held when the unlink came.
    size_t metaCallsAtUnlink = 0;
    // The optional keeps two outcomes apart: no value means that no unlink came or no document was
    // stored, whereas an empty string means that the document was saved with its address cleared.
    std::optional<QString> savedAddressAtUnlink;
    // The order can be seen only at the moment of the unlink. By the end of logout the document
    // has been emptied anyway, so checking the address afterwards would not show whether it was
    // cleared in time.
    hv.onUnlink = [&] {
      metaCallsAtUnlink = api.SetAccountMeta.calls.size();
      if (const auto doc = prefs->getString(AppRepository::kDocumentKey))
        savedAddressAtUnlink = AppData::fromJson(Json::parse(doc->toStdString())).accountHvAddress;
    };
    deps.hv = c.registered ? &hv : nullptr;
    // The server reports the same address as the saved document, so a fetch of the account
    // information during start-up agrees with it. The assertion after start confirms that there is
    // an address to clear.
    api.GetAccountInfo.answer = [] {
      const vcapp::NameAndValue address{.name = QStringLiteral("hv.address"), .value = QStringLiteral("addr-me"), .tag = 0};
      return vcapp::GetAccountInfoResponse{.info = vcapp::UserInfo{.meta = vcapp::NameAndValueList{address}}};
    };
    AppData saved = signedIn();
    saved.accountHvAddress = QStringLiteral("addr-me");
    auth.answer = FakeAuth::Answer::present;  // the previous case's sign-out reset it
    start(saved);
    ASSERT_EQ(data().accountHvAddress, QStringLiteral("addr-me"));
    runTask(controller->logout());
    settle();
    EXPECT_FALSE(data().isLoggedIn);
    EXPECT_EQ(api.SetAccountMeta.calls.size(), c.expectMetaCalls);
    // The guard matters because front on an empty container is undefined. The address is cleared
    // by sending an empty value, not by leaving the call out.
    if (c.expectMetaCalls) {
      EXPECT_EQ(std::get<0>(api.SetAccountMeta.calls.front()), QString());
    }
    EXPECT_EQ(hv.unlinks, c.expectUnlinks);
    if (c.expectUnlinks) {
      EXPECT_EQ(metaCallsAtUnlink, 1u);
      // A refused update leaves the address as the server has it.
      EXPECT_EQ(savedAddressAtUnlink, c.metaResult == 0 ? QString() : QStringLiteral("addr-me"));
      EXPECT_FALSE(hv.linked());
    }
    controller.reset();  // before the link it points to goes
    deps.hv = nullptr;
  }
}

// ---- account ------------------------------------------------------------------------------

TEST_F(AppControllerTest, AccountNameAndPassword) {
  api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
  start(signedIn());
  api.SetAccountName.answer = [](const QString&) {
    return vcapp::SetAccountNameResponse{.info = vcapp::UserInfo{.id = QString("me"), .name = QString(" Server ")}};
  };
  // A name of blanks is dropped before any request is made, so the account keeps the name it has.
  runTask(controller->setAccountName(QStringLiteral("   ")));
  EXPECT_TRUE(api.SetAccountName.calls.empty());
  runTask(controller->setAccountName(QStringLiteral(" Typed ")));
  EXPECT_EQ(std::get<0>(api.SetAccountName.calls.at(0)), QStringLiteral("Typed"));
  // The name in the server's reply wins over the one typed. " Typed " is sent as "Typed", the
  // reply says " Server ", and "Server" is stored, trimmed once more.
  EXPECT_EQ(data().accountName, QStringLiteral("Server"));
  EXPECT_TRUE(data().accountNameAssigned);

  using Meta = std::optional<vcapp::NameAndValueList>;
  // A reply without meta means that the password just set is assigned. An explicit "false"
  // overrides that, and "TRUE" shows that capitals are accepted. The order helps: the last case
  // has to bring the state back from notSet.
  const std::pair<Meta, AccountPasswordState> cases[] = {
      {std::nullopt, AccountPasswordState::assigned},
      {vcapp::NameAndValueList{{.name = QString("pwd_assigned"), .value = QString("false")}}, AccountPasswordState::notSet},
      {vcapp::NameAndValueList{{.name = QString("pwd_assigned"), .value = QString("TRUE")}}, AccountPasswordState::assigned},
  };
  for (const auto& [meta, expected] : cases) {
    api.SetAccountPassword.answer = [meta](const std::optional<QString>&, const QString&) {
      vcapp::SetAccountPasswordResponse reply;
      reply.info = vcapp::UserInfo{.id = QString("me"), .meta = meta};
      return reply;
    };
    runTask(controller->setAccountPassword(QStringLiteral("pw")));
    EXPECT_EQ(data().accountPasswordState, expected);
  }
}

class AccountAvatarTest : public AppControllerTest {
 protected:
  void SetUp() override {
    // The uploader goes into the dependencies before start, so that the controller is built with
    // it in place.
    deps.uploader = &uploader;
    AppData saved = signedIn();
    // The blanks around the stored address serve two checks: eviction must use the trimmed
    // address, and an avatar that is left alone must keep them.
    saved.accountAvatarUrl = QStringLiteral(" https://a/old.png ");
    start(saved);
    uploader.answer = [](const QString&, const FileUploader::Progress&) { return UploadedFile{.uploadId = "17"}; };
  }
  void answerUrl(const QString& url) {
    api.SetAccountAvatar.answer = [url](qint64) { return vcapp::SetAccountAvatarResponse{.url = url}; };
  }
  FakeUploader uploader;
};

TEST_F(AccountAvatarTest, ANewPictureIsUploadedSetAndBothAddressesAreEvicted) {
  answerUrl(" https://a/new.png ");
  EXPECT_EQ(runTask(controller->setAccountAvatar("/tmp/me.png")), std::nullopt);
  EXPECT_EQ(uploader.paths, QStringList{"/tmp/me.png"});
  ASSERT_EQ(api.SetAccountAvatar.calls.size(), 1u);
  // The upload gives its id as the text "17", while the avatar request takes a number, so the id
  // is parsed in between.
  EXPECT_EQ(std::get<0>(api.SetAccountAvatar.calls.front()), 17);
  // The old address is evicted as well as the new one, both trimmed, so a cached copy of either
  // picture cannot be shown afterwards.
  EXPECT_EQ(evicted, (QStringList{"https://a/old.png", "https://a/new.png"}));
  EXPECT_EQ(data().accountAvatarUrl, "https://a/new.png");
  EXPECT_EQ(savedDocument().accountAvatarUrl, "https://a/new.png");
  // The server keeps the address: evicted once, as the new picture.
  evicted.clear();
  EXPECT_EQ(runTask(controller->setAccountAvatar("/tmp/me2.png")), std::nullopt);
  EXPECT_EQ(evicted, QStringList{"https://a/new.png"});
}

TEST_F(AccountAvatarTest, AFailedOrEmptyAnswerKeepsTheAvatar) {
  // The cases follow the order of the steps. A failure in the upload or in parsing its id ends
  // before the avatar request, hence 0 calls and no reply function; calling an empty std::function
  // would throw. A failure of the request itself counts 1 call. An empty address is the odd one:
  // it reports no error but still leaves the avatar as it was.
  struct Case {
    const char* name;
    std::function<UploadedFile()> upload;
    std::function<vcapp::SetAccountAvatarResponse()> reply;
    ErrorText expected;
    size_t setCalls;
  } cases[] = {
      {"non-numeric upload id", [] { return UploadedFile{.uploadId = "u-17"}; }, nullptr,
       QString("Upload returned non-numeric uploadId"), 0},
      {"failed upload", []() -> UploadedFile { throw FileTransferException(413, "Request Entity Too Large"); }, nullptr,
       QString("Request Entity Too Large"), 0},
      {"server code", [] { return UploadedFile{.uploadId = "17"}; },
       [] { return vcapp::SetAccountAvatarResponse{.result = 20}; }, QString("API error [code=20]"), 1},
      {"server failure", [] { return UploadedFile{.uploadId = "17"}; },
       []() -> vcapp::SetAccountAvatarResponse { throw BusinessApiError(20, QStringLiteral("Upload not found")); },
       QString("Upload not found"), 1},
      {"empty address", [] { return UploadedFile{.uploadId = "17"}; },
       [] { return vcapp::SetAccountAvatarResponse{.url = QString("  ")}; }, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    api.SetAccountAvatar.calls.clear();
    uploader.answer = [&c](const QString&, const FileUploader::Progress&) { return c.upload(); };
    api.SetAccountAvatar.answer = [&c](qint64) { return c.reply(); };
    EXPECT_EQ(runTask(controller->setAccountAvatar("/tmp/me.png")), c.expected) << c.name;
    EXPECT_EQ(api.SetAccountAvatar.calls.size(), c.setCalls) << c.name;
    EXPECT_TRUE(evicted.isEmpty()) << c.name;
    // The address is compared with its blanks, so even rewriting the same address in trimmed form
    // would be noticed.
    EXPECT_EQ(data().accountAvatarUrl, " https://a/old.png ") << c.name;
  }
  // Signed out: nothing is uploaded.
  runTask(controller->logout());
  // The cases above have recorded uploads in the fake, so the list is emptied before checking that
  // a signed-out call adds none.
  uploader.paths.clear();
  EXPECT_EQ(runTask(controller->setAccountAvatar("/tmp/me.png")), std::nullopt);
  EXPECT_TRUE(uploader.paths.isEmpty());
}

TEST_F(AppControllerTest, DeletingTheAvatarEvictsTheOldOneAndStoresNone) {
  AppData saved = signedIn();
  saved.accountAvatarUrl = QStringLiteral(" https://a/old.png ");
  api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
  start(saved);
  api.DeleteAccountAvatar.answer = [] { return vcapp::DeleteAccountAvatarResponse{}; };
  EXPECT_EQ(runTask(controller->deleteAccountAvatar()), std::nullopt);
  EXPECT_EQ(evicted, QStringList{"https://a/old.png"});
  EXPECT_TRUE(data().accountAvatarUrl.isEmpty());
}

TEST_F(AppControllerTest, RolesSwitchTheWalletTabAndTheTesterState) {
  start();
  runTask(controller->applyWalletRole({QStringLiteral("wallet")}));
  // The wallet tab is put in front of the others, but the active tab stays on chats, so gaining
  // the role does not move the user to another screen. Losing the role takes the tab out again.
  EXPECT_EQ(data().homeTabsOrder,
            (QList<HomeTabId>{HomeTabId::wallet, HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings}));
  EXPECT_EQ(data().homeActiveTab, HomeTabId::chats);
  runTask(controller->applyWalletRole({}));
  EXPECT_EQ(data().homeTabsOrder, (QList<HomeTabId>{HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings}));
  // Role names are matched with their letter case: "Tester" does not count, while "developer"
  // does.
  EXPECT_FALSE(AppController::isTesterFromRoles({QStringLiteral("Tester")}));
  EXPECT_TRUE(AppController::isTesterFromRoles({QStringLiteral("developer")}));
  DebugFlags::resetForTests();
}

TEST_F(AppControllerTest, OffersAreCountedAndThePasswordResetOfferIsTakenOnce) {
  start(signedIn());
  const DateTime at = DateTime::utc(kT0);
  runTask(controller->markAccountNameOffered(at));
  // The same time is passed twice and still counts twice, so the counter follows the calls and not
  // the distinct times.
  runTask(controller->markAccountNameOffered(at));
  EXPECT_EQ(data().accountNameOfferCount, 2);
  EXPECT_EQ(data().accountNameOfferAt, at);
  runTask(controller->markAccountPasswordOffered(at));
  EXPECT_EQ(data().accountPasswordOfferCount, 1);
  EXPECT_EQ(data().accountPasswordOfferAt, at);
  controller->setPasswordResetOffer(true);
  EXPECT_TRUE(controller->takePasswordResetOffer());
  // Taking the offer clears it, so asking a second time cannot show it again.
  EXPECT_FALSE(controller->takePasswordResetOffer());
}

TEST_F(AppControllerTest, PasswordResetChecksCarryTheTaskAndTheResetAssignsThePassword) {
  AppData saved = signedIn();
  saved.accountPasswordState = AccountPasswordState::notSet;
  start(saved);
  api.CheckAccountPasswordReset.answer = [](const std::optional<QString>& task) {
    // A call without a task carries nullopt, which never equals a string, so it falls through to
    // the normal reply.
    if (task == QStringLiteral("refused")) throw BusinessApiError(272, QStringLiteral("no attempts left"));
    return vcapp::CheckAccountPasswordResetResponse{};
  };
  runTask(controller->checkAccountPasswordReset());
  runTask(controller->checkAccountPasswordReset(QStringLiteral("task-9")));
  EXPECT_THROW(runTask(controller->checkAccountPasswordReset(QStringLiteral("refused"))), BusinessApiError);
  // The refused check is counted as well: the fake records a call even when its answer throws.
  ASSERT_EQ(api.CheckAccountPasswordReset.calls.size(), 3u);
  EXPECT_EQ(std::get<0>(api.CheckAccountPasswordReset.calls.at(0)), std::nullopt);
  EXPECT_EQ(std::get<0>(api.CheckAccountPasswordReset.calls.at(1)), QStringLiteral("task-9"));
  EXPECT_EQ(data().accountPasswordState, AccountPasswordState::notSet);  // a check changes nothing

  // A reply without info still shows the password as assigned.
  api.ResetAccountPassword.answer = [](const QString&, const QString&) { return vcapp::ResetAccountPasswordResponse{}; };
  runTask(controller->resetAccountPassword(QStringLiteral("tulip-7"), QStringLiteral("task-9")));
  ASSERT_EQ(api.ResetAccountPassword.calls.size(), 1u);
  // The two layers take their arguments in opposite order: the controller gets the password first
  // and the task second, while the request gets the task first. Both are strings, so the compiler
  // would accept a swap, and this check is what catches it.
  EXPECT_EQ(api.ResetAccountPassword.calls.at(0), std::make_tuple(QStringLiteral("task-9"), QStringLiteral("tulip-7")));
  EXPECT_EQ(data().accountPasswordState, AccountPasswordState::assigned);
}

// ---- contacts -------------------------------------------------------------------------------

class ContactsTest : public AppControllerTest {
 protected:
  void SetUp() override {
    api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    start(signedIn());
    // The lambda reads `server` at the time of the call, so a test can change the list later and
    // the next load sees it without a new answer being installed.
    api.getContactListOp.answer = [this] { return vcapp::GetContactListResponse{.list = server}; };
  }
  QStringList panelNames() const {
    QStringList names;
    for (const PelorinContact& c : controller->contactsForPanel()) names << c.name;
    return names;
  }
  QList<vcapp::ContactInfo> server;
};

TEST_F(ContactsTest, TheServerListGivesContactsAndTheFavouriteOrder) {
  // Zed has position 0 and comes first. Alice and bob share position 1, so the name decides, and
  // ignoring case puts Alice before bob. A comparison by case would give the same result here only
  // because the capital sorts first.
  server = {contactInfo("u1", "bob", true, 1), contactInfo("u2", "Alice", true, 1), contactInfo("u3", "  ", false),
            contactInfo("u4", "Zed", true, 0), contactInfo("u5", "carl", false)};
  EXPECT_EQ(runTask(controller->loadPelorinContacts()), std::nullopt);
  // Equal positions are ordered by name, any letter case.
  EXPECT_EQ(data().favoriteContactOrder, (QList<QString>{"u4", "u2", "u1"}));
  // A blank name shows the id; favourites first, then the rest by name.
  EXPECT_EQ(panelNames(), (QStringList{"Zed", "Alice", "bob", "carl", "u3"}));
  EXPECT_EQ(savedDocument().pelorinContacts.size(), 5);
}

TEST_F(ContactsTest, DraggingFavourites) {
  // The target is a gap in the list as it was before the drag. Moving 0 to 3 takes out "a", the
  // gap shifts to 2, and the result is b, c, a. Moving 2 to 0 needs no shift. Target 4 lies beyond
  // the last gap of three items, so nothing moves and no request is sent, which leaves 2 calls in
  // total.
  server = {contactInfo("a", "A", true, 0), contactInfo("b", "B", true, 1), contactInfo("c", "C", true, 2)};
  api.ReorderStarredContacts.answer = [](const QList<vcapp::ContactPosition>&) {
    return vcapp::ReorderStarredContactsResponse{};
  };
  struct Case {
    int from, to;
    QList<QString> expect;
  } cases[] = {{0, 3, {"b", "c", "a"}}, {2, 0, {"c", "a", "b"}}, {0, 4, {"a", "b", "c"}}};
  for (const Case& c : cases) {
    // Loading again restores the order a, b, c from the server, so every drag starts from the same
    // list.
    runTask(controller->loadPelorinContacts());
    runTask(controller->reorderFavoriteContacts(c.from, c.to));
    EXPECT_EQ(data().favoriteContactOrder, c.expect) << c.from << "->" << c.to;
  }
  EXPECT_EQ(api.ReorderStarredContacts.calls.size(), 2u);
}

TEST_F(AppControllerTest, AFavouriteMissingFromTheOrderComesAfterTheOrderedOnesByName) {
  AppData saved = signedIn();
  for (const auto& info : {contactInfo("z", "zoe", true), contactInfo("a", "A", true), contactInfo("m", "Max", true),
                           contactInfo("o", "bo", false)}) {
    saved.pelorinContacts.append(AppController::pelorinFromContactInfo(info));
  }
  // "gone" has no matching contact and is passed over. Of the favourites, "a" is the one with a
  // place in the order; Max and zoe follow by name, and "bo" comes last because it is not a
  // favourite, though its name would sort before theirs.
  saved.favoriteContactOrder = {"a", "gone"};
  start(saved);
  QStringList names;
  for (const PelorinContact& c : controller->contactsForPanel()) names << c.name;
  EXPECT_EQ(names, (QStringList{"A", "Max", "zoe", "bo"}));
}

TEST_F(ContactsTest, StarringAnOrderedContactKeepsOneOccurrence) {
  // The server's list already has the contact starred, so its id can reach the order both from the
  // list and from the starring itself. It must end up there once.
  server = {contactInfo("a", "A", true, 0)};
  api.StarContact.answer = [](const QString&) { return vcapp::StarContactResponse{}; };
  api.UnstarContact.answer = [](const QString&) { return vcapp::UnstarContactResponse{}; };
  EXPECT_EQ(runTask(controller->starPelorinContact(QStringLiteral("a"))), std::nullopt);
  EXPECT_EQ(data().favoriteContactOrder, QList<QString>{"a"});
  // The list is changed before the unstar so that it agrees with it if it is fetched again; a list
  // that still had the star could put the contact back.
  server = {contactInfo("a", "A", false)};
  EXPECT_EQ(runTask(controller->unstarPelorinContact(QStringLiteral("a"))), std::nullopt);
  EXPECT_TRUE(data().favoriteContactOrder.isEmpty());
}

TEST_F(ContactsTest, RemovingAContactRemovesItsOneToOneChatButNoGroupOfTheSameName) {
  server = {contactInfo("u1", "Team", false)};
  runTask(controller->loadPelorinContacts());
  // All three chats share the contact's name, and the first group even has u1 as a member. Only
  // the chat's type together with its member singles out the one to remove; matching by name would
  // delete the groups too.
  loadChats({chatInfo("p2p", ChatType::p2P, {"me", "u1"}, 0, std::nullopt, "Team"),
             chatInfo("group", ChatType::privateGroup, {"me", "u1", "u2"}, 0, std::nullopt, "Team"),
             chatInfo("other", ChatType::privateGroup, {"me", "u2"}, 0, std::nullopt, "Team")});
  runTask(controller->removeContactsByIds({QStringLiteral("u1")}));
  settle();
  EXPECT_TRUE(data().pelorinContacts.isEmpty());
  EXPECT_EQ(chatIds(), (QStringList{"group", "other"}));
  // The removed chat is also left on the realtime connection, and no other chat is.
  EXPECT_EQ(realtime.left, QStringList{"p2p"});
}

TEST_F(ContactsTest, GroupCallExclusions) {
  const int writes = prefs->writes;
  // Empty ids are filtered out before the set is stored, so the set saved here is just "a". That
  // is why the next call, without the empty id, counts as the same set.
  runTask(controller->setGroupCallExcluded(QStringLiteral("c"), {QStringLiteral("a"), QString()}));
  EXPECT_EQ(controller->groupCallExcludedFor(QStringLiteral("c")), QSet<QString>{"a"});
  const int afterFirst = prefs->writes;
  EXPECT_GT(afterFirst, writes);
  runTask(controller->setGroupCallExcluded(QStringLiteral("c"), {QStringLiteral("a")}));
  EXPECT_EQ(prefs->writes, afterFirst);  // the same set saves nothing
  runTask(controller->setGroupCallExcluded(QStringLiteral("c"), {QString()}));
  EXPECT_TRUE(controller->groupCallExcludedFor(QStringLiteral("c")).isEmpty());
  // When nothing is left after filtering, the chat's entry is taken out of the map altogether
  // instead of being kept as an empty set.
  EXPECT_FALSE(data().groupCallExcludedMembers.contains(QStringLiteral("c")));
}

TEST_F(ContactsTest, RefreshingAContactWhoseAvatarDidNotChangeEvictsItOnce) {
  server = {contactInfo("u1", "Ann", false, 0, "https://a/ann.png")};
  runTask(controller->loadPelorinContacts());
  api.GetContact.answer = [](const QString&) {
    return vcapp::GetContactResponse{.info = contactInfo("u1", "Ann B", false, 0, "https://a/ann.png")};
  };
  EXPECT_EQ(runTask(controller->refreshPelorinContact(QStringLiteral("u1"))), std::nullopt);
  // The old and the new address are the same, so evicting both would list it twice. The earlier
  // load of the whole list evicted nothing, as this exact comparison also shows.
  EXPECT_EQ(evicted, QStringList{"https://a/ann.png"});
  EXPECT_EQ(data().pelorinContacts.first().name, QStringLiteral("Ann B"));
}

TEST_F(ContactsTest, AOneToOneChatShowsItsContactsAvatar) {
  // The chats are loaded before the contacts, so the avatar has to be put into chats that already
  // exist. The group has the same two members and must stay without one.
  loadChats({chatInfo("p2p", ChatType::p2P, {"me", "u1"}), chatInfo("g", ChatType::privateGroup, {"me", "u1"})});
  server = {contactInfo("u1", "Ann", false, 0, " https://a/ann.png ")};
  runTask(controller->loadPelorinContacts());
  EXPECT_EQ(controller->findChatByIdLocal("p2p").value()->iconUrl, QStringLiteral("https://a/ann.png"));
  EXPECT_TRUE(controller->findChatByIdLocal("g").value()->iconUrl.isEmpty());
}

TEST_F(ContactsTest, TheHistoryTabStoresItsContactsThroughTheController) {
  server = {contactInfo("u9", "Nine", false)};
  api.getHistoryFirstPageOp.answer = [] { return vcapp::GetHistoryFirstPageResponse{}; };
  // Nothing in this test loads the contacts directly: watching the history is what fetches them,
  // and the controller's own document is where they must arrive.
  auto watch = controller->history().watch();
  settle();
  ASSERT_EQ(data().pelorinContacts.size(), 1);
  EXPECT_EQ(data().pelorinContacts.first().id, QStringLiteral("u9"));
}

// ---- preferences ------------------------------------------------------------------------------

TEST_F(AppControllerTest, PreferenceSettersNormaliseAndWriteOnlyChanges) {
  start();
  using Tabs = QList<HomeTabId>;
  // A repeated tab is dropped and its first place kept, so chats stays in front.
  runTask(controller->setHomeTabsOrder({HomeTabId::chats, HomeTabId::contacts, HomeTabId::chats, HomeTabId::settings}));
  EXPECT_EQ(data().homeTabsOrder, (Tabs{HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings}));
  runTask(controller->setHomeTabsOrder({HomeTabId::contacts, HomeTabId::settings}));
  EXPECT_EQ(data().homeActiveTab, HomeTabId::contacts);  // the removed active tab gives way to the first
  // The two calls that follow must not write: one repeats the stored order, the other picks a tab
  // that the order does not contain.
  int writes = prefs->writes;
  runTask(controller->setHomeTabsOrder({HomeTabId::contacts, HomeTabId::settings}));
  runTask(controller->setHomeActiveTab(HomeTabId::wallet));  // not in the order
  EXPECT_EQ(prefs->writes, writes);
  EXPECT_EQ(data().homeActiveTab, HomeTabId::contacts);

  // An unknown filter falls back to "all", and letter case counts, so "Unread" is unknown while
  // "unread" is accepted.
  const std::pair<const char*, const char*> filters[] = {
      {"Unread", "all"}, {"whatever", "all"}, {"ai_bot", "ai_bot"}, {"unread", "unread"}};
  for (const auto& [given, stored] : filters) {
    runTask(controller->setChatsListFilter(given));
    EXPECT_EQ(data().chatsListFilter, QString(stored)) << given;
  }

  // Each of the three settings gets an accepted value and then one it does not know. Unlike the
  // list filter, these ignore the unknown value and keep the earlier one. The accepted values
  // differ between settings: "never" is valid for the emoji suggestions but not for the unread
  // filter.
  runTask(controller->setEmojiSuggestMode(QStringLiteral("never")));
  runTask(controller->setEmojiSuggestMode(QStringLiteral("sometimes")));
  runTask(controller->setChatListItemMode(QStringLiteral("twoLine")));
  runTask(controller->setChatListItemMode(QStringLiteral("oneLine")));
  runTask(controller->setUnreadFilterMode(QStringLiteral("auto")));
  runTask(controller->setUnreadFilterMode(QStringLiteral("never")));
  EXPECT_EQ(data().emojiSuggestMode, QStringLiteral("never"));
  EXPECT_EQ(data().chatListItemMode, QStringLiteral("twoLine"));
  EXPECT_EQ(data().unreadFilterMode, QStringLiteral("auto"));

  writes = prefs->writes;
  runTask(controller->setThemeMode(data().themeMode));  // the same mode still saves
  EXPECT_GT(prefs->writes, writes);
  EXPECT_EQ(savedDocument().unreadFilterMode, QStringLiteral("auto"));
}

TEST_F(AppControllerTest, TheCustomChatTextScaleStartsFromTheApplicationScale) {
  start();
  // A chat scale of 1.0 counts as not chosen yet, so switching on copies the application's 1.3. A
  // chat scale of 1.1 was chosen by the user and is kept.
  const std::tuple<double, double, double> cases[] = {{1.3, 1.0, 1.3}, {1.3, 1.1, 1.1}};
  for (const auto& [app, chat, expected] : cases) {
    // The switch is turned off first so that turning it on below is a real change in the second
    // round too.
    runTask(controller->setUseCustomChatTextScale(false));
    runTask(controller->setTextScale(app));
    runTask(controller->setChatTextScale(chat));
    runTask(controller->setUseCustomChatTextScale(true));
    EXPECT_EQ(data().chatTextScale, expected);
  }
}

TEST_F(AppControllerTest, SpellCustomWordsIgnoreLetterCase) {
  start();
  runTask(controller->addSpellCustomWord(QStringLiteral(" Pelorin ")));
  // The word is already there in another letter case, so the first spelling stays and no second
  // entry is made. Blanks alone are ignored on the next line.
  runTask(controller->addSpellCustomWord(QStringLiteral("pelorin")));
  runTask(controller->addSpellCustomWord(QStringLiteral("   ")));
  EXPECT_EQ(data().spellCustomWords, QList<QString>{"Pelorin"});
  AppData d = data();
  runTask(controller->addSpellCustomWord(QStringLiteral("Other")));
  // Removal trims and ignores case as adding does, so a word can be removed however it is typed.
  runTask(controller->removeSpellCustomWord(QStringLiteral("  PELORIN ")));
  EXPECT_EQ(data().spellCustomWords, QList<QString>{"Other"});
}

}  // namespace

namespace app::test {

// loginWithAuth: the signed-in document (fallback name, tester role, trimmed
// public id, offers afresh) and the password-reset offer taken once.
TEST_F(AppControllerTest, LoginWithAuthCommitsTheSignedInDocument) {
  // This document is signed out but still carries the account's id, which is what lets the sign-in
  // recognise the same account and keep its QR id.
  AppData old = AppData::empty();
  old.accountNameOfferCount = 4;
  old.accountId = QStringLiteral("acc-1");  // the same account signs in again
  old.accountQrId = QStringLiteral("kept");
  start(old);
  api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };

  LoginFacts facts;
  facts.authId = QStringLiteral("acc-1");
  facts.roles = {QStringLiteral("tester")};
  facts.passwordResetOffer = true;
  runTask(controller->loginWithAuth(facts));
  settle();
  EXPECT_TRUE(data().isLoggedIn);
  EXPECT_EQ(data().accountId, QStringLiteral("acc-1"));
  EXPECT_EQ(data().accountName, QStringLiteral("User"));
  EXPECT_EQ(data().accountQrId, QStringLiteral("kept"));  // no public id, same account: not overwritten
  EXPECT_TRUE(data().accountIsTester);
  // The count of 4 belonged to the earlier session; signing in starts it again at zero, even for
  // the same account.
  EXPECT_EQ(data().accountNameOfferCount, 0);
  EXPECT_TRUE(controller->takePasswordResetOffer());
  EXPECT_FALSE(controller->takePasswordResetOffer());

  // A public id that is given replaces the kept one. It is trimmed first, as the name is.
  facts.publicUserId = QStringLiteral(" 555 ");
  facts.name = QStringLiteral(" Alice ");
  runTask(controller->loginWithAuth(facts));
  settle();
  EXPECT_EQ(data().accountQrId, QStringLiteral("555"));
  EXPECT_EQ(data().accountName, QStringLiteral("Alice"));
}

// A lost activation leaves the document signed out with the account's ids; another account's sign-in
// without a public id does not take the earlier account's as its own.
TEST_F(AppControllerTest, ASignInOfAnotherAccountWithoutAPublicIdDropsTheEarlierQrId) {
  AppData alice = signedIn();
  alice.accountQrId = QStringLiteral("alice");
  start(alice);
  auth.answer = FakeAuth::Answer::absent;
  // Loading the chats is where the controller finds that the activation has gone. It signs the
  // document out but keeps the QR id, which sets up the state that the next sign-in has to deal
  // with.
  runTask(controller->loadChatList());
  ASSERT_FALSE(data().isLoggedIn);
  ASSERT_EQ(data().accountQrId, QStringLiteral("alice"));
  // Bob's account information has no id yet: the fetch writes none.
  api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
  auth.answer = FakeAuth::Answer::present;
  runTask(controller->loginWithAuth({.authId = "acc-bob", .name = "Bob"}));
  settle();
  EXPECT_TRUE(data().isLoggedIn);
  EXPECT_EQ(data().accountId, QStringLiteral("acc-bob"));
  EXPECT_TRUE(data().accountQrId.isEmpty()) << data().accountQrId.toStdString();
  // The saved document is checked too, since an id left there would come back at the next start.
  EXPECT_TRUE(savedDocument().accountQrId.isEmpty());
}

}  // namespace app::test

namespace {

// ---- the push subscription ---------------------------------------------------------------

// Resubscribing drops the subscription, marks the state unsubscribed and
// reports what the renewed subscription gave.
TEST_F(AppControllerTest, ResubscribeReportsTheOutcomeOfTheRenewal) {
  start(signedIn());
  // Success has to come last: once its endpoints are written the host stays "io.renewed", and a
  // failure or skip after it would find that host and break the comparison below.
  for (const PushEnsureResult outcome : {PushEnsureResult::failure, PushEnsureResult::skipped, PushEnsureResult::success}) {
    push.feedback = outcome;
    const int calls = push.feedbackCalls;
    EXPECT_EQ(runTask(controller->resubscribeToPush()), outcome);
    EXPECT_EQ(push.feedbackCalls, calls + 1);
    // This holds for success too, so the outcome must be taken from the returned value and not
    // from this flag.
    EXPECT_FALSE(data().pushSubscribed);
    // Only the renewal that succeeded wrote its endpoints.
    EXPECT_EQ(data().socketIoHost == QStringLiteral("io.renewed"), outcome == PushEnsureResult::success);
    settle();
  }
}

// ---- the write protocol ---------------------------------------------------------------

QCoro::Task<> commitThreeAtOnce(AppController& c, bool* published) {
  // Each setter publishes at once and waits for the save of its turn.
  QCoro::Task<> a = c.setTextScale(1.1);
  // Nothing is awaited before the values are read back on the next line, so `published` is true
  // only if both setters changed the document during the call itself.
  QCoro::Task<> b = c.setChatTextScale(1.2);
  *published = c.data().textScale == 1.1 && c.data().chatTextScale == 1.2;
  // The third setter also starts before the first await. Awaiting the first one earlier would let
  // its save go ahead, and the later changes would need a save of their own.
  QCoro::Task<> third = c.setLocalAuthEnabled(true);
  co_await std::move(a);
  co_await std::move(b);
  co_await std::move(third);
}

TEST_F(AppControllerTest, CommitsOfOneTurnShareOneSaveOfTheNewestState) {
  start(signedIn());
  // Start-up may have written as well, so the test compares the count before and after instead of
  // using the total.
  const int before = prefs->writes;
  bool published = false;
  runTask(commitThreeAtOnce(*controller, &published));
  EXPECT_TRUE(published);
  EXPECT_EQ(prefs->writes - before, 1);
  const AppData saved = savedDocument();
  EXPECT_EQ(saved.textScale, 1.1);
  EXPECT_EQ(saved.chatTextScale, 1.2);
  EXPECT_TRUE(saved.localAuthEnabled);

  // A failing save fails every commit that waited for it.
  prefs->failAll = true;
  // Awaiting the first commit throws inside the helper and ends it, and runTask passes the error
  // on to this check.
  EXPECT_ANY_THROW(runTask(commitThreeAtOnce(*controller, &published)));
  prefs->failAll = false;
}

}  // namespace
