/*
 * Keeps the trimmed id of one foreground chat and reports it to a callback, if one is set.
 */
#include "domain/push/pel_message_push.h"

namespace app {

void ForegroundChatPush::registerForegroundChat(const QString& chatId) {
  _foreground = chatId.trimmed();
  if (_setForeground) _setForeground(_foreground);
}

void ForegroundChatPush::unregisterForegroundChat(const QString& chatId) {
  // When b has replaced a, a late unregister of a changes nothing.
  if (_foreground.isEmpty() || _foreground != chatId.trimmed()) return;
  _foreground.clear();
  if (_setForeground) _setForeground(QString());
}

QCoro::Task<> ForegroundChatPush::clearChatNotifications(QString chatId) {
  (void)chatId.trimmed();
  co_return;
}

}  // namespace app
