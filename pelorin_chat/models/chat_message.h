#pragma once
// The application's message record. Messages are immutable and shared: a
// ChatMessage is a handle to one set of fields, copies share them, and a
// change builds a new message (copyWith). Equality is identity.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "models/chat_enums.h"
#include "models/date_time.h"
#include "models/json_io.h"
#include "models/message_reaction.h"

namespace app {

class ChatMessage;
struct ChatMessageChanges;

// Shared by both JSON back ends (instantiated for JsonNode and SimdJsonNode,
// JsonBuilder and JsonTextWriter).
// `depth` counts the forwarded messages around this one: a chain longer than
// kMaxJsonDepth is unreadable (the message cache file's parser allows more).
template <typename Node>
ChatMessage readChatMessage(const Node& obj, int depth = 0);
template <typename Sink>
void writeChatMessage(Sink& sink, const ChatMessage& message);

struct ChatMessageFields {
  QString id;  // "local-..." until the server accepted it; "srv-..." when the server gave none
  QString chatId;
  std::optional<QString> userId;
  std::optional<QString> type;  // none for plain text; "reply", "file", "location", "contact", "forward", "system"
  std::optional<QString> meta;
  std::optional<QString> statusCode;  // "Undefined", "Updated", "Deleted"
  std::optional<QString> statusDescription;
  QString senderName;
  QString text;
  DateTime sentAt;
  DateTime updatedAt;
  bool isMe = false;
  ChatMessageState state = ChatMessageState::undefined;
  ChatMessageStatus status = ChatMessageStatus::undefined;
  LocalSendStatus localSendStatus = LocalSendStatus::none;
  std::optional<QString> localSendError;
  std::shared_ptr<const ChatMessage> forwardedMessage;
  std::optional<QString> clientToken;  // never stored
  QList<MessageReaction> reactions;
  bool starred = false;
};

class ChatMessage {
 public:
  // Builds a message; `updatedAt` should be set by the caller (readers default it to sentAt).
  explicit ChatMessage(ChatMessageFields fields);

  const ChatMessageFields& operator*() const { return *_d; }
  const ChatMessageFields* operator->() const { return _d.get(); }

  // Identity equality: the same shared record.
  friend bool operator==(const ChatMessage& a, const ChatMessage& b) { return a._d == b._d; }

  bool isLocal() const {
    const QString& id = _d->id;
    return id.size() >= 6 && id.front() == u'l' && id.startsWith(QLatin1String("local-"));
  }
  const ChatMessage* forwarded() const { return _d->forwardedMessage.get(); }

  using Changes = ChatMessageChanges;
  // An omitted change keeps the current value (so nothing is cleared to none).
  ChatMessage copyWith(const Changes& changes) const;

  Json toJson() const;
  // Throws JsonReadError on a missing required key, a bad date or a wrong type.
  static ChatMessage fromJson(const Json& json);

  // Timeline order: local messages after server ones, then by sentAt.
  // Negative, zero or positive like a comparator.
  static int compareTimeline(const ChatMessage& a, const ChatMessage& b);
  static bool timelineLess(const ChatMessage& a, const ChatMessage& b) { return compareTimeline(a, b) < 0; }

  // The first reaction of that user; none for an empty id.
  std::optional<MessageReaction> myReaction(const QString& userId) const;

 private:
  // The readers fill the shared record in place.
  template <typename Node>
  friend ChatMessage readChatMessage(const Node& obj, int depth);
  explicit ChatMessage(std::shared_ptr<const ChatMessageFields> d) : _d(std::move(d)) {}

  std::shared_ptr<const ChatMessageFields> _d;
};

// The fields copyWith can change; omitted ones keep their value.
struct ChatMessageChanges {
  std::optional<QString> text;
  std::optional<QString> meta;
  std::optional<ChatMessageState> state;
  std::optional<ChatMessageStatus> status;
  std::optional<QString> statusCode;
  std::optional<LocalSendStatus> localSendStatus;
  std::optional<QString> localSendError;
  std::optional<ChatMessage> forwardedMessage;
  std::optional<QString> clientToken;
  std::optional<QList<MessageReaction>> reactions;
  std::optional<bool> starred;
};

}  // namespace app
