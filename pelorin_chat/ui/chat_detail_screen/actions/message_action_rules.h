#pragma once
// The decisions of acting on messages in the chat screen, without widgets:
// what a tap or a long press on a bubble does, which actions a message
// offers (print, pin, delete, edit, views), the text a quote puts into the
// composer, the chats a forward leaves out, and the name lookups of the
// screen. The screen's action part calls these and carries the result out.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "models/message_meta.h"

namespace app {

// What a tap on a bubble (or its media button) does; first match wins.
enum class MessageTapOutcome { jumpFromSearch, toggleSelection, ignore, enableHvFromPlaceholder, retrySheet, openMenu };
// What a long press does.
enum class MessageLongPressOutcome { jumpFromSearch, ignore, startSelection, toggleSelection };

struct MessageTapFacts {
  bool searchMode = false;
  bool selectionMode = false;
  bool deleted = false;
  bool hvPlaceholder = false;  // the placeholder of a secret message not decrypted here
  bool failed = false;         // an own message whose send failed
  bool readOnly = false;       // the chat is read-only
};
MessageTapOutcome decideMessageTap(const MessageTapFacts& facts);
MessageLongPressOutcome decideMessageLongPress(const MessageTapFacts& facts);

bool isDeletedMessage(const ChatMessage& message);
// An armoured text or a container file name.
bool isSecretMessage(const ChatMessage& message);

// The first string that is not blank, as it stands; "" when there is none.
QString firstNonEmpty(const QList<std::optional<QString>>& strings);

// The predicates of the record's slots; `chat` is the current chat (none when
// it is not in the state).
bool canPrintMessage(const ChatMessage& message);
bool canPinMessage(const ChatMessage& message, const std::optional<Chat>& chat);
bool canDeleteMessage(const ChatMessage& message, const std::optional<Chat>& chat, const QString& accountId);
bool offersEdit(const ChatMessage& message);
bool offersViews(const ChatMessage& message, const std::optional<Chat>& chat);
// Exactly one message without text whose file is a printable PDF prints as that PDF.
bool printsAsPdf(const QList<ChatMessage>& messages);
bool isPrintablePdf(const FileMessageMeta& meta);

// How a pin is set: a one-to-one P2P chat asks first (with a switch for both
// sides); elsewhere for all, except in the self chat.
enum class PinAsk { ask, forAll, forMe };
PinAsk pinAskFor(const Chat& chat, const QString& accountId);

// The composer text after quoting `selected` into `input`.
QString quotedComposerText(const QString& input, const QString& selected);

// The chats a message is never forwarded to: its own chat and, for a message
// of another user, the first one-to-one chat with that user.
QStringList forwardExcludeChatIdsFor(const ChatMessage& message, const QString& chatId, const AppData& data);
struct ForwardExclusions {
  QStringList chatIds;
  QStringList contactUserIds;
};
ForwardExclusions forwardExclusionsFor(const QList<ChatMessage>& messages, const QString& chatId, const AppData& data);

// The maps the name lookup reads: one-to-one chat titles and app contact names by user id.
struct UserNameMaps {
  QHash<QString, QString> chatTitles;
  QHash<QString, QString> contactNames;
};
UserNameMaps userNameMapsOf(const AppData& data);
// A member cache's name for a user id (empty when unknown).
using MemberNameLookup = std::function<QString(const QString& userId)>;
QString resolveDisplayNameByUserId(const QString& userId, const UserNameMaps& maps, const MemberNameLookup& memberName,
                                   const QString& fallbackName = QString());

}  // namespace app
