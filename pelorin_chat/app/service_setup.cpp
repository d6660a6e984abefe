// What the service registry holds, in start-up order: the platform stores,
// the sign-in and server APIs, the file transfers, the realtime and push
// services, and the signed-in account read from the saved state. The
// composition fills the registry; everything below only looks services up.

#include <QStandardPaths>

#include "app/service_platform.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_logger.h"
#include "auth/auth_repository.h"
#include "auth/passkey_api.h"
#include "auth/sign_in_api.h"
#include "config/first_run_wipe.h"
#include "data/app_repository/app_repository.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "data/file_transfer/transfer_support.h"
#include "domain/push/push_registration.h"
#include "legacy/installation/installation_info.h"
#include "legacy/registry/user_id_resolver.h"
#include "legacy/registry/vc_app_user_id_lookup.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "server_client_registration.h"
#include "server_settings.h"
#include "state/message_push/message_push_registration.h"
#include "state/realtime/realtime_registration.h"
#include "utils/links/pelorin_links.h"
#include "utils/log_accessor.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/secure_storage.h"
#include "utils/storage/secure_storage_file_guard.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app {
namespace {

using L = LegacyServiceLocator;


QString appDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

std::shared_ptr<SecureStorage> makeDesktopSecureStorage() {
  // The system key store keeps no data file of ours, so the guard only logs.
  auto guard = std::make_shared<SecureStorageFileGuard>(
      [](const QString& message) { appLog(LogLabel::activation, QStringLiteral("SecureStorageFileGuard"), message); },
      std::nullopt);
  // Behind the first-run wipe's gate: no secret is written while an earlier
  // installation's are still to be removed.
  return std::make_shared<FirstRunWipeGate>(
      std::make_shared<SecureStorageImpl>(makeKeychainBackend(QStringLiteral("pelorin_chat")), guard));
}

template <class Contract, class Impl>
void registerNew() {
  L::registerSingleton<Contract>(std::make_shared<Impl>());
}

template <class Contract, class Impl>
void registerNewIfAbsent() {
  L::registerIfAbsent<Contract>([] { return std::make_shared<Impl>(); });
}

// The upload and download services, made on first lookup (each builds its
// HTTP client then; the chat store reaches the uploader through its
// FileUploader port), the media cache and the downloaded-file state.
void registerFileTransfer(const ServicePlatform& platform) {
  const QString cacheFolder = platform.supportDir() + QStringLiteral("/media-cache");
  if (!L::isRegistered<MediaPersistentCache>()) {
    L::registerLazySingleton<MediaPersistentCache>([cacheFolder] { return std::make_shared<MediaPersistentCache>(cacheFolder); });
  }
  if (!L::isRegistered<FileDownloaderService>()) {
    L::registerLazySingleton<FileDownloaderService>([] {
      return std::make_shared<FileDownloaderService>(L::get<vcapp::VcAppApi>(), L::get<Clock>(),
                                                     serverSettings().ssl());
    });
  }
  if (!L::isRegistered<DownloadedFilesController>()) {
    L::registerLazySingleton<DownloadedFilesController>([] {
      return std::make_shared<DownloadedFilesController>(L::get<MediaPersistentCache>(), L::get<FileDownloaderService>());
    });
  }
  if (!L::isRegistered<FileUploaderService>()) {
    L::registerLazySingleton<FileUploaderService>([] {
      return std::make_shared<FileUploaderService>(L::get<vcapp::VcAppApi>(), L::get<Clock>(),
                                                   serverSettings().ssl());
    });
  }
  if (!L::isRegistered<FileUploader>()) {
    L::registerLazySingleton<FileUploader>(
        [] { return std::static_pointer_cast<FileUploader>(L::getShared<FileUploaderService>()); });
  }
}

// The API-access step, every item only when absent.
void registerApiAccess(const ServicePlatform& platform) {
  registerSoapTransport();
  registerSessionCollaborators();
  registerNewIfAbsent<SessionProvider, SessionProviderImpl>();
  registerNewIfAbsent<vcapp::VcAppApi, vcapp::SoapVcAppApi>();
  registerNewIfAbsent<AppActivationApi, AppActivationApi>();
  registerNewIfAbsent<GlobalApi, GlobalApi>();
  L::registerIfAbsent<InstallationInfoProvider>([&platform] {
    return std::make_shared<InstallationInfoProvider>(L::get<SimpleStorage>(), L::get<Clock>(),
                                                      platform.installationPlatform());
  });
  L::registerIfAbsent<AuthRepository>(
      [] { return std::make_shared<AuthRepositoryImpl>(L::get<SimpleStorage>(), L::get<SecureStorage>()); });
  registerFileTransfer(platform);
}

// Copies the signed-in account of the saved state into the account provider.
// configure takes each id that is non-empty; the background start only an
// account whose id is non-empty. configure reads the document alone: the
// controller's start loads the whole state (messages, migrations, tokens)
// right after. The background start has no controller and loads it here.
QCoro::Task<> preloadAccount(ServicePlatform platform, bool background) {
  // The repository keeps the push, VoIP and socket.io tokens in secure
  // storage and moves legacy ones there from the document; without it a
  // background start would drop them from the document unsaved.
  L::registerIfAbsent<SecureStorage>(platform.makeSecureStorage);
  AppRepository& repository = L::registerIfAbsent<AppRepository>([&platform] {
    return std::make_shared<AppRepository>(L::get<PreferenceStore>(), &L::get<SecureStorage>(),
                                           platform.supportDir(), AtomicFileWriter::shared());
  });
  std::optional<AppRepository::SavedAccount> saved;
  try {
    if (background) {
      QCoro::Task<AppData> loading = repository.loadCache();
      const AppData data = co_await std::move(loading);
      saved = AppRepository::SavedAccount{data.isLoggedIn, data.accountId, data.accountQrId};
    } else {
      QCoro::Task<AppRepository::SavedAccount> reading = repository.loadAccount();
      saved = co_await std::move(reading);
    }
  } catch (...) {
    printConsoleLine((background ? QStringLiteral("[LegacyServiceLocator] configureBackground loadCache error: ")
                        : QStringLiteral("[LegacyServiceLocator] _preloadAccountForPush loadCache error: ")) +
            describeException(std::current_exception()));
    co_return;
  }
  if (!saved->isLoggedIn) co_return;
  if (background && saved->accountId.isEmpty()) co_return;
  CurrentAccountProvider& account = L::get<CurrentAccountProvider>();
  if (!saved->accountId.isEmpty()) account.accountId = saved->accountId;
  if (!saved->accountQrId.isEmpty()) account.accountQrId = saved->accountQrId;
}

}  // namespace

