#pragma once
// Finding messages of a chat by the text a reader sees: mentions and card
// links by the user's name, files, locations, contacts and calls by their
// summary line, forwards by the forwarded text, and armoured secret-mode
// texts by their remembered plaintext (only in secret mode, only while the
// companion link is linked; nothing is decrypted here). The searchable texts
// are kept per message, so each further keystroke only compares.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "models/chat_message.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "utils/mention_parser.h"

namespace app {

// What the searchable text is made with.
struct MessageSearchSources {
  AppLocalizations texts;
  UserNameResolver resolveMentionName;
  UserNameResolver resolveCardLinkName;
  // The companion link as search sees it; left empty, no text is armoured.
  bool secretLinkLinked = false;
  std::function<bool(const QString& text)> looksArmored;
  // Its remembered plaintext of an armoured text (given trimmed); none when it has none.
  std::function<std::optional<QString>(const QString& armored)> cachedPlaintext;
};

// The searchable text of the message, trimmed; none when it cannot match.
std::optional<QString> chatMessageSearchText(const MessageSearchSources& sources, const ChatMessage& message,
                                             bool secretMode);

// The lower-cased searchable texts, kept per message record (a message
// keeps its record until it changes) and handed on to a new record of the
// same id when its content (text as searched, type, meta, sender side) is
// the same. An armoured text is looked up again each time, since its
// plaintext may arrive later.
class ChatMessageSearchTexts {
 public:
  const std::optional<QString>& lowered(const MessageSearchSources& sources, const ChatMessage& message, bool secretMode);
  // Names may have changed: every text is made again.
  void clear() {
    _byRecord.clear();
    _recordOfId.clear();
  }
  int computations() const { return _computations; }
  qsizetype size() const { return _byRecord.size(); }

 private:
  struct Entry {
    std::optional<ChatMessage> message;  // keeps the record alive, so its address stays unique
    bool armored = false;
    QString searched;  // the subject's text, or its plaintext
    bool secretMode = false;
    std::optional<QString> result;
  };
  QHash<const ChatMessageFields*, Entry> _byRecord;
  QHash<QString, const ChatMessageFields*> _recordOfId;
  int _computations = 0;
};

// The messages, in their order, whose searchable text holds the query
// (trimmed, case ignored); a blank query keeps them all.
QList<ChatMessage> filterChatMessagesByQuery(const MessageSearchSources& sources, ChatMessageSearchTexts& memo,
                                             const QList<ChatMessage>& messages, const QString& query, bool secretMode);

}  // namespace app
