#pragma once
// When another user was last seen: one process-wide cache of last-seen dates
// (public user id -> local date-time, or none when the server had none), read
// by the screens and written by the realtime intake, and the server request
// that fills it (GetLastActivityDate).

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <qcorotask.h>

#include "legacy/utils/api_date_time.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

struct LastActivityInfo {
  std::optional<ApiDateTime> date;  // local, none when unknown
  bool isOnline = false;
};

// The process-wide cache; it lives as long as the process, also across sign-outs.
QHash<QString, std::optional<ApiDateTime>>& lastActivityCache();

// Tells when the server's answer for a user was stored in the cache (rows
// that wait for a question asked elsewhere take it from there).
class LastActivityNotifier : public QObject {
  Q_OBJECT
 signals:
  void stored(const QString& userId);
};
LastActivityNotifier& lastActivityNotifier();

// The server's empty date: 1 January of the year 1, read in the date's own zone.
bool isUnknownLastActivityDate(const ApiDateTime& date);

// Asks the server for a non-empty id and stores the date (also none) in the
// cache; none for an empty id or a failed request. A refusing result code
// still gives the information, without a date.
QCoro::Task<std::optional<LastActivityInfo>> fetchLastActivityInfo(vcapp::VcAppApi& api, QString userId);
// The cached date when the cache has an entry for the id (also none), else
// through fetchLastActivityInfo; none for an empty id.
QCoro::Task<std::optional<ApiDateTime>> fetchLastActivity(vcapp::VcAppApi& api, QString userId);

// The last-seen line: the time today, "yesterday" with the time on the
// previous calendar day, else dd.MM (dd.MM.yyyy in another year) and the time.
// Days are calendar days, so the day after a daylight-saving change (23 or 25
// hours long) still reads as yesterday. `now` in the same zone as the date.
QString formatLastActivity(const AppLocalizations& texts, const QDateTime& date, const QDateTime& now);

}  // namespace app
