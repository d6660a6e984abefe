/*
 * Looks up unknown senders, at most one running lookup per user, and calls onResolved when one is
 * found.
 */
#include "ui/chat_detail_screen/bubbles/sender_lookups.h"

#include "app_core_kit/fire_and_forget.h"

namespace app {

void SenderLookups::need(const QString& userId) {
  const QString id = userId.trimmed();
  if (id.isEmpty() || _running.contains(id) || !_resolve || (_recorded && _recorded(id))) return;
  _running.insert(id);
  fireAndForget(run(id), QStringLiteral("ChatDetail/senderLookup"));
}

QCoro::Task<> SenderLookups::run(QString userId) {
  // This copy stays readable after the wait, when the object may be gone; members are touched only
  // after checking it.
  const std::shared_ptr<bool> alive = _alive;
  QCoro::Task<bool> resolving = _resolve(userId);
  const bool found = co_await std::move(resolving);
  if (!*alive) co_return;
  _running.remove(userId);
  if (found && onResolved) onResolved();
}

}  // namespace app
