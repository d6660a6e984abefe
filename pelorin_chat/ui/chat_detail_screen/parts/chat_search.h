#pragma once
// Search in the chat: _searchMode and _searchQuery, and the shown list while
// the query is not empty (the messages whose text, lower-cased, holds the
// trimmed lower-cased query, in their order; in secret mode an armoured text
// is searched as its remembered plaintext).

#include <QObject>
#include <QList>

#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class HvService;

class ChatSearch : public QObject {
  Q_OBJECT
 public:
  ChatSearch(ChatScreenCore& core, QObject* parent) : QObject(parent), _core(core) {}
  void enter();
  void exit();
  void setQuery(const QString& query);
  bool filtering() const;
  QList<ChatMessage> _searchResults(const QList<ChatMessage>& messages, const QString& query, bool secretMode) const;
  void _trackSearchHead(const QList<ChatMessage>&) {}

 private:
  ChatScreenCore& _core;
};

}  // namespace app
