/*
 * Changes the set of selected message ids in the screen's fields and asks the screen to rebuild
 * after a change. Selection mode has no flag of its own: it is on exactly while the set is not
 * empty. The hotkeys read that state through callbacks and pass keys to handlers that may be
 * unset, which counts as key not used.
 */
#include "ui/chat_detail_screen/parts/chat_selection.h"

#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

ChatSelection::ChatSelection(ChatScreenCore& core, std::function<bool()> routeIsTopmost, QObject* parent)
    : QObject(parent),
      _core(core),
      _hotkeys(MultiSelectHotkeys::Callbacks{
          .isSelecting = [this] { return _core.mounted() && _isSelectionMode(); },
          .isTopmost = std::move(routeIsTopmost),
          .onDelete = [this] { return onDeleteKey && onDeleteKey(); },
          .onCopy = [this] { return onCopyKey && onCopyKey(); },
          .onPrint = [this] { return onPrintKey && onPrintKey(); },
      }) {}

bool ChatSelection::_isSelectionMode() const { return !_core.fields()._selectedIds.isEmpty(); }

void ChatSelection::toggle(const QString& messageId) {
  QSet<QString>& ids = _core.fields()._selectedIds;
  // remove() tells whether the id was there. With {a} selected, toggling a empties the set and
  // ends selection mode, while toggling b gives {a, b}.
  if (!ids.remove(messageId)) {
    // Must come before the insert, while an empty set still shows that selection mode is starting.
    if (ids.isEmpty()) _hotkeys.touch();
    ids.insert(messageId);
  }
  _reactionToolbarMessageId.reset();
  _core.rebuild();
}

void ChatSelection::_toggleSelection(const ChatMessage& message) { toggle(message->id); }

void ChatSelection::_selectMessageFromMenu(const ChatMessage& message) {
  _hotkeys.touch();
  _core.fields()._selectedIds.insert(message->id);
  _reactionToolbarMessageId.reset();
  _reactionToolbarRect.reset();
  _core.rebuild();
}

void ChatSelection::_startSelectionWithToolbar(const ChatMessage& message) {
  _hotkeys.touch();
  _core.fields()._selectedIds.insert(message->id);
  _reactionToolbarMessageId = message->id;
  _reactionToolbarRect.reset();
  _core.rebuild();
}

void ChatSelection::_exitSelectionMode() {
  if (_core.fields()._selectedIds.isEmpty() && !_reactionToolbarMessageId) return;
  _core.fields()._selectedIds.clear();
  _reactionToolbarMessageId.reset();
  _core.rebuild();
}

void ChatSelection::removeIds(const QSet<QString>& ids) {
  QSet<QString>& selected = _core.fields()._selectedIds;
  // Compared by size, so ids that were not selected cause no rebuild.
  const qsizetype before = selected.size();
  selected.subtract(ids);
  if (selected.size() != before) _core.rebuild();
}

QList<ChatMessage> ChatSelection::_selectedMessages(const QList<ChatMessage>& messages) const {
  QList<ChatMessage> out;
  const QSet<QString>& ids = _core.fields()._selectedIds;
  if (ids.isEmpty()) return out;
  // Walks the messages and not the set, because a QSet has no order. Selected ids missing from the
  // given list are left out.
  for (const ChatMessage& m : messages) {
    if (ids.contains(m->id)) out.append(m);
  }
  return out;
}

}  // namespace app
