#pragma once
// The decisions of the chat screen's app bar, without widgets: the pinned
// bar (which pinned message it shows and where a tap moves it), the rows of
// the strip under the bar and their heights, the last item of the chat menu,
// the second line of the title (last seen, typing, group online count), the
// contact's name and the invitation put into the composer.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "models/app_data.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/last_activity.h"

namespace app {

// The chat's pinned messages that are not deleted, oldest first (none for no chat).
QList<ChatMessage> visiblePinnedMessages(const std::optional<Chat>& chat);

// What the pinned bar shows for the visible pinned messages (non-empty) and
// the id the screen keeps (none, or gone: the newest).
struct PinnedBarView {
  int index = 0;
  int count = 0;
  bool listButton = false;  // several: the list icon, one: the close icon
  // The id to keep after a tap on the banner: the next older one, the newest after the oldest.
  std::optional<QString> idAfterTap;
};
PinnedBarView pinnedBarView(const QList<ChatMessage>& pinned, const std::optional<QString>& keptId);
QString pinnedBarTitle(const AppLocalizations& texts, const PinnedBarView& view);

// The rows of the strip under the bar, in order, each with its height.
struct AppBarStripRow {
  enum class Kind { addToContacts, pinnedBar };
  Kind kind;
  int height;
};
constexpr int kAddToContactsRowHeight = 56;
constexpr int kPinnedBarRowHeight = 52;
// "Add to contacts" only in a p2P chat without a contact id and with a peer.
bool showsAddToContacts(const std::optional<Chat>& chat, const QString& contactId, const QString& peerUserId);
QList<AppBarStripRow> appBarStripRows(const std::optional<Chat>& chat, const QString& contactId,
                                      const QString& peerUserId);
int appBarStripHeight(const QList<AppBarStripRow>& rows);

// The chat menu's last item: leave a group the account does not own, delete a
// one-to-one chat, delete an owned group.
enum class ChatMenuLastItem { leaveGroup, deleteChat, deleteGroup };
ChatMenuLastItem chatMenuLastItem(const Chat& chat, const QString& accountId);

// The last-seen line: typing before online before the date.
struct LastActivityLine {
  enum class Kind { typing, online, loading, unknown, date };
  Kind kind = Kind::unknown;
  std::optional<QDateTime> date;
};
// `cached`: the cache's entry (an inner none: the server gave no date);
// `lastSeen`/`loading`: the line's own state.
LastActivityLine lastActivityLine(bool typing, bool online, const std::optional<std::optional<QDateTime>>& cached,
                                  const std::optional<QDateTime>& lastSeen, bool loading);
QString lastActivityText(const AppLocalizations& texts, const LastActivityLine& line, const QDateTime& now);

// Two records of a chat are the same but for the online participants (a
// presence change, or two that cancelled out).
bool onlyPresenceChanged(const Chat& before, const Chat& after);

// The typers of a chat as one text (sorted ids joined with "|") and back.
QString typersKey(const QSet<QString>& typers);
QStringList typersFromKey(const QString& key);

// Members: the trimmed, unique participant ids, the creator and the own id;
// online: the chat's online participants among them plus the own id.
struct GroupMembership {
  QStringList members;
  QSet<QString> online;
};
GroupMembership computeGroupMembership(const Chat& chat, const QString& ownUserId);

// A contact's name: the first app contact with the id, else the first phone contact; none for no id.
std::optional<QString> contactNameById(const AppData& data, const QString& id);

// The composer's text with the invitation: the invitation alone when the text
// is blank, else the text, a line feed and the invitation.
QString textWithInvite(const QString& text, const QString& invite);

// The peer's entry says the user has no app; false for chats that are not one-to-one.
struct PeerNoApp {
  QString peerId;
  bool cached = false;
  bool noApp = false;
};
PeerNoApp peerNoAppFacts(const std::optional<Chat>& chat, const QString& accountId,
                         const std::function<std::optional<bool>(const QString&)>& noAppOf);

}  // namespace app
