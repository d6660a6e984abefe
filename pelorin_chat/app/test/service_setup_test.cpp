// The configure steps over in-memory platform pieces: what they register
// resolves to one shared instance per type, the sign-in services reach the
// server through the one transport and session, and the saved account is
// copied into the account provider.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "app/service_platform.h"
#include "app_core_kit/atomic_file_writer.h"
#include "auth/auth_repository.h"
#include "auth/passkey_api.h"
#include "auth/sign_in_api.h"
#include "data/app_repository/app_repository.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "fixed_platform.h"
#include "legacy/registry/user_id_resolver.h"
#include "localization/localization_provider.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "registry_access.h"
#include "server_call_fixture.h"
#include "services/unauthorized_handler.h"
#include "testing/in_memory_preference_store.h"
#include "utils/links/pelorin_links.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/secure_storage.h"
#include "utils/storage/test/foundation_fixture.h"
#include "vc_app_api/soap_vc_app_api.h"
#include <QCoreApplication>
#include <QThreadPool>

#include "domain/eventing/event_bus.h"
#include "domain/push/signalr_service.h"
#include "domain/realtime/realtime_contracts.h"
#include "state/message_push/message_push_registration.h"

namespace app {
namespace {

// The members dir, prefs and backend stand in for what outlasts a program run. saved() writes to
// them as an earlier run would, and the factories from platform() hand the same objects to the
// configure step, so a test can prepare state before configuring and inspect the raw stores
// afterwards.
class ServiceLocatorTest : public test::ServerCallTest {
 protected:
  void SetUp() override {
    // The clock, log and transport are present before configure, so its
    // register-if-absent steps keep them.
    ServerCallTest::SetUp();
    // QTemporaryDir reports a failed creation only through isValid(), and the repository, the
    // media cache and the message file all build their paths on dir.path().
    ASSERT_TRUE(dir.isValid());
  }
  // A test's configure can leave the saved state's read running on the thread
  // pool; its result is delivered before the registry (and the repository the
  // read resumes into) goes, not into the next test.
  void TearDown() override {
    // The wait comes first because a worker may post its result as its last act. Draining the
    // queue before the pool is idle could miss that event and leave it for the next test.
    // processEvents then handles whatever the delivered events queued in their turn.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ServerCallTest::TearDown();
  }

  // The factories capture copies of the shared pointers, so they keep the stores that were current
  // when platform() was called. A test that replaces prefs must do it before this call, otherwise
  // configure would work on the old store.
  ServicePlatform platform() {
    auto prefsHeld = prefs;
    auto backendHeld = backend;
    const QString folder = dir.path();
    // The values are positional: preferences, secure storage, device platform, support folder.
    // makePasskeyClient is not among them, so a test that wants a passkey client assigns it on the
    // returned struct.
    return {[prefsHeld] { return prefsHeld; },
            [backendHeld] { return std::make_shared<SecureStorageImpl>(backendHeld); },
            [] { return std::make_shared<test::FixedPlatform>(); }, [folder] { return folder; }};
  }
  // The saved state of an earlier run.
  void saved(bool loggedIn, const QString& accountId, const QString& accountQrId) {
    // A second AppRepository over the same preferences and folder does the saving and is gone when
    // this returns. The configured repository therefore has to find the state in storage and
    // cannot share it in memory. run() finishes the save before configure starts.
    AppData data;
    data.isLoggedIn = loggedIn;
    data.accountId = accountId;
    data.accountQrId = accountQrId;
    AppRepository earlier(*prefs, nullptr, dir.path(), AtomicFileWriter::shared());
    run(earlier.saveCache(data));
  }

