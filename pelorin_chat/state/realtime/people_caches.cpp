/*
 * Keeps two process-wide containers, each built on first use as a function-local static, and
 * empties them together with the last-seen cache whenever the observed signed-in flag reports
 * false.
 */
#include "state/realtime/people_caches.h"

#include "state/realtime/last_activity.h"

namespace app {

QHash<QString, ResolvedMember>& resolvedMemberCache() {
  static QHash<QString, ResolvedMember> members;
  return members;
}

QSet<QString>& contactRefreshedOnce() {
  static QSet<QString> ids;
  return ids;
}

void clearPeopleCaches() {
  lastActivityCache().clear();
  resolvedMemberCache().clear();
  contactRefreshedOnce().clear();
}

int clearPeopleCachesAtSignOut(Observable<bool>& signedIn) {
  return signedIn.listen([](const bool& on) {
    if (!on) clearPeopleCaches();
  });
}

}  // namespace app
