#pragma once
// Jumps of the chat screen: the notification jump that waits for this chat
// (taken at opening and whenever the notifier changes). Taking it resets the
// notifier and keeps the target for the list; the scroll to the target comes
// with the jumps issue.

#include <QObject>
#include <optional>

#include "domain/push/pel_message_push.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatJumps : public QObject {
  Q_OBJECT
 public:
  ChatJumps(ChatScreenCore& core, QObject* parent) : QObject(parent), _core(core) {}
  void _onPendingChatJump();
  // The last jump this screen took.
  const std::optional<PendingChatJump>& takenJump() const { return _taken; }

 private:
  ChatScreenCore& _core;
  std::optional<PendingChatJump> _taken;
};

}  // namespace app
