#pragma once
// The memory of read and delivery marks already sent, and per-key serial
// chains that run asynchronous actions one after another.
//
// Keys begin with the chat id and "::": "c1::m5" (delivered, bulk read) or
// "c1::m5::1700000000000" (the read of one revision).

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace app {

class ReadDispatcher {
 public:
  ReadDispatcher();
  ~ReadDispatcher();

  // Runs the action after every action queued before it under the same key;
  // completes with the action and fails with its failure. A failed action
  // does not stop the ones queued after it.
  QCoro::Task<> serialise(QString key, std::function<QCoro::Task<>()> action);
  bool hasPendingChain(const QString& key) const;

  void rememberRead(const QString& key) { _readGuards.insert(key); }
  void forgetRead(const QString& key) { _readGuards.remove(key); }
  bool hasReadGuard(const QString& key) const { return _readGuards.contains(key); }
  void rememberDelivered(const QString& key) { _deliveredGuards.insert(key); }
  void forgetDelivered(const QString& key) { _deliveredGuards.remove(key); }
  bool hasDeliveredGuard(const QString& key) const { return _deliveredGuards.contains(key); }

  void clearDeliveredAndReadWithPrefix(const QString& prefix);
  // The revision keys of one message ("chat::message::..."); the two-part key stays.
  void clearReadGuardsForMessage(const QString& chatId, const QString& messageId);

 private:
  struct Link;
  QSet<QString> _readGuards;
  QSet<QString> _deliveredGuards;
  QHash<QString, std::shared_ptr<Link>> _chains;
  // Expires with the dispatcher: a queued action that ends after its owner is gone touches nothing.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace app
