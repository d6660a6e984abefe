#include "ui/chat_detail_screen/parts/chat_search.h"

#include "domain/hv/hv_helpers.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app {

void ChatSearch::enter() {
  if (_core.fields()._searchMode) return;
  _core.fields()._searchMode = true;
  _core.rebuild();
}

void ChatSearch::exit() {
  ChatScreenFields& f = _core.fields();
  if (!f._searchMode) return;
  f._searchMode = false;
  f._searchQuery.clear();
  _core.rebuild();
}

void ChatSearch::setQuery(const QString& query) {
  if (_core.fields()._searchQuery == query) return;
  _core.fields()._searchQuery = query;
  _core.rebuild();
}

bool ChatSearch::filtering() const { return _core.fields()._searchMode && !_core.fields()._searchQuery.isEmpty(); }

QList<ChatMessage> ChatSearch::_searchResults(const QList<ChatMessage>& messages, const QString& query,
                                              bool secretMode) const {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return messages;
  QList<ChatMessage> out;
  for (const ChatMessage& m : messages) {
    const QString text = hvTextAsShown(_core.ports().hv, m->text, secretMode);
    if (text.toLower().contains(q)) out.append(m);
  }
  return out;
}

}  // namespace app