  QTemporaryDir dir;
  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs =
      std::make_shared<testing_support::InMemoryPreferenceStore>();
  std::shared_ptr<test::InMemorySecretBackend> backend = std::make_shared<test::InMemorySecretBackend>();
};

// Tells whether Contract is registered and whether the object behind it really is an Impl. The
// isRegistered test comes first so that get is not reached for a missing type. When Impl and
// Contract are the same class the cast cannot fail, and the check comes down to the registration
// alone.
template <class Impl, class Contract>
bool registeredAs() {
  return LegacyServiceLocator::isRegistered<Contract>() &&
         dynamic_cast<Impl*>(&LegacyServiceLocator::get<Contract>()) != nullptr;
}

TEST_F(ServiceLocatorTest, configureRegistersTheSessionAndSignInServices) {
  ServicePlatform pieces = platform();
  // The passkey client is supplied by the test here, so the registration checked below has a
  // SystemPasskeyClient to find.
  pieces.makePasskeyClient = [] { return std::make_shared<SystemPasskeyClient>(QStringLiteral("id.example"), nullptr); };
  run(configureServices(pieces));
  // The doubled parentheses are needed: without them the preprocessor would split the macro
  // argument at the comma between the template arguments.
  EXPECT_TRUE((registeredAs<SimpleStorageImpl, SimpleStorage>()));
  EXPECT_TRUE((registeredAs<SecureStorageImpl, SecureStorage>()));
  EXPECT_TRUE((registeredAs<CurrentAccountProvider, CurrentAccountProvider>()));
  EXPECT_TRUE((registeredAs<FxQrLoginApi, QrLoginApi>()));
  EXPECT_TRUE((registeredAs<FxHvLoginApi, HvLoginApi>()));
  EXPECT_TRUE((registeredAs<FxPasskeyApi, PasskeyApi>()));
  EXPECT_TRUE((registeredAs<FxFacePasswordApi, FacePasswordApi>()));
  EXPECT_TRUE((registeredAs<SystemPasskeyClient, PasskeyClient>()));
  // The address is compared, not the type, since a second transport of the same class would pass a
  // type check. Equality shows that configure kept the one registered in SetUp.
  EXPECT_EQ(&LegacyServiceLocator::get<SoapClient>(), transport.get());
  EXPECT_TRUE((registeredAs<LocalizationProviderStub, LocalizationProvider>()));
  EXPECT_TRUE((registeredAs<UnauthorizedHandlerImpl, UnauthorizedHandler>()));
  EXPECT_TRUE((registeredAs<SessionProviderImpl, SessionProvider>()));
  EXPECT_TRUE((registeredAs<vcapp::SoapVcAppApi, vcapp::VcAppApi>()));
  EXPECT_TRUE((registeredAs<AppActivationApi, AppActivationApi>()));
  EXPECT_TRUE((registeredAs<GlobalApi, GlobalApi>()));
  EXPECT_TRUE((registeredAs<InstallationInfoProvider, InstallationInfoProvider>()));
  EXPECT_TRUE((registeredAs<AuthRepositoryImpl, AuthRepository>()));
  EXPECT_TRUE((registeredAs<UserIdResolver, UserIdResolver>()));
  EXPECT_TRUE((registeredAs<AppRepository, AppRepository>()));

  // The background entry finds everything in place.
  std::map<const char*, void*> before = {
      {"session", &LegacyServiceLocator::get<SessionProvider>()},
      {"auth", &LegacyServiceLocator::get<AuthRepository>()},
      {"secure", &LegacyServiceLocator::get<SecureStorage>()},
      {"transport", &LegacyServiceLocator::get<SoapClient>()},
      {"installation", &LegacyServiceLocator::get<InstallationInfoProvider>()},
  };
  // The addresses were noted before this call and are compared after it. A service that was built
  // anew would have the same type but another address, and whoever holds the first one would then
  // work with a different session or store.
  EXPECT_TRUE(run(LegacyServiceLocator::ensureBackgroundApiAccess()));
  EXPECT_EQ(before["session"], &LegacyServiceLocator::get<SessionProvider>());
  EXPECT_EQ(before["auth"], &LegacyServiceLocator::get<AuthRepository>());
  EXPECT_EQ(before["secure"], &LegacyServiceLocator::get<SecureStorage>());
  EXPECT_EQ(before["transport"], &LegacyServiceLocator::get<SoapClient>());
  EXPECT_EQ(before["installation"], &LegacyServiceLocator::get<InstallationInfoProvider>());
}

// The registered repository authenticates with the registered stores, and the
// QR client signs with the session the registered provider holds.
TEST(DesktopPlatform, passkeyClientIsTheSystemOneForTheProductWebHost) {
  // The factory is called directly, without the registry, so this test needs no fixture and no
  // configure step.
  const std::shared_ptr<PasskeyClient> client = ServicePlatform::desktop().makePasskeyClient();
  auto* system = dynamic_cast<SystemPasskeyClient*>(client.get());
  // An assertion that ends the test, because the next line dereferences the cast's result.
  ASSERT_TRUE(system);
  EXPECT_EQ(system->relyingPartyId(), LinkHosts::current().productWebHost);
}

TEST_F(ServiceLocatorTest, registeredServicesShareTheirCollaborators) {
  run(configureServices(platform()));
  // The id goes into the simple store and the secret into the secure one, both through the
  // registry. The repository was built earlier by configure, so its answer shows that it reads
  // these same two stores and not copies of its own.
  run(LegacyServiceLocator::get<SimpleStorage>().write(AuthRepositoryImpl::kAuthIdKey, "fx-alice"));
  run(LegacyServiceLocator::get<SecureStorage>().write(AuthRepositoryImpl::kSharedSecretKey, "alice-shared-secret"));
  EXPECT_TRUE(run(LegacyServiceLocator::get<AuthRepository>().hasActivation()));

  // Nothing has authenticated up to here. Asking for the session is what sends the one request
  // counted below, and its body carries the login written above.
  const QString session = run(LegacyServiceLocator::get<SessionProvider>().retrieveSession());
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 1);
  EXPECT_TRUE(transport->last("AuthenticateAppWithOptions").request.body.contains("<login>fx-alice</login>"));
  EXPECT_TRUE(transport->last("AuthenticateAppWithOptions").request.body.contains("<DeviceId>device-1</DeviceId>"));

