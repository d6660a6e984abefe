#pragma once
// The line that names who is typing in a chat: one name, two names, or the
// first name and the count of the others. Typers come by numeric internal
// user id, looked up through the caller; any other id, and one not known yet,
// shows as "#" and its last four characters.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "vc_app_api/vc_app_people_records.h"

namespace app {

struct TypingNameSource {
  // The display name of the user with this internal id, empty while it is not
  // known yet. A watching caller starts the look-up here and redraws when it ends.
  std::function<QString(qint64 internalId)> nameOfInternalId;
};

// The name to show for a user the server described: an app contact's name or
// a one-to-one chat's title for that user first, else the server's name, trimmed.
QString resolveDisplayNameForUserInfo(const AppData& data, const vcapp::UserInfo& info);

// "#" and the last four characters of the trimmed id; "#?" for a blank id.
QString typingFallbackTail(const QString& id);

// None when no id is left after dropping blank ones (the caller shows "typing…").
std::optional<QString> formatTypingLabel(const AppLocalizations& texts, const TypingNameSource& source,
                                         const QStringList& typerIds);

}  // namespace app
