/*
 * Finds out when a user was last active and words that date for display. fetchLastActivity answers
 * from the shared cache and turns to fetchLastActivityInfo on a miss, which asks the server,
 * stores the date and then emits stored, so receivers find the new entry in place.
 */
#include "state/realtime/last_activity.h"

namespace app {

QHash<QString, std::optional<ApiDateTime>>& lastActivityCache() {
  static QHash<QString, std::optional<ApiDateTime>> cache;
  return cache;
}

LastActivityNotifier& lastActivityNotifier() {
  static LastActivityNotifier notifier;
  return notifier;
}

bool isUnknownLastActivityDate(const ApiDateTime& date) {
  const ApiDateTime::Fields f = date.fields();
  return f.year == 1 && f.month == 1 && f.day == 1;
}

QCoro::Task<std::optional<LastActivityInfo>> fetchLastActivityInfo(vcapp::VcAppApi& api, QString userId) {
  if (userId.isEmpty()) co_return std::nullopt;
  vcapp::GetLastActivityDateResponse reply;
  try {
    QCoro::Task<vcapp::GetLastActivityDateResponse> asking = api.getLastActivityDate(userId);
    reply = co_await std::move(asking);
  } catch (...) {
    // A thrown failure leaves the cache as it was and emits nothing.
    co_return std::nullopt;
  }
  LastActivityInfo info;
  if (reply.result == 0 && !isUnknownLastActivityDate(reply.date)) info.date = toLocalForDisplay(reply.date);
  info.isOnline = reply.isOnline;
  lastActivityCache().insert(userId, info.date);
  emit lastActivityNotifier().stored(userId);
  co_return info;
}

}  // namespace app

namespace app {

QCoro::Task<std::optional<ApiDateTime>> fetchLastActivity(vcapp::VcAppApi& api, QString userId) {
  if (userId.isEmpty()) co_return std::nullopt;
  const auto& cache = lastActivityCache();
  // An entry holding nullopt is a hit too: the date is known to be unknown, and the server is not
  // asked again here.
  if (const auto at = cache.constFind(userId); at != cache.constEnd()) {
    std::optional<ApiDateTime> cached = *at;
    co_return cached;
  }
  auto fetching = fetchLastActivityInfo(api, userId);
  const std::optional<LastActivityInfo> info = co_await fetching;
  if (!info) co_return std::nullopt;
  co_return info->date;
}

// Compares calendar days, not elapsed hours, so both values should be in the same time zone. At
// 00:10 on 3 March 2025, 23:50 on 2 March is yesterday, 5 February gives "05.02" and 31 December
// 2024 gives "31.12.2024".
QString formatLastActivity(const AppLocalizations& t, const QDateTime& date, const QDateTime& now) {
  const QString time = date.toString(QStringLiteral("HH:mm"));
  const QDate day = date.date();
  if (day == now.date()) return t.lastActivityToday(time);
  if (day == now.date().addDays(-1)) return t.lastActivityYesterday(time);
  const QString dayText =
      day.toString(day.year() == now.date().year() ? QStringLiteral("dd.MM") : QStringLiteral("dd.MM.yyyy"));
  return t.lastActivityOnDate(dayText, time);
}

}  // namespace app