  // The answer has to be scripted before createTask sends its request.
  transport->reply("SSO_RequestQrVerificationCode", 0,
                   "<requestId>1</requestId><url>https://q</url><fieldLength>6</fieldLength>");
  const QrLoginTask task = run(LegacyServiceLocator::get<QrLoginApi>().createTask());
  EXPECT_EQ(task.sessionId, session);
  // Still one authentication: the QR client took the session already held by the provider instead
  // of opening a second one, which also explains the equal session ids.
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 1);
}

TEST_F(ServiceLocatorTest, savedAccountIsPreloaded) {
  // The expected values are optionals because an absent account is nullopt in the provider, which
  // is not the same as an empty string.
  struct Case {
    const char* name;
    bool background, loggedIn;
    QString accountId, accountQrId;
    std::optional<QString> expectedId, expectedQrId;
  };
  // An empty saved text arrives as nullopt. The two starts differ when the account id is empty:
  // the normal one still copies "qr-7", while the background one copies neither value. When signed
  // out, both stay unset although "alice" and "qr-7" are in the saved document.
  const Case cases[] = {
      {"signed in", false, true, "alice", "qr-7", QString("alice"), QString("qr-7")},
      {"signed out", false, false, "alice", "qr-7", std::nullopt, std::nullopt},
      {"no account id", false, true, "", "qr-7", std::nullopt, QString("qr-7")},
      {"background, signed in", true, true, "alice", "", QString("alice"), std::nullopt},
      {"background, no account id", true, true, "", "qr-7", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh registry, so the fixture is cycled by hand. The calls stay balanced:
    // this TearDown answers the framework's SetUp or the previous row's, and the framework's own
    // TearDown closes the last row.
    TearDown();
    SetUp();
    // The order of these steps matters: the new store replaces the old one, saved() fills it, and
    // only then does platform() capture it. The folder and the secret backend are carried over
    // from row to row.
    prefs = std::make_shared<testing_support::InMemoryPreferenceStore>();
    saved(c.loggedIn, c.accountId, c.accountQrId);
    run(c.background ? configureBackgroundServices(platform()) : configureServices(platform()));
    // Fetched anew for each row, since the reference belongs to a registry that the next row's
    // TearDown drops.
    const CurrentAccountProvider& account = LegacyServiceLocator::get<CurrentAccountProvider>();
    EXPECT_EQ(account.accountId, c.expectedId) << c.name;
    EXPECT_EQ(account.accountQrId, c.expectedQrId) << c.name;
  }
}

// The start's account preload reads the document alone: the message file is
// left to the controller's one load of the whole state (an unreadable file,
// which a load keeps aside, is still in place afterwards).
TEST_F(ServiceLocatorTest, configurePreloadsTheAccountWithoutReadingTheMessageFile) {
  saved(true, "alice", "qr-7");
  const QString path = QDir(dir.path()).filePath(AppRepository::kMessagesFileName);
  {
    // The inner scope closes the file, so the bytes are on disk before configure runs.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a message file");
  }
  run(configureServices(platform()));
  EXPECT_EQ(LegacyServiceLocator::get<CurrentAccountProvider>().accountId, QString("alice"));
  EXPECT_EQ(LegacyServiceLocator::get<CurrentAccountProvider>().accountQrId, QString("qr-7"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Comparing the bytes catches a rewritten file as well as one that was moved away and replaced.
  EXPECT_EQ(file.readAll(), QByteArray("not a message file"));
}

TEST_F(ServiceLocatorTest, backgroundStartMovesLegacyTokensIntoSecureStorage) {
  TearDown();
  SetUp();
  prefs = std::make_shared<testing_support::InMemoryPreferenceStore>();
  // The document is written as raw JSON and not through saved(), so both tokens stand in it as
  // plain text when the background start reads it.
  run(prefs->setString(AppRepository::kDocumentKey,
                       R"({"isLoggedIn":true,"accountId":"alice","pushToken":"push-1","voipToken":"voip-1"})"));
  run(configureBackgroundServices(platform()));
  // Read from the backend itself, which shows that the tokens reached the secure store's storage
  // and not just an object in front of it.
  EXPECT_EQ(backend->values.value(AppRepository::kPushTokenKey), QString("push-1"));
  EXPECT_EQ(backend->values.value(AppRepository::kVoipTokenKey), QString("voip-1"));
  const std::optional<QString> document = prefs->getString(AppRepository::kDocumentKey);
  // The document must survive the move: it is rewritten without the token, not removed, and the
  // account id in it is still preloaded.
  ASSERT_TRUE(document);
  EXPECT_FALSE(document->contains("push-1"));
  EXPECT_EQ(LegacyServiceLocator::get<CurrentAccountProvider>().accountId, QString("alice"));
}

TEST_F(ServiceLocatorTest, configureRegistersThePushServices) {
  run(configureServices(platform()));
  EXPECT_TRUE((registeredAs<EventStorageStub, EventStorage>()));
  EXPECT_TRUE((registeredAs<EventBus, EventBus>()));
  ASSERT_TRUE((registeredAs<SignalRService, SignalRService>()));
  // Registering the service must not open a connection; that is left to the connect below.
  EXPECT_FALSE(LegacyServiceLocator::get<SignalRService>().isConnected());
  // SignalR hands its pushes to the dispatcher over the banner chain.
  EXPECT_TRUE((registeredAs<NotificationServiceImpl, NotificationService>()));
  // The free function and the registry have to lead to one object, or pushes and the code that
  // asks for banners would use different state.
  EXPECT_EQ(messagePush(), &LegacyServiceLocator::get<PelMessagePushImpl>());
  // The realtime connect opens the hub of the document's SignalR URL too.
  AppData data;
  // A loopback address keeps the attempt on this machine. No hub has to answer, as only the chosen
  // URL is checked.
  data.signalRUrl = QStringLiteral("https://127.0.0.1:9/signalr");
  LegacyServiceLocator::get<ChatRealtime>().connect(data);
  EXPECT_EQ(LegacyServiceLocator::get<SignalRService>().currentUrl(), data.signalRUrl);
  run(LegacyServiceLocator::get<ChatRealtime>().disconnect());
  // Disconnecting forgets the URL altogether, so nullopt is expected and not an empty string.
  EXPECT_EQ(LegacyServiceLocator::get<SignalRService>().currentUrl(), std::nullopt);
  // The stopped connect resumes from the event loop and ends.
  QCoreApplication::processEvents();
}

// The chat store's upload port is the one upload service; the downloaded-file
// state keeps its cache in the support folder.
TEST_F(ServiceLocatorTest, configureRegistersTheFileTransferServices) {
  run(configureServices(platform()));
  ASSERT_TRUE((registeredAs<FileUploaderService, FileUploader>()));
  // Both sides are brought to the base pointer type, so equality means one object reachable under
  // two registrations. Two upload services would each keep their own state.
  EXPECT_EQ(&LegacyServiceLocator::get<FileUploader>(),
            static_cast<FileUploader*>(&LegacyServiceLocator::get<FileUploaderService>()));
  EXPECT_EQ(&downloadedFilesProvider(), &LegacyServiceLocator::get<DownloadedFilesController>());
  // The folder is derived from the support folder that platform() handed out, so the cache stays
  // inside the test's temporary directory.
  EXPECT_EQ(LegacyServiceLocator::get<MediaPersistentCache>().folder(), dir.path() + QStringLiteral("/media-cache"));
}

}  // namespace
}  // namespace app
