#pragma once
// What one chat-list row shows, decided without painting: the subtitle by its
// priority (typing, draft, no messages, search hit, own prefix, preview), the
// time, the delivery mark, the badges and the row height of the row mode.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "models/chat.h"
#include "models/chat_draft.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/message_lines/typing_label.h"
#include "utils/mention_parser.h"

namespace app::home {

// "twoLine" or "threeLine" (anything else).
QString resolveChatListItemMode(const std::optional<QString>& stored);

enum class SubtitleKind { typing, draft, noMessages, searchHit, ownPrefix, preview };
enum class DeliveryMark { none, single, doubleGrey, doubleGreen };

struct ChatRowInput {
  Chat chat;
  std::optional<ChatDraft> draft;
  bool typing = false;
  QSet<QString> typingUserIds;  // of this chat, short and long typing together
  QString searchQuery;
  std::optional<QString> rowMode;
};

struct ChatRowTexts {
  QString title;
  QString time;  // empty without a last message
  DeliveryMark mark = DeliveryMark::none;
  SubtitleKind kind = SubtitleKind::preview;
  QString prefix;  // "Draft: ", "Me: " or "Draft" alone
  QString body;
  int subtitleLines = 2;
  int minHeight = 72;
  int unreadCount = 0;
  int reactionCount = 0;
};

struct ChatRowContext {
  AppLocalizations texts;
  QDateTime now;
  QString localeName;
  // A name for a user id (the app contacts); none when unknown.
  std::function<std::optional<QString>(const QString&)> nameOf;
  // Names of typers by internal id; none leaves them as "#" tails.
  TypingNameSource typingNames;
};

bool isGroupOrChannel(ChatType type);
bool isMultiUserType(ChatType type);

// The last message's summary line with its emoji ("📷 Photo"); users in the
// text are named by the resolver when one is given.
QString chatListItemPreviewText(const Chat& chat, const AppLocalizations& texts, const UserNameResolver& resolveName = {});
// The preview with the own prefix for groups and channels.
QString chatListItemSubtitle(const Chat& chat, const AppLocalizations& texts, const UserNameResolver& resolveName = {});
// The typing label: names the typing users of a multi-user chat (formatTypingLabel), else "typing…".
QString typingLabel(const ChatRowInput& input, const ChatRowContext& context);

// The marked pieces of a text for a search query: the kit's case-insensitive
// runs on the text as written, matches only.
struct TextPiece {
  int start = 0;
  int length = 0;
};
QList<TextPiece> searchHighlights(const QString& text, const QString& query);

ChatRowTexts chatRowTexts(const ChatRowInput& input, const ChatRowContext& context);

}  // namespace app::home
