#pragma once
// The self-update checker: one process-wide service that finds out whether a
// newer build exists (the download site's manifest in direct distribution, the
// Store in store distribution), keeps a found update across restarts in the
// preferences, remembers the declined offer, and publishes it all through four
// observable values. Everything runs on the UI thread; attempts never overlap.

#include <QByteArray>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "app_update_kit/update_info.h"

namespace app {

class Clock;
class PreferenceStore;
class StoreUpdateProvider;

// What the checker uses of the program around it.
struct UpdateCheckServices {
  Clock* clock = nullptr;
  PreferenceStore* prefs = nullptr;
  // The running executable's full path (decides the mode).
  QString executablePath;
  // The running build's number as the package information gives it; throws
  // when the package information cannot be read.
  std::function<QString()> packageBuildNumber;
  // The trust for the manifest's https fetch.
  QSslConfiguration ssl;
  // The manifest's body (default: an https GET with the trust above); throws on failure.
  std::function<QCoro::Task<QByteArray>(QUrl url)> fetchManifest;
  // Store mode's provider, or none when no store is detected.
  std::function<std::shared_ptr<StoreUpdateProvider>()> storeProvider;
  // Where installers are downloaded (default: updateDownloadFolder()).
  QString downloadFolder;
  // Whether returns of the application to the foreground run onUsed.
  bool observeLifecycle = true;
};

class UpdateCheck {
 public:
  static inline const QString kLastSuccessKey = QStringLiteral("update_check_last_success_ms");
  static inline const QString kDismissedKey = QStringLiteral("update_check_offer_dismissed_build");
  static inline const QString kIncludeBetaKey = QStringLiteral("notify_beta_versions");

  static Observable<std::optional<UpdateInfo>>& available();
  static Observable<bool>& active();
  static Observable<bool>& includeBeta();
  static Observable<qint64>& dismissedBuild();

  static void configure(UpdateCheckConfig config, UpdateCheckServices services);
  static QCoro::Task<> start();
  static QCoro::Task<> onUsed(bool force = false);
  static QCoro::Task<UpdateCheckResult> checkNow();
  static QCoro::Task<> setIncludeBeta(bool value);
  static bool shouldOffer(const UpdateInfo& update);
  static QCoro::Task<> dismissOffer(UpdateInfo update);
  static QCoro::Task<> openStoreUpdate(UpdateInfo update);
  static QCoro::Task<std::optional<UpdateInfo>> refreshArtifact(UpdateInfo update);
  static QUrl downloadPage(const UpdateInfo& update, const QString& languageCode);
  // The manifest rule with the configured download page as default; none also
  // for an unreadable document.
  static std::optional<UpdateInfo> parseManifest(const QByteArray& text, qint64 currentBuild, bool includeBeta);

  static qint64 currentBuild();
  static std::optional<AppStoreKind> store();
  // The configuration given to configure (a default one before).
  static const UpdateCheckConfig& config();
  static const UpdateCheckServices& services();

  // Forgets everything (tests): configuration, mode, values, timers.
  static void resetForTests();
};

// Whether the running executable is a direct installation (the download
// site's installer or the application's own sideloaded package).
bool isDirectDistribution(const QString& executablePath, const WindowsSideloadIdentity& identity);

}  // namespace app
