/*
 * Builds the update checker's configuration and services from the application's settings and
 * starts the check. programUpdateCheckConfig turns the settings into addresses, identities and a
 * log function. startProgramUpdateCheck adds the clock, preferences, build number, trust settings
 * and Store provider, hands both to UpdateCheck::configure and then awaits UpdateCheck::start. The
 * host's messenger is kept in one static pointer, which the Store provider reads when it is asked
 * for.
 */
#include "app/update_check_setup.h"

#include <QCoreApplication>

#include "app_core_kit/clock.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "app_update_kit/store_update.h"
#include "app_update_kit/update_check.h"
#include "app_update_kit/update_installer_log.h"
#include "config/app_settings.h"
#include "legacy/server_settings.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

// Empty addresses mean the API host's download site (the devserver serves one).
constexpr AppSetting kUpdateManifestUrl{"updateManifestUrl", "PELORIN_UPDATE_MANIFEST_URL", ""};
constexpr AppSetting kUpdateDownloadPageUrl{"updateDownloadPageUrl", "PELORIN_UPDATE_DOWNLOAD_PAGE_URL", ""};
constexpr AppSetting kSideloadPublisherId{"windowsSideloadPublisherId", "PELORIN_SIDELOAD_PUBLISHER_ID", "0a1b2c3d4e5f6"};
constexpr AppSetting kMicrosoftStoreProductId{"microsoftStoreProductId", "PELORIN_MS_STORE_PRODUCT_ID", "9PELORINCHAT"};
constexpr AppSetting kInstallerPublisher{"windowsInstallerPublisher", "PELORIN_INSTALLER_PUBLISHER", "Pelorin Chat Ltd"};
constexpr AppSetting kAppleAppStoreId{"appleAppStoreId", "PELORIN_APPLE_APP_STORE_ID", "0000000000"};
// The running build's number as the package information gives it (the
// build part of the version, 612 in 1.2.94+612).
constexpr AppSetting kAppBuildNumber{"appBuildNumber", "PELORIN_APP_BUILD_NUMBER", ""};

// Returns a reference to the static pointer so that setUpdateCheckMessenger can assign through it;
// it is null until then.
engine::BinaryMessenger*& storeMessenger() {
  static engine::BinaryMessenger* messenger = nullptr;
  return messenger;
}

// A non-empty setting is used whole as the address and the path is ignored; the path counts just
// when the setting is empty and the server's endpoint is taken.
QUrl siteUrl(const AppSetting& setting, const QString& path) {
  const QString given = appSetting(setting);
  return QUrl(given.isEmpty() ? serverSettings().endpointUrl(path) : given);
}

void logUpdateCheck(const QString& text, const std::optional<QString>& error) {
  const QString line = QStringLiteral("[UpdateCheck] ") + text;
  if (error)
    appLogError(LogLabel::app, line, *error);
  else
    appLog(LogLabel::app, line);
}

}  // namespace

void setUpdateCheckMessenger(engine::BinaryMessenger* messenger) { storeMessenger() = messenger; }

UpdateCheckConfig programUpdateCheckConfig() {
  UpdateCheckConfig config;
  config.manifestUrl = siteUrl(kUpdateManifestUrl, QStringLiteral("/pelorin-downloads.json"));
  config.downloadPageUrl = siteUrl(kUpdateDownloadPageUrl, QStringLiteral("/download"));
  config.sideloadIdentity = {QStringLiteral("Pelorin.Chat"), appSetting(kSideloadPublisherId)};
  config.storeIds = {appSetting(kAppleAppStoreId), appSetting(kMicrosoftStoreProductId)};
  config.installerPublisher = appSetting(kInstallerPublisher);
  config.onLog = logUpdateCheck;
  return config;
}

QCoro::Task<> startProgramUpdateCheck() {
  UpdateCheckConfig config = programUpdateCheckConfig();
  UpdateCheckServices services;
  // The services hold addresses of the located objects, so the clock and the preference store must
  // live as long as the checker uses them.
  services.clock = &LegacyServiceLocator::get<Clock>();
  services.prefs = &LegacyServiceLocator::get<PreferenceStore>();
  services.executablePath = QCoreApplication::applicationFilePath();
  services.packageBuildNumber = [] {
    const QString version = QCoreApplication::applicationVersion();
    // The part after the first plus sign is the build number: in 1.2.94+612 the sign is at index 6
    // and mid(7) gives 612. A version without the sign falls back to the setting.
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    return plus >= 0 ? version.mid(plus + 1) : appSetting(kAppBuildNumber);
  };
  services.ssl = serverSettings().ssl();
  // Captures its own copy of the configuration, which must happen before the move into configure
  // below. The messenger is read at the call, so one set after this point still counts, and none
  // gives no provider.
  services.storeProvider = [config]() -> std::shared_ptr<StoreUpdateProvider> {
    engine::BinaryMessenger* messenger = storeMessenger();
    if (!messenger) return nullptr;
    return detectStoreUpdateProvider(QCoreApplication::applicationFilePath(), config,
                                     makeMessengerStoreUpdateChannel(*messenger));
  };
  UpdateCheck::configure(std::move(config), std::move(services));
  // The installer's lines go to the application log, which the quit flushes before the exit.
  setUpdateInstallerLog([](const QString& text) { appLog(LogLabel::app, QStringLiteral("[UpdateInstaller] ") + text); });
  // Started after configure and the installer log are in place, so the check runs with this
  // configuration and its installer lines reach the log.
  QCoro::Task<> starting = UpdateCheck::start();
  co_await std::move(starting);
}

}  // namespace app
