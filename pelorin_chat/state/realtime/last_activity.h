#pragma once
// When another user was last seen: one process-wide cache of last-seen dates
// (public user id -> local date-time, or none when the server had none), read
// by the screens and written by the realtime intake, and the server request
// that fills it (GetLastActivityDate).

#include <QHash>
#include <QString>
#include <optional>
#include <qcorotask.h>

#include "legacy/utils/api_date_time.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

struct LastActivityInfo {
  std::optional<ApiDateTime> date;  // local, none when unknown
  bool isOnline = false;
};

// The process-wide cache; it lives as long as the process, also across sign-outs.
QHash<QString, std::optional<ApiDateTime>>& lastActivityCache();

// The server's empty date: 1 January of the year 1, read in the date's own zone.
bool isUnknownLastActivityDate(const ApiDateTime& date);

// Asks the server for a non-empty id and stores the date (also none) in the
// cache; none for an empty id or a failed request. A refusing result code
// still gives the information, without a date.
QCoro::Task<std::optional<LastActivityInfo>> fetchLastActivityInfo(vcapp::VcAppApi& api, QString userId);

}  // namespace app
