#include "ui/chat_detail_screen/parts/chat_selection.h"

#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

ChatSelection::ChatSelection(ChatScreenCore& core, std::function<bool()> routeIsTopmost, QObject* parent)
    : QObject(parent),
      _core(core),
      _hotkeys(MultiSelectHotkeys::Callbacks{
          .isSelecting = [&core] { return core.mounted() && !core.fields()._selectedIds.isEmpty(); },
          .isTopmost = std::move(routeIsTopmost),
          .onDelete = {},
          .onCopy = {},
          .onPrint = {},
      }) {}

void ChatSelection::toggle(const QString& messageId) {
  QSet<QString> next = _core.fields()._selectedIds;
  if (!next.remove(messageId)) next.insert(messageId);
  _core.fields()._selectedIds = next;
  _core.rebuild();
}

void ChatSelection::clear() {
  if (_core.fields()._selectedIds.isEmpty()) return;
  _core.fields()._selectedIds.clear();
  _core.rebuild();
}

QList<ChatMessage> ChatSelection::_selectedMessages(const QList<ChatMessage>& messages) const {
  QList<ChatMessage> out;
  const QSet<QString>& ids = _core.fields()._selectedIds;
  for (const ChatMessage& m : messages) {
    if (ids.contains(m->id)) out.append(m);
  }
  return out;
}

}  // namespace app
