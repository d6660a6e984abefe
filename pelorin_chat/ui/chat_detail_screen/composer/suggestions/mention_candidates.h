#pragma once
// Who the mention picker lists for an "@" query: the chat's members in member
// order (the own user left out), named from the app contacts, the one-to-one
// chats and the members earlier look-ups resolved, kept when the query (or
// the query as typed in the other keyboard layout) occurs in the name or the
// user id, in any case. Rebuilt from the state on each call: no cache.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "state/realtime/people_caches.h"

namespace app::composer {

struct MentionCandidate {
  QString userId;
  QString name;       // may be empty
  QString avatarUrl;  // may be empty
  std::optional<QString> matchedQuery;  // none when there was no query
  friend bool operator==(const MentionCandidate&, const MentionCandidate&) = default;
};

// The text as meant when it was typed in the wrong keyboard layout; none when
// it reads as typed.
using LayoutConversion = std::function<std::optional<QString>(const QString&)>;
// The converter over "en", "ru-mac" and "ru" (the layout conversion's set).
LayoutConversion standardLayoutConversion();

// The converted text trimmed and lower-cased; none when the conversion finds
// nothing, fails or gives an empty text.
std::optional<QString> autoConvertedLayout(const QString& text, const LayoutConversion& convert);
// The trimmed, lower-cased query and its layout variant when that differs;
// nothing for an empty query (every member matches).
QStringList mentionMatchQueries(const QString& query, const LayoutConversion& convert);

struct MentionSources {
  const AppData* data = nullptr;
  const QHash<QString, ResolvedMember>* resolved = nullptr;
  LayoutConversion convert;
};
// The names and avatars known locally, by user id: an app contact's, else a
// one-to-one chat's title and icon (the last such chat in the list), else a
// resolved member's.
class MentionNameIndex {
 public:
  MentionNameIndex(const AppData& data, const QHash<QString, ResolvedMember>* resolved);
  struct Entry {
    QString name;
    QString avatarUrl;
  };
  Entry lookup(const QString& userId) const;

 private:
  QString _me;
  QHash<QString, Entry> _contacts;
  QHash<QString, Entry> _oneToOne;
  const QHash<QString, ResolvedMember>* _resolved;
};

// None when there is no chat or it is not a multi-user chat.
QList<MentionCandidate> collectMentionCandidates(const std::optional<Chat>& chat, const MentionSources& sources,
                                                 const QString& query);

// The last 6 characters of an id longer than 6, else the id.
QString mentionFallbackTail(const QString& userId);

// The text in pieces with the first case-insensitive occurrence of the query
// marked; one plain piece when the query is empty or absent.
struct HighlightPiece {
  QString text;
  bool marked = false;
  friend bool operator==(const HighlightPiece&, const HighlightPiece&) = default;
};
QList<HighlightPiece> highlightMatch(const std::optional<QString>& query, const QString& text);

}  // namespace app::composer
