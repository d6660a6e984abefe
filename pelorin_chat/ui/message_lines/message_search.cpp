/*
 * Turns messages into searchable text, remembers it and filters a list by a query. A text first
 * passes searchedText(), which swaps an armoured one for its plaintext, then searchTextFrom(),
 * which makes it what the reader sees. ChatMessageSearchTexts::lowered() keeps the lower-cased
 * outcome per record, and filterChatMessagesByQuery() compares against that.
 * chatMessageSearchText() takes the same two steps without the memo and keeps the case.
 */
#include "ui/message_lines/message_search.h"

#include <QStringMatcher>

#include "models/message_meta.h"
#include "ui/message_lines/message_chip_summary.h"
#include "utils/message_markdown.h"

namespace app {

namespace {

// The text that is searched: the subject's text, or the plaintext of an
// armoured one; none when an armoured text cannot be searched.
std::optional<QString> searchedText(const MessageSearchSources& sources, const QString& text, bool secretMode) {
  if (!sources.looksArmored || !sources.looksArmored(text)) return text;
  if (!sources.secretLinkLinked || !secretMode || !sources.cachedPlaintext) return std::nullopt;
  std::optional<QString> plain = sources.cachedPlaintext(text.trimmed());
  if (!plain || plain->isEmpty()) return std::nullopt;
  return plain;
}

const ChatMessageFields& subjectOf(const ChatMessage& message) {
  const ChatMessage* forwarded = message.forwarded();
  return forwarded ? **forwarded : *message;
}

// The text is handed in apart from the message because it may be the plaintext. The subject's type
// and meta decide between a summary line and stripped markdown, while isMe comes from the outer
// message even for a forward.
std::optional<QString> searchTextFrom(const MessageSearchSources& sources, const ChatMessage& message,
                                      const QString& text) {
  const ChatMessageFields& subject = subjectOf(message);
  QString out;
  if (isNonTextMessageContent(subject.meta, subject.type)) {
    out = summarizeMessageContent(sources.texts, subject.meta, sources.resolveCardLinkName, sources.resolveMentionName,
                                  text, subject.type, message->isMe)
              .text;
  } else {
    out = MessageMarkdown::strip(text, {sources.resolveCardLinkName, sources.resolveMentionName});
  }
  out = out.trimmed();
  if (out.isEmpty()) return std::nullopt;
  return out;
}

// Compares what goes into searchTextFrom() besides the text, which the caller compares itself.
// Type and meta are those of the forwarded message where there is one.
bool sameContent(const ChatMessageFields& a, const ChatMessageFields& b) {
  const ChatMessageFields& sa = a.forwardedMessage ? **a.forwardedMessage : a;
  const ChatMessageFields& sb = b.forwardedMessage ? **b.forwardedMessage : b;
  return a.isMe == b.isMe && (a.status == ChatMessageStatus::deleted) == (b.status == ChatMessageStatus::deleted) &&
         sa.type == sb.type && sa.meta == sb.meta;
}

}  // namespace

std::optional<QString> chatMessageSearchText(const MessageSearchSources& sources, const ChatMessage& message,
                                             bool secretMode) {
  if (message->status == ChatMessageStatus::deleted) return std::nullopt;
  const std::optional<QString> text = searchedText(sources, subjectOf(message).text, secretMode);
  if (!text) return std::nullopt;
  return searchTextFrom(sources, message, *text);
}

// The returned reference may point into the memo, so use it before the next call or clear():
// inserting and erasing can move entries.
const std::optional<QString>& ChatMessageSearchTexts::lowered(const MessageSearchSources& sources,
                                                              const ChatMessage& message, bool secretMode) {
  // Static, because a reference to it is returned.
  static const std::optional<QString> none;
  if (message->status == ChatMessageStatus::deleted) return none;
  const ChatMessageFields* key = &*message;
  const auto known = _byRecord.constFind(key);
  // The same record of a plain text: nothing can have changed.
  if (known != _byRecord.cend() && !known->armored) return known->result;
  const QString& raw = subjectOf(message).text;
  const bool armored = sources.looksArmored && sources.looksArmored(raw);
  const std::optional<QString> text = armored ? searchedText(sources, raw, secretMode) : std::optional<QString>(raw);
  // Nothing is stored here, so the next call asks again. An entry made earlier stays and serves
  // again when the same plaintext is back.
  if (!text) return none;
  if (known != _byRecord.cend() && known->secretMode == secretMode && known->searched == *text) return known->result;

  std::optional<QString> result;
  bool reused = false;
  if (const auto previous = _recordOfId.constFind(message->id); previous != _recordOfId.cend() && *previous != key) {
    if (const auto old = _byRecord.constFind(*previous); old != _byRecord.cend()) {
      // A new record with the same content (a reaction or read mark): the text made before still holds.
      if (old->armored == armored && old->searched == *text && (!armored || old->secretMode == secretMode) &&
          sameContent(**old->message, *message)) {
        result = old->result;
        reused = true;
      }
      // Each message id keeps a single entry. The erase may move others, so known must not be read
      // after it, and a reusable result has to be copied out before.
      _byRecord.erase(old);
    }
  }
  if (!reused) {
    ++_computations;
    result = searchTextFrom(sources, message, *text);
    if (result) *result = result->toLower();
  }
  _recordOfId.insert(message->id, key);
  Entry& entry = _byRecord[key];
  entry = Entry{message, armored, *text, secretMode, std::move(result)};
  return entry.result;
}

QList<ChatMessage> filterChatMessagesByQuery(const MessageSearchSources& sources, ChatMessageSearchTexts& memo,
                                             const QList<ChatMessage>& messages, const QString& query, bool secretMode) {
  const QString needle = query.trimmed().toLower();
  // A blank query also keeps deleted messages; with any other query they drop out, as they have no
  // searchable text.
  if (needle.isEmpty()) return messages;
  // Both sides are lower-cased already, so an exact comparison ignores case: the query " Foo "
  // becomes "foo" and finds "Food".
  const QStringMatcher matcher(needle, Qt::CaseSensitive);
  QList<ChatMessage> out;
  for (const ChatMessage& m : messages) {
    const std::optional<QString>& text = memo.lowered(sources, m, secretMode);
    if (text && matcher.indexIn(*text) >= 0) out.append(m);
  }
  return out;
}

}  // namespace app
