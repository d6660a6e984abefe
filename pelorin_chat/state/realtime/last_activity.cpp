#include "state/realtime/last_activity.h"

namespace app {

QHash<QString, std::optional<ApiDateTime>>& lastActivityCache() {
  static QHash<QString, std::optional<ApiDateTime>> cache;
  return cache;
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
    co_return std::nullopt;
  }
  LastActivityInfo info;
  if (reply.result == 0 && !isUnknownLastActivityDate(reply.date)) info.date = toLocalForDisplay(reply.date);
  info.isOnline = reply.isOnline;
  lastActivityCache().insert(userId, info.date);
  co_return info;
}

}  // namespace app
