/*
 * Store name lookups, address checks and small decisions about when and what an update check
 * shows. One constant table holds the names of each store kind, and the lookups in both directions
 * scan it, so a kind and its name can't drift apart. The remaining functions work only on their
 * arguments or the object's own fields.
 */
#include "app_update_kit/update_info.h"

#include <QUrlQuery>
#include <array>

namespace app {

namespace {

struct StoreKindName {
  AppStoreKind kind;
  const char* name;
  const char* display;
};
constexpr std::array kStoreKinds{
    StoreKindName{AppStoreKind::play, "play", "Google Play"},
    StoreKindName{AppStoreKind::appGallery, "appGallery", "AppGallery"},
    StoreKindName{AppStoreKind::appStore, "appStore", "App Store"},
    StoreKindName{AppStoreKind::macAppStore, "macAppStore", "Mac App Store"},
    StoreKindName{AppStoreKind::microsoftStore, "microsoftStore", "Microsoft Store"},
};

const StoreKindName& storeKindEntry(AppStoreKind kind) {
  for (const StoreKindName& entry : kStoreKinds)
    if (entry.kind == kind) return entry;
  // A kind missing from the table yields the last entry, so the order of the table decides this
  // fallback.
  return kStoreKinds.back();
}

}  // namespace

QString appStoreKindName(AppStoreKind kind) { return QString::fromLatin1(storeKindEntry(kind).name); }
QString appStoreKindDisplayName(AppStoreKind kind) { return QString::fromLatin1(storeKindEntry(kind).display); }

// Matches the internal name exactly and with case: "appStore" is found, "App Store" is not.
std::optional<AppStoreKind> appStoreKindByName(const QString& name) {
  for (const StoreKindName& entry : kStoreKinds)
    if (name == QLatin1String(entry.name)) return entry.kind;
  return std::nullopt;
}

std::optional<QUrl> httpsUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  // QUrl lower-cases the scheme while parsing, so "HTTPS" passes too.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

QUrl buildDownloadPage(const QUrl& page, const QString& languageCode) {
  static const QStringList prefixed = {QStringLiteral("ru"), QStringLiteral("es"), QStringLiteral("pt"),
                                       QStringLiteral("fr"), QStringLiteral("tr"), QStringLiteral("ar"),
                                       QStringLiteral("fa"), QStringLiteral("bn")};
  QStringList segments;
  if (prefixed.contains(languageCode)) segments << languageCode;
  // Splitting drops empty parts, so path "/download/" with "ru" becomes "/ru/download", and with
  // "en" just "/download".
  for (const QString& segment : page.path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) segments << segment;
  QUrl out = page;
  out.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
  QUrlQuery query(page);
  // Removed first, so that a page already carrying this item ends up with one value and keeps its
  // other query items.
  query.removeAllQueryItems(QStringLiteral("install"));
  query.addQueryItem(QStringLiteral("install"), QStringLiteral("exe"));
  out.setQuery(query);
  return out;
}

bool checkDue(const std::optional<QDateTime>& lastAttempt, qint64 lastSuccessMs, const QDateTime& now,
              std::chrono::seconds interval) {
  // Failed attempts count here as well, which spaces retries by 45 seconds even when the last
  // success is long past.
  const bool attemptAllowed = !lastAttempt || lastAttempt->msecsTo(now) >= 45'000;
  const qint64 sinceSuccess = now.toMSecsSinceEpoch() - lastSuccessMs;
  return attemptAllowed && sinceSuccess >= qint64(interval.count()) * 1000;
}

QStringList UpdateInfo::notesFor(const QString& languageCode) const {
  // A list found for the language wins even when it is empty; the plain notes serve only if
  // neither the language nor English has an entry.
  if (const auto it = notesByLocale.constFind(languageCode); it != notesByLocale.cend()) return *it;
  if (const auto it = notesByLocale.constFind(QStringLiteral("en")); it != notesByLocale.cend()) return *it;
  return notes;
}

}  // namespace app
