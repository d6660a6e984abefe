/*
 * Works out what the chat screen's app bar shows, with functions that keep no state and draw
 * nothing. Strip rows, pinned position and the last menu item come from the chat record and the
 * ids passed in. The line under the title takes two steps: lastActivityLine chooses a kind,
 * lastActivityText puts it into words. typersKey and typersFromKey belong together, the first
 * turning a set into a text that can be compared, the second reading the ids back.
 */
#include "ui/chat_detail_screen/app_bar/app_bar_rules.h"

#include <algorithm>

namespace app {

namespace {

bool isGroupOrChannel(ChatType t) {
  return t == ChatType::privateGroup || t == ChatType::publicGroup || t == ChatType::privateChannel ||
         t == ChatType::publicChannel;
}

}  // namespace

QList<ChatMessage> visiblePinnedMessages(const std::optional<Chat>& chat) {
  QList<ChatMessage> out;
  if (!chat) return out;
  for (const ChatMessage& m : (*chat)->pinnedMessages) {
    if (m->status != ChatMessageStatus::deleted) out << m;
  }
  return out;
}

// With three pinned messages and no kept id the index is 2, the newest, and a tap keeps the id at
// 1; from index 0 the tap wraps to 2. A kept id that is no longer pinned leaves the index at the
// newest.
PinnedBarView pinnedBarView(const QList<ChatMessage>& pinned, const std::optional<QString>& keptId) {
  PinnedBarView v;
  v.count = int(pinned.size());
  v.index = v.count - 1;
  if (keptId) {
    for (int i = 0; i < v.count; ++i) {
      if (pinned[i]->id == *keptId) v.index = i;
    }
  }
  v.listButton = v.count > 1;
  if (v.count > 1) {
    const int next = v.index == 0 ? v.count - 1 : v.index - 1;
    v.idAfterTap = pinned[next]->id;
  }
  return v;
}

QString pinnedBarTitle(const AppLocalizations& t, const PinnedBarView& v) {
  return v.count > 1 ? t.pinnedMessageNumbered(v.index + 1, v.count) : t.pinnedMessage();
}

bool showsAddToContacts(const std::optional<Chat>& chat, const QString& contactId, const QString& peerUserId) {
  return chat && (*chat)->type == ChatType::p2P && contactId.isEmpty() && !peerUserId.isEmpty();
}

QList<AppBarStripRow> appBarStripRows(const std::optional<Chat>& chat, const QString& contactId,
                                      const QString& peerUserId) {
  QList<AppBarStripRow> rows;
  if (showsAddToContacts(chat, contactId, peerUserId)) {
    rows << AppBarStripRow{AppBarStripRow::Kind::addToContacts, kAddToContactsRowHeight};
  }
  if (!visiblePinnedMessages(chat).isEmpty()) rows << AppBarStripRow{AppBarStripRow::Kind::pinnedBar, kPinnedBarRowHeight};
  return rows;
}

int appBarStripHeight(const QList<AppBarStripRow>& rows) {
  int h = 0;
  for (const AppBarStripRow& r : rows) h += r.height;
  return h;
}

ChatMenuLastItem chatMenuLastItem(const Chat& chat, const QString& accountId) {
  if (!isGroupOrChannel(chat->type)) return ChatMenuLastItem::deleteChat;
  return chat.isGroupOwnedBy(accountId.trimmed()) ? ChatMenuLastItem::deleteGroup : ChatMenuLastItem::leaveGroup;
}

LastActivityLine lastActivityLine(bool typing, bool online, const std::optional<std::optional<QDateTime>>& cached,
                                  const std::optional<QDateTime>& lastSeen, bool loading) {
  LastActivityLine line;
  if (typing) {
    line.kind = LastActivityLine::Kind::typing;
  } else if (online) {
    line.kind = LastActivityLine::Kind::online;
  } else if (loading && !cached) {
    line.kind = LastActivityLine::Kind::loading;
  } else {
    // A cache entry wins even when it holds no date, so an older lastSeen does not show through
    // and the line becomes unknown.
    line.date = cached ? *cached : lastSeen;
    line.kind = line.date ? LastActivityLine::Kind::date : LastActivityLine::Kind::unknown;
  }
  return line;
}

QString lastActivityText(const AppLocalizations& t, const LastActivityLine& line, const QDateTime& now) {
  switch (line.kind) {
    case LastActivityLine::Kind::typing: return t.chatTyping();
    case LastActivityLine::Kind::online: return t.onlineNow();
    case LastActivityLine::Kind::loading: return QStringLiteral("…");
    case LastActivityLine::Kind::unknown: return QStringLiteral("--:--");
    case LastActivityLine::Kind::date: return formatLastActivity(t, *line.date, now);
  }
  return {};
}

// Compares field by field without the online participants. A chat field that is not compared here
// can change and the two records still count as the same.
bool onlyPresenceChanged(const Chat& a, const Chat& b) {
  return a->id == b->id && a->title == b->title && a->iconUrl == b->iconUrl && a->participantIds == b->participantIds &&
         a->lastMessage == b->lastMessage && a->lastMessageAt == b->lastMessageAt && a->unreadCount == b->unreadCount &&
         a->lastMessageIsMe == b->lastMessageIsMe && a->lastMessageState == b->lastMessageState &&
         a->lastMessageId == b->lastMessageId && a->lastMessageType == b->lastMessageType &&
         a->lastMessageMeta == b->lastMessageMeta && a->type == b->type && a->readonly == b->readonly &&
         a->creator == b->creator && a->unreadReactionCount == b->unreadReactionCount &&
         a->pinnedMessages == b->pinnedMessages && a->clearedAt == b->clearedAt;
}

QString typersKey(const QSet<QString>& typers) {
  QStringList ids(typers.begin(), typers.end());
  // A set has no fixed order; sorted, the same typers give the same text, so equal keys mean no
  // change.
  ids.sort();
  return ids.join(QLatin1Char('|'));
}

QStringList typersFromKey(const QString& key) {
  // Splitting an empty text gives one empty id, which would look like somebody typing.
  if (key.isEmpty()) return {};
  return key.split(QLatin1Char('|'));
}

// Participants " u1 " and "u1" with creator u2 and own id me give three members. The members must
// be complete before the online ids are checked against them; the own id, unless blank, counts as
// online even when the chat does not list it.
GroupMembership computeGroupMembership(const Chat& chat, const QString& ownUserId) {
  GroupMembership g;
  auto add = [&](const QString& raw) {
    const QString id = raw.trimmed();
    if (!id.isEmpty() && !g.members.contains(id)) g.members << id;
  };
  for (const QString& id : chat->participantIds) add(id);
  add(chat->creator);
  add(ownUserId);
  for (const QString& id : chat->onlineParticipantIds) {
    if (g.members.contains(id.trimmed())) g.online.insert(id.trimmed());
  }
  if (!ownUserId.trimmed().isEmpty()) g.online.insert(ownUserId.trimmed());
  return g;
}

std::optional<QString> contactNameById(const AppData& data, const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  for (const PelorinContact& c : data.pelorinContacts) {
    if (c.id == id) return c.name;
  }
  for (const PhoneContact& c : data.phoneContacts) {
    if (c.id == id) return c.name;
  }
  return std::nullopt;
}

QString textWithInvite(const QString& text, const QString& invite) {
  if (text.trimmed().isEmpty()) return invite;
  return text + QLatin1Char('\n') + invite;
}

// The peer is the first participant that is neither empty nor the own id. It is returned even
// without a cache entry; cached then tells an entry of false from no entry at all.
PeerNoApp peerNoAppFacts(const std::optional<Chat>& chat, const QString& accountId,
                         const std::function<std::optional<bool>(const QString&)>& noAppOf) {
  PeerNoApp out;
  if (!chat || !isOneToOne((*chat)->type)) return out;
  const QString own = accountId.trimmed();
  for (const QString& id : (*chat)->participantIds) {
    if (!id.isEmpty() && id != own) {
      out.peerId = id;
      break;
    }
  }
  if (out.peerId.isEmpty() || !noAppOf) return out;
  if (const std::optional<bool> flag = noAppOf(out.peerId)) {
    out.cached = true;
    out.noApp = *flag;
  }
  return out;
}

}  // namespace app
