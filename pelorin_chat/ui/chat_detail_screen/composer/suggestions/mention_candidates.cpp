/*
 * Turns the text typed after "@" into the members to offer. collectMentionCandidates first derives
 * the match queries, then builds a MentionNameIndex from the app data, and passes the participants
 * and the creator through one filter that trims, deduplicates, names and matches them. The query
 * that matched travels with the candidate, so that highlightMatch can later mark it in the shown
 * name. The index borrows the resolved members by pointer, so that hash must outlive it.
 */
#include "ui/chat_detail_screen/composer/suggestions/mention_candidates.h"

#include <QSet>
#include <memory>

#include "keyboard_layout_converter/keyboard_layout_converter.h"

namespace app::composer {

// The closure owns the converter through a shared pointer, so copies of the returned function use
// the same converter and keep it alive.
LayoutConversion standardLayoutConversion() {
  auto converter = std::make_shared<const KeyboardLayoutConverter>();
  return [converter](const QString& text) -> std::optional<QString> {
    const std::optional<KeyboardLayoutConversion> found = converter->autoConvert(text);
    if (!found) return std::nullopt;
    return found->text;
  };
}

std::optional<QString> autoConvertedLayout(const QString& text, const LayoutConversion& convert) {
  if (!convert) return std::nullopt;
  std::optional<QString> converted;
  try {
    converted = convert(text);
  } catch (const std::exception&) {
    return std::nullopt;  // a failed conversion only drops the variant
  }
  if (!converted) return std::nullopt;
  QString variant = converted->trimmed().toLower();
  if (variant.isEmpty()) return std::nullopt;
  return variant;
}

QStringList mentionMatchQueries(const QString& query, const LayoutConversion& convert) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return {};
  QStringList queries{q};
  // An equal variant is dropped because it would only repeat the same search. The typed form stays
  // first, which gives it precedence when matching.
  if (const std::optional<QString> variant = autoConvertedLayout(q, convert); variant && *variant != q) {
    queries << *variant;
  }
  return queries;
}

MentionNameIndex::MentionNameIndex(const AppData& data, const QHash<QString, ResolvedMember>* resolved)
    : _me(data.accountQrId.trimmed()), _resolved(resolved) {
  _contacts.reserve(data.pelorinContacts.size());
  for (const PelorinContact& c : data.pelorinContacts) {
    const QString id = c.id.trimmed();
    if (!id.isEmpty()) _contacts.insert(id, {c.name, c.avatarUrl});
  }
  for (const Chat& c : data.chats) {
    if (c->type != ChatType::personal && c->type != ChatType::p2P) continue;
    for (const QString& id : c->participantIds) {
      // The chat's title stands for the other person, so the own id is skipped; otherwise the user
      // would be listed under a peer's name.
      if (!id.isEmpty() && id != _me) _oneToOne.insert(id, {c->title, c->iconUrl});
    }
  }
}

// Name and avatar are chosen independently: a contact with a name but no avatar keeps its name and
// takes the one-to-one chat's icon. An id found nowhere gives an entry with both fields empty.
MentionNameIndex::Entry MentionNameIndex::lookup(const QString& id) const {
  const auto contact = _contacts.constFind(id);
  const auto peer = _oneToOne.constFind(id);
  const ResolvedMember* resolved = nullptr;
  if (_resolved) {
    const auto r = _resolved->constFind(id);
    if (r != _resolved->constEnd()) resolved = &*r;
  }
  Entry e;
  if (contact != _contacts.constEnd() && !contact->name.isEmpty()) {
    e.name = contact->name;
  } else if (peer != _oneToOne.constEnd() && !peer->name.isEmpty()) {
    e.name = peer->name;
  } else if (resolved && !resolved->name.trimmed().isEmpty()) {
    e.name = resolved->name;
  }
  if (contact != _contacts.constEnd() && !contact->avatarUrl.isEmpty()) {
    e.avatarUrl = contact->avatarUrl;
  } else if (peer != _oneToOne.constEnd() && !peer->avatarUrl.isEmpty()) {
    e.avatarUrl = peer->avatarUrl;
  } else if (resolved) {
    e.avatarUrl = resolved->avatarUrl;
  }
  return e;
}

QList<MentionCandidate> collectMentionCandidates(const std::optional<Chat>& chat, const MentionSources& sources,
                                                 const QString& query) {
  if (!chat || !isMultiUser((*chat)->type) || !sources.data) return {};
  const QString me = sources.data->accountQrId.trimmed();
  const QStringList queries = mentionMatchQueries(query, sources.convert);
  const MentionNameIndex names(*sources.data, sources.resolved);

  QList<MentionCandidate> out;
  out.reserve((*chat)->participantIds.size() + 1);
  QSet<QString> seen;
  seen.reserve((*chat)->participantIds.size() + 2);
  // Seeding the set with the own id lets the duplicate test leave the user out as well.
  seen.insert(me);
  auto consider = [&](const QString& raw) {
    const QString id = raw.trimmed();
    if (id.isEmpty() || seen.contains(id)) return;
    // Recorded before matching, so a repeated id is not looked up again even if it was rejected.
    seen.insert(id);
    const MentionNameIndex::Entry local = names.lookup(id);
    MentionCandidate m{.userId = id, .name = local.name, .avatarUrl = local.avatarUrl};
    if (!queries.isEmpty()) {
      // The queries are lower-cased already: a case-blind search needs no lower-cased copies.
      for (const QString& q : queries) {
        if (m.name.contains(q, Qt::CaseInsensitive) || id.contains(q, Qt::CaseInsensitive)) {
          // Stays unset without a query, so nothing is marked. A match in the id alone also sets
          // it, and the name may then have nothing to mark.
          m.matchedQuery = q;
          break;
        }
      }
      if (!m.matchedQuery) return;
    }
    out << m;
  };
  // The members: participants, the creator, then the own id (left out here).
  for (const QString& id : (*chat)->participantIds) consider(id);
  // A creator who is also a participant was already seen and keeps the earlier position.
  consider((*chat)->creator);
  return out;
}

QString mentionFallbackTail(const QString& userId) {
  return userId.size() > 6 ? userId.right(6) : userId;
}

// Joining the pieces gives the text back: "be" in "Anna Bell" yields "Anna ", the marked "Be" and
// "ll". Empty pieces at either end are left out.
QList<HighlightPiece> highlightMatch(const std::optional<QString>& query, const QString& text) {
  if (!query || query->isEmpty()) return {{text, false}};
  const qsizetype i = text.toLower().indexOf(query->toLower());
  if (i < 0) return {{text, false}};
  QList<HighlightPiece> pieces;
  if (i > 0) pieces.append({text.left(i), false});
  pieces.append({text.mid(i, query->size()), true});
  if (i + query->size() < text.size()) pieces.append({text.mid(i + query->size()), false});
  return pieces;
}

}  // namespace app::composer
