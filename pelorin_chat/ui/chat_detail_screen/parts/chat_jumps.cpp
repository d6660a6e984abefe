#include "ui/chat_detail_screen/parts/chat_jumps.h"

#include <QDebug>

#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app {

void ChatJumps::_onPendingChatJump() {
  if (!_core.mounted() || !_core.ports().push) return;
  auto& notifier = _core.ports().push->pendingChatJumpNotifier;
  const std::optional<PendingChatJump> pending = notifier.value();
  if (!pending || pending->chatId != _core.fields().chatId) return;
  _taken = pending;
  notifier.set(std::nullopt);
  qInfo().noquote() << "[ChatDetail/Jump] pending notification jump chatId=" + pending->chatId
                    << "messageId=" + pending->messageId.value_or(QString())
                    << "reactionId=" + pending->reactionId.value_or(QString());
}

}  // namespace app
