/*
 * Makes a function that turns a user id into a short name, using the contacts as they were when it
 * was made.
 */
#include "ui/chat/mention_display_names.h"

namespace app {

UserNameResolver composerMentionNames(const AppData& data) {
  return [contacts = data.pelorinContacts](const QString& userId) {
    const QString id = userId.trimmed();
    if (id.isEmpty()) return QString();
    for (const PelorinContact& c : contacts) {
      if (c.id.trimmed() == id && !c.name.trimmed().isEmpty()) return c.name.trimmed();
    }
    return id.right(6);
  };
}

}  // namespace app
