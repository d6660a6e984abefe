#pragma once
// The process-wide caches about other people besides the last-seen dates:
// the members resolved by look-ups (name, picture, no app, companion
// address) and the ids whose app contact was refreshed once this session.
// All of them, the last-seen dates included, belong to the signed-in account
// and are emptied when it signs out, so the next account never sees them.

#include <QHash>
#include <QSet>
#include <QString>

#include "app_core_kit/observable.h"

namespace app {

// A user the member look-ups know (name and avatar; the server said the user has no app).
struct ResolvedMember {
  QString name;
  QString avatarUrl;
  bool noApp = false;
  QString hvAddress;  // the companion address the look-up gave, empty when none
};

QHash<QString, ResolvedMember>& resolvedMemberCache();
// User ids whose app contact the user sheet refreshed from the server.
QSet<QString>& contactRefreshedOnce();

// Empties the last-seen cache, the member cache and the refresh-once set.
void clearPeopleCaches();

// Clears the caches whenever the signed-in flag turns false; lives as long as
// the flag's owner (unlisten with the returned id).
int clearPeopleCachesAtSignOut(Observable<bool>& signedIn);

}  // namespace app
