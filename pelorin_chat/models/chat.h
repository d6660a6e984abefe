/*
 * Defines a chat as a handle on one read-only block of fields. The fields are filled in a
 * ChatFields, moved into a Chat, and from then on read through * and ->. A change yields a new
 * handle, so holders of the old one keep seeing the old values until they are given the new one.
 */
#pragma once
// The application's chat record: an immutable, shared value (identity
// equality) replaced through copyWith.

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "models/chat_enums.h"
#include "models/chat_message.h"
#include "models/date_time.h"
#include "models/json_io.h"

namespace app {

// The defaults matter: fromJson starts from them, so a field it does not assign keeps the value
// given here.
struct ChatFields {
  QString id;
  QString title;
  QString iconUrl;
  QList<QString> participantIds;
  QString lastMessage;
  DateTime lastMessageAt;
  int unreadCount = 0;
  QSet<QString> onlineParticipantIds;
  bool lastMessageIsMe = false;
  ChatMessageState lastMessageState = ChatMessageState::undefined;
  QString lastMessageId;
  QString lastMessageType;
  QString lastMessageMeta;
  ChatType type = ChatType::unknown;
  bool readonly = false;
  QString creator;
  int unreadReactionCount = 0;
  QList<ChatMessage> pinnedMessages;
  // Unset means no clearing time, and toJson then writes no key.
  std::optional<DateTime> clearedAt;
};

class Chat {
 public:
  explicit Chat(ChatFields fields);

  // The reference lives as long as some Chat shares the block, so do not keep one taken from a
  // temporary.
  const ChatFields& operator*() const { return *_d; }
  const ChatFields* operator->() const { return _d.get(); }
  // A copy equals its source, but the same JSON read twice gives two unequal chats.
  friend bool operator==(const Chat& a, const Chat& b) { return a._d == b._d; }

  // Unset keeps the old value. A field added here also needs its own line in copyWith.
  struct Changes {
    std::optional<QString> title;
    std::optional<QString> iconUrl;
    std::optional<QString> lastMessage;
    std::optional<DateTime> lastMessageAt;
    std::optional<int> unreadCount;
    std::optional<QSet<QString>> onlineParticipantIds;
    std::optional<bool> lastMessageIsMe;
    std::optional<ChatMessageState> lastMessageState;
    std::optional<QString> lastMessageId;
    std::optional<QString> lastMessageType;
    std::optional<QString> lastMessageMeta;
    std::optional<int> unreadReactionCount;
    std::optional<QList<ChatMessage>> pinnedMessages;
  };
  // id, participants, type, readonly, creator and clearedAt always carry over.
  Chat copyWith(const Changes& changes) const;

  Json toJson() const;
  static Chat fromJson(const Json& json);

  bool isPeerOnline(const QString& ownUserId) const;
  bool isMessagePinned(const QString& messageId) const;
  // Either part is enough, so a message with an id but no text still counts.
  bool hasLastMessage() const { return !_d->lastMessage.isEmpty() || !_d->lastMessageId.isEmpty(); }

  bool isSelfChatFor(const QString& userId) const;
  bool isGroupOwnedBy(const QString& userId) const;
  bool canDeleteOthersMessages(const QString& userId) const;

 private:
  // Null after the Chat has been moved from; such a chat must be assigned again before it is read.
  std::shared_ptr<const ChatFields> _d;
};

}  // namespace app

// A chat is one shared pointer, which holds no pointer into itself: lists of
// chats may move it bytewise.
Q_DECLARE_TYPEINFO(app::Chat, Q_RELOCATABLE_TYPE);
