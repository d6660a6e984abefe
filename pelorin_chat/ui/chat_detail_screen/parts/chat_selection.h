#pragma once
// Message selection of the chat screen: _selectedIds and the selected
// messages in timeline order, the target of the reaction toolbar (the
// long-pressed message and its measured rectangle), and the selection
// hotkeys (Delete, copy, print) registered while the screen is shown. Every
// start of selection mode touches the hotkeys, so the screen that selected
// last receives the keys.

#include <QObject>
#include <QList>
#include <QRectF>
#include <functional>
#include <optional>

#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/message_actions/multi_select_hotkeys.h"

namespace app {

class ChatSelection : public QObject {
  Q_OBJECT
 public:
  ChatSelection(ChatScreenCore& core, std::function<bool()> routeIsTopmost, QObject* parent);
  // By id, for the screen's own callers and tests (as _toggleSelection).
  void toggle(const QString& messageId);
  // _exitSelectionMode.
  void clear() { _exitSelectionMode(); }

  bool _isSelectionMode() const;
  // Removes a selected id, else adds it (touching the hotkeys when the set was
  // empty); the reaction toolbar hides either way.
  void _toggleSelection(const ChatMessage& message);
  // The menu's "Select": the id joins the set, no reaction toolbar.
  void _selectMessageFromMenu(const ChatMessage& message);
  // The long press that starts selection mode: the id selected and the
  // toolbar's target set (its rectangle measured after the frame).
  void _startSelectionWithToolbar(const ChatMessage& message);
  void _exitSelectionMode();
  // Drops ids (a deletion succeeded).
  void removeIds(const QSet<QString>& ids);

  // The selected messages among the given ones, in their order.
  QList<ChatMessage> _selectedMessages(const QList<ChatMessage>& messages) const;
  MultiSelectHotkeys& _selectionHotkeys() { return _hotkeys; }

  // The reaction toolbar's target and rectangle (list-area coordinates).
  std::optional<QString> _reactionToolbarMessageId;
  std::optional<QRectF> _reactionToolbarRect;

  // The key handlers; each answers whether it used the key.
  std::function<bool()> onDeleteKey, onCopyKey, onPrintKey;

 private:
  ChatScreenCore& _core;
  MultiSelectHotkeys _hotkeys;
};

}  // namespace app
