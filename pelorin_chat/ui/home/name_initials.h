#pragma once
// Avatar initials and section letters, by user-perceived characters, and the
// process-wide name and avatar lookup over the app contacts.

#include <QList>
#include <QString>
#include <optional>

#include "models/contacts.h"

namespace app {

// "?" for a blank name; two graphemes of a single word; else the first
// grapheme of the first two words; upper-cased.
QString nameInitials(const QString& name);
// The first grapheme of the trimmed text, upper-cased, or the fallback.
QString firstGrapheme(const QString& text, const QString& fallback = QStringLiteral("?"));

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
