#pragma once
// The decisions of the people screens that need no widget: how a typed or
// scanned id is looked up, the contacts list's sections, the contact search's
// filter and order, the invitation's texts and address, the report's e-mail
// check and the name sheet's validation.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/contacts.h"
#include "vc_app_api/vc_app_replies.h"

namespace app::people {

// ---- looking a user up ----------------------------------------------------------

// An id that reads as an integer (an optional sign and decimal digits, or a
// 0x-prefixed hexadecimal number) is an internal id for FindUserById; any
// other text, and a number too large for 64 bits, is a FindUser search with
// the text as given.
struct UserLookup {
  std::optional<qint64> internalId;
  QString search;
};
UserLookup userLookupFor(const QString& text);

// ---- the contacts list ----------------------------------------------------------

struct ContactSection {
  QString letter;  // empty for the favourites
  QList<PelorinContact> contacts;
};
// Favourites first (by their place in favoriteOrder, those not listed there
// after them by name), then the others by lower-cased name in sections by
// their first letter (an empty name counts as noName, a blank one as "#").
QList<ContactSection> contactSections(const QList<PelorinContact>& contacts, const QStringList& favoriteOrder,
                                      const QString& noName);

// ---- the contact search ----------------------------------------------------------

struct ContactSearchItem {
  QString id;
  QString name;
  QString avatarUrl;
  bool isFavorite = false;
};

// The items with their lower-cased names and their name order kept, so a
// keystroke only searches and buckets.
class ContactSearchIndex {
 public:
  explicit ContactSearchIndex(QList<ContactSearchItem> items = {});
  const QList<ContactSearchItem>& items() const { return _items; }
  // Indexes into items(): the query trimmed and lower-cased; empty matches
  // all. Favourites first, then the earlier match, then the name. A query
  // that contains the previous one searches only the previous matches.
  QList<int> results(const QString& query) const;

 private:
  QStringView lowered(int item) const;
  QList<ContactSearchItem> _items;
  // The lower-cased names one after another in one string (a search walks
  // one block of memory), each item's from _starts[i] to _starts[i + 1].
  QString _lowered;
  QList<qsizetype> _starts;
  QList<bool> _favorite;
  QList<int> _byName;  // item indexes in lower-cased name order
  // The previous query and its matches in name order.
  mutable QString _lastQuery;
  mutable QList<int> _lastMatches;
};

// The active row after a key: arrows wrap; none without results.
int movedSearchIndex(int index, int count, bool down);

// ---- invitations ----------------------------------------------------------------

struct InviteTexts {
  QString subject;
  QString body;
};
// The server's non-blank subject and body replace the defaults; with a blank
// body the default body carries the room link, so the invitation always holds
// the link when the server gave one.
InviteTexts invitationTexts(const vcapp::LinkReply& reply, const QString& defaultSubject, const QString& defaultBody);
enum class InviteChannelKind { sms, email };
// mailto: with the encoded address, subject (left out when empty) and body;
// sms: with only the address's digits and "+", and the body.
QString invitationUri(InviteChannelKind channel, const QString& address, const InviteTexts& texts);

// ---- the calls tab's top contacts ----

// For the row's width: the contacts shown (of count), whether the button
// after them is "All" (more) rather than "Add contact", and the equal gap
// before, between and after the 48 px cells.
struct TopContactsLayout {
  int shown = 0;
  bool more = false;
  qreal gap = 0;
};
TopContactsLayout topContactsLayout(qreal width, int contactCount);
// The first piece of the trimmed name split at white space (the trimmed name when none).
QString firstWord(const QString& name);

// ---- forms ----------------------------------------------------------------------

// One or more characters other than "@" and white space, "@", such
// characters, a dot, such characters.
bool isValidReportEmail(const QString& email);

enum class NameProblem { none, required, tooShort };
NameProblem nameProblem(const QString& text, std::optional<int> minLength);

}  // namespace app::people
