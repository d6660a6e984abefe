#pragma once
// Avatar initials and section letters (the kit's), and the process-wide name
// and avatar lookup over the app contacts.

#include <QList>
#include <QString>
#include <optional>

#include "app_ui_kit/name_initials.h"
#include "models/contacts.h"

namespace app {

// The kit's initials, which the avatars draw too.
using kit::firstGrapheme;
using kit::nameInitials;

// Filled by the root view with the app contacts of every published state.
class PelorinContactLookup {
 public:
  static PelorinContactLookup& instance();
  void setContacts(const QList<PelorinContact>& contacts) { _contacts = contacts; }
  // The first contact with the id (case-insensitive) decides; none for an empty name.
  std::optional<QString> getName(const QString& userId) const;
  // The first matching contact with a non-empty avatar URL.
  std::optional<QString> getAvatarUrl(const QString& userId) const;

 private:
  QList<PelorinContact> _contacts;
};

}  // namespace app
