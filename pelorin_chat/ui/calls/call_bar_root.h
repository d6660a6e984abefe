#pragma once
// The application's content in the call bar's host, fed by the call
// presenter: the bar stands over the content while a minimised audio call
// that no card shows is live, with the live session's state, and goes when
// the call ends, is expanded or moves into a card.

#include "app_core_kit/observable.h"
#include "ui/calls/call_controls.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>

namespace app {
class CallSession;
}

namespace app::calls {

// What the bar shows of the session.
CallBarState callBarStateOf(const CallSession& session);

// Keeps the host's bar in step with the presenter's session, minimised and
// card notifiers and the session's changes; a child of the host.
class CallBarFeed : public QObject {
  Q_OBJECT
 public:
  explicit CallBarFeed(CallBarHost* host);
  ~CallBarFeed() override;

 private:
  void follow(const std::shared_ptr<CallSession>& session);
  void refresh();
  CallBarHost* _host;
  Observable<CallBarState> _state;
  std::weak_ptr<CallSession> _session;
  QMetaObject::Connection _sessionChanges;
  int _listeners[3] = {};
};

// The root's content wrapped in a call bar host with its feed.
QWidget* wrapInCallBarHost(QWidget* content, QWidget* parent);

}  // namespace app::calls
