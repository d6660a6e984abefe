#pragma once
// Alice on the devserver as the end-to-end tests start her: her stores (an
// in-memory preference and secret store in the registry, the message cache
// in a temporary folder), subscribed (the socket endpoint of
// SubscribeWithMeta in her saved document), her controller over the real
// SOAP client with the realtime intake attached, started, and her socket
// connected and authenticated. The controller's start loads her chat list in
// the background, which joins her chats' rooms.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>

#include "app_controller_fixture.h"
#include "registry_access.h"
#include "test/devserver_test_support.h"
#include "devserver_realtime.h"
#include "domain/realtime/push_subscription_service.h"
#include "legacy/registry/vc_app_user_id_lookup.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {

struct DevserverAlice {
  QTemporaryDir dir;
  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs =
      std::make_shared<testing_support::InMemoryPreferenceStore>();
  std::shared_ptr<SecureStorage> secure;
  std::unique_ptr<AppRepository> repository;
  FakeAuth auth;
  std::unique_ptr<SocketIoService> socket;
  std::unique_ptr<UserIdResolver> resolver;
  std::unique_ptr<RealtimeChatHandlers> handlers;
  std::unique_ptr<AppController> controller;
  // The reconnection delay of her socket (its least and its most), when set.
  int reconnectDelayMs = 0;

  // In the test's SetUp, after the registry is filled.
  void prepare() {
    registry::put<PreferenceStore>(prefs);
    // The socket.io token is kept in secure storage, not in the document.
    secure = std::make_shared<SecureStorageImpl>(std::make_shared<InMemorySecretBackend>());
    registry::put<SecureStorage>(secure);
    repository = std::make_unique<AppRepository>(*prefs, secure.get(), dir.path(), AtomicFileWriter::shared());
  }

  // In the test's TearDown: the saves still running finish before their
  // repository goes.
  void finish() {
    if (auto* soap = registry::find<SoapClient>()) devtest::settleRequests(*soap);
    devrt::spinFor(300);
    AtomicFileWriter::shared().flushAll();
    devrt::spinFor(200);
    handlers.reset();
    controller.reset();
    socket.reset();
    resolver.reset();
    // A save whose encode is still running finds its document stored and
    // leaves the store alone when it resumes.
    if (repository) repository->flushPendingNow();
    // What the last commits left (an encode on the thread pool, then its
    // write) ends here too, not in the next test over a freed store.
    for (int round = 0; round < 3; ++round) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      AtomicFileWriter::shared().flushAll();
    }
  }

  // Fails the test on the way (call it through ASSERT_NO_FATAL_FAILURE).
  // With an uploader her file sends go through the devserver's tickets.
  void start(vcapp::VcAppApi& api, Clock& clock, const devrt::Server& server, FileUploader* uploader = nullptr) {
    AppData doc;
    doc.isLoggedIn = true;
    doc.accountId = "alice";
    doc.accountQrId = "alice";
    doc.accountInternalId = 1001;
    PushSubscriptionService push({&api, [] { return info(); }, [] { return qint64(1033); }, [] { return true; }, {}});
    auto result = devtest::await(
        push.ensureSubscribedWithFeedback([&doc] { return doc; }, [&doc](AppData next) { return keep(&doc, std::move(next)); }));
    ASSERT_EQ(result, PushEnsureResult::success);
    ASSERT_EQ(doc.socketIoHost, "localhost");
    devtest::await(repository->saveCache(doc));

    SocketIoService::Deps sd;
    sd.clock = &clock;
    sd.ssl = server.ssl;
    if (reconnectDelayMs > 0) sd.reconnectionDelayMs = sd.reconnectionDelayMaxMs = reconnectDelayMs;
    socket = std::make_unique<SocketIoService>(sd);
    RealtimeChatHandlers::Deps hd;
    hd.socket = socket.get();
    hd.clock = &clock;
    // Internal ids to public ones through the devserver, as in the program.
    resolver = std::make_unique<UserIdResolver>(
        *prefs, std::make_shared<VcAppUserIdLookup>([&api]() -> vcapp::VcAppApi& { return api; }));
    hd.cachedPublicId = [r = resolver.get()](qint64 id) { return r->cachedSync(id); };
    hd.resolvePublicId = [r = resolver.get()](qint64 id) { return r->resolve(id); };
    handlers = std::make_unique<RealtimeChatHandlers>(hd);
    AppControllerDeps deps;
    deps.api = &api;
    deps.repository = repository.get();
    deps.auth = &auth;
    deps.clock = &clock;
    deps.preferences = prefs.get();
    deps.realtime = handlers.get();
    deps.errorTextForCode = codeText;
    deps.uploader = uploader;
    controller = std::make_unique<AppController>(deps);
    handlers->attach(controller.get());
    devtest::await(controller->init());
    devtest::await(handlers->connectSocketIo());
    ASSERT_TRUE(devrt::spinUntil([&] { return socket->isConnected() && server.stats()["authenticates"].get<int>() >= 1; }));
  }

  static QCoro::Task<InstallationInfoModel> info() {
    co_return InstallationInfoModel{"e2e-device", "Microsoft", "Windows", "10.0.1", "1.0", "1", "RELEASE", "pelorin", "+00:00"};
  }
  static QCoro::Task<> keep(AppData* doc, AppData next) {
    *doc = std::move(next);
    co_return;
  }
};

// A test on a freshly seeded devserver scope with alice prepared (each test
// starts her with alice.start) and finished at its end.
class AliceDevserverTest : public vcapp::test::DevserverTest {
 protected:
  void SetUp() override {
    DevserverTest::SetUp();
    if (HasFatalFailure()) return;
    server = devrt::Server::fromEnvironment();
    // The scope of the SOAP host ("localhost:PORT/__scope/NAME").
    server.scope = LegacyServiceLocator::getShared<ServerSettings>()->apiHost.section(QStringLiteral("/__scope/"), 1);
    alice.prepare();
  }
  void TearDown() override {
    finishAlice();
    DevserverTest::TearDown();
  }
  // What the test started over alice goes first.
  virtual void finishAlice() { alice.finish(); }

  devrt::Server server;
  DevserverAlice alice;
};

}  // namespace app::test
