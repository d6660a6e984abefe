/*
 * Queues asynchronous actions per key and clears remembered marks by key prefix. Each serialise
 * call puts its own Link into _chains and waits for the one it replaced, so the table holds just
 * the newest Link of a key.
 */
#include "state/read_dispatcher.h"

#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>

namespace app {

// The completion of one queued action.
struct ReadDispatcher::Link {
  QPromise<void> done;
};

ReadDispatcher::ReadDispatcher() = default;
ReadDispatcher::~ReadDispatcher() = default;

bool ReadDispatcher::hasPendingChain(const QString& key) const { return _chains.contains(key); }

QCoro::Task<> ReadDispatcher::serialise(QString key, std::function<QCoro::Task<>()> action) {
  std::shared_ptr<Link> previous = _chains.value(key);
  auto mine = std::make_shared<Link>();
  mine->done.start();
  _chains.insert(key, mine);
  const std::weak_ptr<int> alive = _alive;
  if (previous) {
    QFuture<void> before = previous->done.future();
    co_await before;  // its failure was already given to its own caller
    // With the dispatcher gone, the waiting action is dropped and its caller completes without a
    // failure; the link is still finished so that the next waiter resumes.
    if (alive.expired()) {
      mine->done.finish();
      co_return;
    }
  }
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) {
    mine->done.finish();
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  const auto it = _chains.constFind(key);
  // Removes the entry only while it is this call's own. With A and B queued, A finds B's link here
  // and leaves it, so a later C still waits for B.
  if (it != _chains.cend() && *it == mine) _chains.remove(key);
  mine->done.finish();
  if (failure) std::rethrow_exception(failure);
}

void ReadDispatcher::clearDeliveredAndReadWithPrefix(const QString& prefix) {
  const auto startsWith = [&](const QString& key) { return key.startsWith(prefix); };
  _readGuards.removeIf(startsWith);
  _deliveredGuards.removeIf(startsWith);
}

void ReadDispatcher::clearReadGuardsForMessage(const QString& chatId, const QString& messageId) {
  const QString prefix = chatId + QStringLiteral("::") + messageId + QStringLiteral("::");
  _readGuards.removeIf([&](const QString& key) { return key.startsWith(prefix); });
}

}  // namespace app
