#pragma once
// Message selection of the chat screen: _selectedIds and the selected
// messages in timeline order; the selection hotkeys (Delete, copy, print)
// registered while the screen is shown. The actions on the selection come
// with the selection issue.

#include <QObject>
#include <QList>

#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/message_actions/multi_select_hotkeys.h"

namespace app {

class ChatSelection : public QObject {
  Q_OBJECT
 public:
  ChatSelection(ChatScreenCore& core, std::function<bool()> routeIsTopmost, QObject* parent);
  void toggle(const QString& messageId);
  void clear();
  // The selected messages among the shown ones, in their order.
  QList<ChatMessage> _selectedMessages(const QList<ChatMessage>& messages) const;
  MultiSelectHotkeys& _selectionHotkeys() { return _hotkeys; }

 private:
  ChatScreenCore& _core;
  MultiSelectHotkeys _hotkeys;
};

}  // namespace app
