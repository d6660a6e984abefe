#pragma once
// One found update (from the download site's manifest or from the Store), the
// checker's configuration and the small rules on them that several parts of
// the self-update share: the download page, the due rule, https-only addresses.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace app {

enum class AppStoreKind { play, appGallery, appStore, macAppStore, microsoftStore };

// "microsoftStore" and so on: the name the found update is stored under.
QString appStoreKindName(AppStoreKind kind);
std::optional<AppStoreKind> appStoreKindByName(const QString& name);
// "Microsoft Store" and so on.
QString appStoreKindDisplayName(AppStoreKind kind);

enum class UpdateCheckResult { found, upToDate, failed };

struct UpdateInfo {
  QString version;
  qint64 build = 0;
  bool beta = false;
  std::optional<AppStoreKind> store;
  QUrl page;
  QStringList notes;
  QMap<QString, QStringList> notesByLocale;
  std::optional<QString> date;
  std::optional<QUrl> url;
  std::optional<qint64> size;
  std::optional<QString> sha256;

  // The version, or the build number when the version is empty.
  QString displayVersion() const { return version.isEmpty() ? QString::number(build) : version; }
  // The release notes in that language, else the English ones, else the default ones.
  QStringList notesFor(const QString& languageCode) const;
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct WindowsSideloadIdentity {
  QString name;
  QString publisherId;
};

struct StoreIds {
  QString appleAppStoreId;
  QString microsoftStoreProductId;
};

struct UpdateCheckConfig {
  QUrl manifestUrl;
  QUrl downloadPageUrl;
  qint64 fallbackBuild = 613;
  std::chrono::seconds checkInterval{3600};
  WindowsSideloadIdentity sideloadIdentity;
  QString installerFilePrefix = QStringLiteral("PelorinChat-");
  // The publisher the installer's Authenticode signature must name (Windows).
  QString installerPublisher;
  StoreIds storeIds;
  // Without it the lines go to the debug console as "[UpdateCheck] " + text.
  std::function<void(const QString& text, const std::optional<QString>& error)> onLog;
};

// Only https addresses are fetched, shown or downloaded: a manifest, page or
// installer address of any other scheme is treated as absent.
std::optional<QUrl> httpsUrl(const QString& text);

// The update's download page in the user's language: the language as the first
// path segment for ru, es, pt, fr, tr, ar, fa and bn, then the page's non-empty
// segments; the query keeps the page's parameters and sets "install" to "exe".
QUrl buildDownloadPage(const QUrl& page, const QString& languageCode);

// Whether an automatic check is due: no attempt in this run yet or the last
// one began at least 45 s ago, and the last success is at least the interval old.
bool checkDue(const std::optional<QDateTime>& lastAttempt, qint64 lastSuccessMs, const QDateTime& now,
              std::chrono::seconds interval);

}  // namespace app
