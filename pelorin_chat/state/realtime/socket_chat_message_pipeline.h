#pragma once
// The socket message pipeline: turns the payload of one "chat-message-action",
// "messageupdated", "messagedeleted" or system-notification event into one
// SocketChatMessageResult (typed chat server events, at most one message to
// show at once, at most one typing indicator to clear). It never touches the
// store; AppController applies the result.
//
// The readers are strict: a value of the wrong type counts as absent, texts
// and ids are capped (kMaxIdLength, kMaxTextLength) and a payload over
// kMaxPayloadKeys keys or kMaxPayloadBytes is refused as a whole, so a
// malformed event gives the empty result and is never half-applied.

#include <QList>
#include <QString>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <variant>

#include "models/chat_enums.h"
#include "models/chat_message.h"
#include "models/contacts.h"
#include "models/date_time.h"
#include "models/message_reaction.h"

namespace app {

using Payload = nlohmann::json;

struct UserPresenceChanged {
  QString userId;
  bool online = false;
};
struct ChatDeleted {
  QString chatId;
};
struct ChatCleared {
  QString chatId;
  std::optional<DateTime> clearedAt;  // UTC
};
struct ChatPinsChanged {
  QString chatId;
};
struct ChatUpdated {
  QString chatId;
};
struct MessageReceived {
  QString chatId;
};
struct MessageReactionsChanged {
  QString chatId, messageId;
};
struct MessageDeleted {
  QString chatId, messageId;
};
struct MessageEdited {
  QString chatId, messageId;
};
struct MessageStateChanged {
  QString chatId, messageId;
  ChatMessageState state = ChatMessageState::delivered;
  std::optional<QString> actionUserId;
};

using ChatServerEvent = std::variant<UserPresenceChanged, ChatDeleted, ChatCleared, ChatPinsChanged, ChatUpdated,
                                     MessageReceived, MessageReactionsChanged, MessageDeleted, MessageEdited,
                                     MessageStateChanged>;
QString eventTypeName(const ChatServerEvent& event);
QString eventText(const ChatServerEvent& event);
bool operator==(const ChatServerEvent& a, const ChatServerEvent& b);

struct SocketChatMessageResult {
  QList<ChatServerEvent> events;
  std::optional<ChatMessage> optimistic;
  std::optional<QString> clearTypingChatId;
  std::optional<QString> clearTypingUserId;
  bool isNoop() const { return events.isEmpty() && !optimistic && !clearTypingChatId; }
};

// What the message and reaction readers need from the controller.
struct SocketPayloadContext {
  qint64 accountInternalId = 0;
  QString accountQrId;
  const QList<PelorinContact>* contacts = nullptr;
  QString socketUserId;  // SocketIoService.myUserId
  // UserIdResolver: the cached public id of an internal id, and a resolution
  // started without waiting. Null when no resolver is registered.
  std::function<std::optional<QString>(qint64)> cachedPublicId;
  std::function<void(qint64)> startResolve;
};

inline constexpr int kMaxIdLength = 256;
inline constexpr int kMaxTextLength = 100000;
inline constexpr int kMaxPayloadKeys = 200;
inline constexpr qint64 kMaxPayloadBytes = 1 << 20;

// The payload checks of every event: an object, within the key count and
// the size. False (with the reason) for anything else.
bool payloadAcceptable(const Payload& payload, QString* reason = nullptr);

// _pickString: the first key whose value is a text or a number, trimmed, non-empty.
QString pickString(const Payload& payload, std::initializer_list<std::string_view> keys);
QString pickChatIdFromPayload(const Payload& payload);
QString pickMessageIdFromPayload(const Payload& payload);
// The payload's keys for the log (names only, capped).
QString payloadKeys(const Payload& payload);

// The pieces one after another, in one allocation: the intake's per-event log
// lines (QString::arg parses its pattern on every call).
inline QString joinedText(std::initializer_list<QStringView> pieces) {
  qsizetype size = 0;
  for (const QStringView p : pieces) size += p.size();
  QString out(size, Qt::Uninitialized);
  QChar* at = out.data();  // a new text held by no other: no copy
  for (const QStringView p : pieces) {
    if (p.isEmpty()) continue;
    std::memcpy(static_cast<void*>(at), p.data(), size_t(p.size()) * sizeof(QChar));
    at += p.size();
  }
  return out;
}

std::optional<ChatMessage> tryChatMessageFromSocketPayload(const Payload& payload, const QString& chatId,
                                                           const SocketPayloadContext& context);
std::optional<QList<MessageReaction>> tryReactionsFromSocketPayload(const Payload& payload,
                                                                    const SocketPayloadContext& context, DateTime nowUtc);

class SocketChatMessagePipeline {
 public:
  // The facts the message reader needs, as they are when an event comes.
  using Context = std::function<const SocketPayloadContext&()>;
  using ReadReactions = std::function<std::optional<QList<MessageReaction>>(const Payload&)>;
  // Log entries (label socketio, title "chat-message-action.handle").
  using Log = std::function<void(const QString& text)>;

  SocketChatMessagePipeline(Context context, ReadReactions readReactions, Log log);

  SocketChatMessageResult applyChatMessageAction(const Payload& payload) const;
  SocketChatMessageResult applySystemNotification(const Payload& payload) const;
  enum class Trivial { updated, deleted };
  SocketChatMessageResult applyTrivial(const Payload& payload, Trivial kind) const;

 private:
  Context _context;
  ReadReactions _readReactions;
  Log _log;
};

}  // namespace app