ServicePlatform ServicePlatform::desktop() {
  return {
      [] { return JsonFilePreferenceStore::open(appDataFolder() + QStringLiteral("/preferences.json"),
                                                AtomicFileWriter::shared()); },
      [] { return makeDesktopSecureStorage(); },
      [] { return makeDesktopInstallationPlatform(); },
      [] { return appDataFolder(); },
      // The relying party is the product web host.
      [] {
        return std::make_shared<SystemPasskeyClient>(LinkHosts::current().productWebHost,
                                                     makePlatformPasskeyAuthenticator());
      },
  };
}

void registerPlatformStores(const ServicePlatform& platform) {
  L::registerIfAbsent<Clock>([] { return std::make_shared<RealClock>(); });
  auto& prefs = L::registerIfAbsent<PreferenceStore>(platform.openPreferences);
  L::registerIfAbsent<SimpleStorage>([&prefs] { return std::make_shared<SimpleStorageImpl>(prefs); });
  L::registerIfAbsent<SecureStorage>(platform.makeSecureStorage);
}

QCoro::Task<> configureServices(ServicePlatform platform) {
  initLogger();
  registerPlatformStores(platform);
  std::shared_ptr<PreferenceStore> prefs = L::getShared<PreferenceStore>();
  registerNew<CurrentAccountProvider, CurrentAccountProvider>();
  registerNew<QrLoginApi, FxQrLoginApi>();
  registerNew<HvLoginApi, FxHvLoginApi>();
  registerNew<PasskeyApi, FxPasskeyApi>();
  registerNew<FacePasswordApi, FxFacePasswordApi>();
  if (platform.makePasskeyClient) L::registerIfAbsent<PasskeyClient>(platform.makePasskeyClient);
  registerApiAccess(platform);
  L::registerIfAbsent<UserIdLookup>(
      [] { return std::make_shared<VcAppUserIdLookup>([]() -> vcapp::VcAppApi& { return L::get<vcapp::VcAppApi>(); }); });
  L::registerIfAbsent<UserIdResolver>([prefs] {
    auto resolver = std::make_shared<UserIdResolver>(*prefs);
    resolver->warmFromPersistent();
    return resolver;
  });
  registerNewIfAbsent<CurrentAccountProvider, CurrentAccountProvider>();
  registerRealtimeServices();
  registerPushServices();
  registerMessagePushServices();
  appLogger().setPreferenceStore(prefs.get());
  co_await preloadAccount(platform, false);
}

QCoro::Task<> configureBackgroundServices(ServicePlatform platform) {
  initLogger();
  L::registerIfAbsent<Clock>([] { return std::make_shared<RealClock>(); });
  if (!L::isRegistered<PreferenceStore>()) {
    try {
      L::registerSingleton<PreferenceStore>(platform.openPreferences());
    } catch (...) {
      printConsoleLine(QStringLiteral("[LegacyServiceLocator] configureBackground prefs error: ") +
              describeException(std::current_exception()));
      co_return;
    }
  }
  registerNewIfAbsent<CurrentAccountProvider, CurrentAccountProvider>();
  co_await preloadAccount(platform, true);
}

QCoro::Task<bool> ensureApiAccess(ServicePlatform platform) {
  if (!L::isRegistered<PreferenceStore>()) co_return false;
  // The protected configuration is set for this platform at start-up; a
  // background start without it reads the fallback values.
  L::registerIfAbsent<Clock>([] { return std::make_shared<RealClock>(); });
  L::registerIfAbsent<SimpleStorage>([] { return std::make_shared<SimpleStorageImpl>(L::get<PreferenceStore>()); });
  L::registerIfAbsent<SecureStorage>(platform.makeSecureStorage);
  registerApiAccess(platform);
  co_return true;
}

QCoro::Task<> LegacyServiceLocator::configure() {
  QCoro::Task<> steps = configureServices(ServicePlatform::desktop());
  co_await std::move(steps);
}

QCoro::Task<> LegacyServiceLocator::configureBackground() {
  QCoro::Task<> steps = configureBackgroundServices(ServicePlatform::desktop());
  co_await std::move(steps);
}

QCoro::Task<bool> LegacyServiceLocator::ensureBackgroundApiAccess() {
  QCoro::Task<bool> steps = ensureApiAccess(ServicePlatform::desktop());
  const bool available = co_await std::move(steps);
  co_return available;
}

}  // namespace app
