/*
 * Fills a ChatMessageFields from a server record and moves it into the ChatMessage. The sender is
 * settled first, because the name, the substitute id and the state depend on it. A forwarded
 * message goes through the same function again, and each reaction through
 * MessageReaction::fromApi, which may refuse it.
 */
#include "data/message_mapping/chat_message_from_api.h"

namespace app {

DateTime dateTimeFromApi(const ApiDateTime& value) {
  return value.isUtc() ? DateTime::utc(value.microsecondsSinceEpoch()) : DateTime::local(value.microsecondsSinceEpoch());
}

std::optional<MessageReaction> MessageReaction::fromApi(const vcapp::ChatMessageReaction& record) {
  return fromParts(record.id, record.messageId, record.symbol.value_or(QString()), record.name.value_or(QString()),
                   record.userId.value_or(QString()), dateTimeFromApi(record.created), dateTimeFromApi(record.updated));
}

ChatMessage chatMessageFromApi(const vcapp::ChatMessage& record, const QString& chatId,
                               const std::optional<QString>& ownUserId, const QList<PelorinContact>& contacts) {
  // The trimmed sender id decides isMe and the contact look-up; userId keeps
  // the text as the server sent it.
  const QString senderId = record.userId ? record.userId->trimmed() : QString();
  // Only the record's side is trimmed, so ownUserId has to come without padding.
  const bool isMe = !senderId.isEmpty() && ownUserId && senderId == *ownUserId;

  ChatMessageFields f;
  if (!isMe && !senderId.isEmpty()) {
    for (const PelorinContact& contact : contacts) {
      if (contact.id == senderId) {
        f.senderName = contact.name;
        break;
      }
    }
  }
  const bool hasId = record.id && !record.id->trimmed().isEmpty();
  // The substitute is built from the record alone, so mapping the same record again gives the same
  // id: created at 1000 by "bob" it is "srv-1000-bob". An id that is not blank is kept untrimmed.
  f.id = hasId ? *record.id
               : QStringLiteral("srv-%1-%2").arg(record.created.microsecondsSinceEpoch()).arg(senderId);
  f.chatId = chatId;
  f.userId = record.userId;
  f.type = record.type;
  f.meta = record.meta;
  f.statusCode = toXmlValue(record.status);
  f.text = record.text.value_or(QString());
  // Same instant, but marked as local time; reactions keep the zone kind they came with.
  f.sentAt = DateTime::local(record.created.microsecondsSinceEpoch());
  f.updatedAt = DateTime::local(record.updated.microsecondsSinceEpoch());
  f.isMe = isMe;
  // An incoming message the server has not given a state yet has at least
  // been created.
  f.state = !isMe && record.state == ChatMessageState::undefined ? ChatMessageState::created : record.state;
  f.status = record.status;
  // The copy belongs to no chat here, hence the empty chat id, while its sender is worked out
  // afresh.
  if (record.forwardedMessage) {
    f.forwardedMessage =
        std::make_shared<const ChatMessage>(chatMessageFromApi(*record.forwardedMessage, QString(), ownUserId, contacts));
  }
  if (record.reactions) {
    for (const vcapp::ChatMessageReaction& reaction : *record.reactions) {
      if (auto mapped = MessageReaction::fromApi(reaction)) f.reactions.append(std::move(*mapped));
    }
  }
  f.starred = record.starred;
  return ChatMessage(std::move(f));
}

}  // namespace app
