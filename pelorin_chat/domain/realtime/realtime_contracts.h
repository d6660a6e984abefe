#pragma once
// What the controller asks of the realtime layer and of the push
// subscription (filled from the service registry by the realtime layer's
// registration; without them the controller joins no rooms and subscribes
// nothing), and the connectivity flag its auto-retry follows.

#include <QString>
#include <QStringList>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "models/app_data.h"

namespace app {

class ChatRealtime {
 public:
  virtual ~ChatRealtime() = default;
  // Joins the socket rooms of the chats (ids already joined are skipped).
  virtual void joinChats(const QStringList& chatIds) = 0;
  virtual void leaveChat(const QString& chatId) = 0;
  // The chat the open chat screen registered as the one on screen.
  virtual bool isForegroundChat(const QString& chatId) const = 0;
  // Connects SignalR and socket.io to the endpoints the document holds.
  virtual void connect(const AppData& data) = 0;
  // Disconnects both channels (the caller bounds the wait).
  virtual QCoro::Task<> disconnect() = 0;
};

// The outcome of a subscription asked for by the user.
enum class PushEnsureResult { success, failure, skipped };

class PushSubscription {
 public:
  using Reader = std::function<AppData()>;
  using Writer = std::function<QCoro::Task<>(AppData)>;
  virtual ~PushSubscription() = default;
  // Subscribes the installation; writes the realtime endpoints of the reply
  // through the writer. Failures are only logged.
  virtual QCoro::Task<> ensureSubscribed(bool subscribed, Reader read, Writer write) = 0;
  // Unsubscribes when subscribed and a token is known; writes pushSubscribed
  // false and an empty VoIP token through the writer. Never throws.
  virtual QCoro::Task<> unsubscribe(Reader read, Writer write, bool subscribed) = 0;
  // Subscribes as ensureSubscribed does and tells the outcome: success only
  // when the server answered and the endpoints were written.
  virtual QCoro::Task<PushEnsureResult> ensureSubscribedWithFeedback(Reader read, Writer write) = 0;
};

// The connectivity service's online flag, registered under this type so that
// the controller need not know the service.
struct ConnectivityFlag {
  Observable<bool>* online = nullptr;
};

}  // namespace app
