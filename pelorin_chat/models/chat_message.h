#pragma once
// The application's message record. Messages are immutable and shared: a
// ChatMessage is a handle to one set of fields, copies share them, and a
// change builds a new message (copyWith). Equality is identity.
//
// A message read from the message cache file holds its id, chat and sent
// time at once; the rest of its fields are read from its stored text the
// first time any of them is asked for (on any thread), since most cached
// messages are never shown in a session.

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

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
class SimdJsonNode;
// A run of messages as the message cache file stores them, with their
// records: each message reads the rest of its fields from its own text when
// first asked for, and a save writes that text again. The records live and
// go with the run, which the last of its messages frees.
class StoredMessageRun {
 public:
  struct Element {
    std::string_view text;
    // Fewer than the parser's padding of readable bytes follow the text:
    // it is copied to be parsed.
    bool needsCopy = false;
  };
  virtual ~StoredMessageRun();
  // The text of the run's message `index`.
  virtual Element element(size_t index) const = 0;

 protected:
  // Room for the records of `messages` messages.
  explicit StoredMessageRun(size_t messages);

 private:
  friend ChatMessage readStoredChatMessage(const SimdJsonNode& obj, const std::shared_ptr<StoredMessageRun>& run,
                                           size_t index);
  struct Records;
  std::unique_ptr<Records> _records;
};

// A message of the cache file, `obj` parsed from the text of message `index`
// of `run`: its id, chat and sent time kept now, every other field checked
// now (it throws JsonReadError as readChatMessage does) and read from the
// text when first asked for. Written again, it is written as that text.
ChatMessage readStoredChatMessage(const SimdJsonNode& obj, const std::shared_ptr<StoredMessageRun>& run, size_t index);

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

  const ChatMessageFields& operator*() const { return fields(); }
  const ChatMessageFields* operator->() const { return &fields(); }

  // The fields every message holds from the start: reading them never reads
  // the rest of a stored message (the cache's grouping, ordering and pruning
  // read only these, and the scans for failed sends).
  const QString& id() const { return _d->id; }
  const QString& chatId() const { return _d->chatId; }
  const DateTime& sentAt() const { return _d->sentAt; }
  bool isMe() const { return _d->isMe; }
  LocalSendStatus localSendStatus() const { return _d->localSendStatus; }
  // Whether the rest of the fields are still to be read from the stored text.
  bool isStored() const { return _d->fields.load(std::memory_order_acquire) == nullptr; }

  // Identity equality: the same shared record.
  friend bool operator==(const ChatMessage& a, const ChatMessage& b) { return a._d == b._d; }

  bool isLocal() const {
    const QString& id = _d->id;
    return id.size() >= 6 && id.front() == u'l' && id.startsWith(QLatin1String("local-"));
  }
  const ChatMessage* forwarded() const { return fields().forwardedMessage.get(); }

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
  // What every message holds, and its fields: a built message's own from
  // the start (BuiltRecord), a stored one's once read from its text. A
  // stored message holds no more until then.
  struct Record {
    QString id;
    QString chatId;
    DateTime sentAt;
    bool isMe = false;
    LocalSendStatus localSendStatus = LocalSendStatus::none;
    mutable std::atomic<const ChatMessageFields*> fields = nullptr;
    // A stored message's run (which holds this record) and place in it.
    const StoredMessageRun* run = nullptr;
    size_t indexInRun = 0;
    mutable std::unique_ptr<const ChatMessageFields> readFields;
  };
  struct BuiltRecord;

  const ChatMessageFields& fields() const {
    const ChatMessageFields* f = _d->fields.load(std::memory_order_acquire);
    if (!f) [[unlikely]] f = readStoredFields();
    return *f;
  }
  const ChatMessageFields* readStoredFields() const;

  // The cache file's reader makes stored records; a save writes their text.
  friend ChatMessage readStoredChatMessage(const SimdJsonNode& obj, const std::shared_ptr<StoredMessageRun>& run,
                                           size_t index);
  friend class StoredMessageRun;
  template <typename Sink>
  friend void writeChatMessage(Sink& sink, const ChatMessage& message);
  explicit ChatMessage(std::shared_ptr<const Record> d) : _d(std::move(d)) {}

  std::shared_ptr<const Record> _d;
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
