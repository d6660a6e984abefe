#pragma once
// The deep-link dispatcher: every link that reaches the application (the
// platform's initial link and later links, the native stream) becomes one
// action. The same link delivered twice within 2 s is processed once.
//
// What a link may start without the user: a reviewer sign-in from a link is
// asked first; a call room link waits until the application is unlocked and
// asks before joining; a chat link waits until the application is unlocked.

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "utils/links/pelorin_links.h"

namespace app {

class Clock;

// What the dispatcher starts; each is optional (an absent one does nothing).
struct DeepLinkActions {
  // Whether the saved state is known yet, and whether someone is signed in.
  std::function<bool()> authBootstrapped;
  std::function<bool()> isLoggedIn;
  std::function<QCoro::Task<>()> waitUntilUnlocked;
  // Asks the user; true to go on.
  std::function<QCoro::Task<bool>(QString code)> confirmReviewerSignIn;
  std::function<QCoro::Task<bool>(qint64 roomId)> confirmJoinRoom;
  std::function<void(QString code)> loginWithReviewerCode;
  std::function<QCoro::Task<>(qint64 roomId)> answerRoom;
  std::function<QCoro::Task<>(QString link)> processInviteLink;
  std::function<QCoro::Task<>(QString userId)> openUser;
  std::function<QCoro::Task<>(QString chatId)> openChat;
  std::function<void(QString chatId)> logChatLink;
  std::function<void()> bringToFront;
  std::function<QCoro::Task<>(int version)> openHvConnect;
  // The pending browser sign-in callback: taken (cleared) before it is called.
  std::function<std::function<void(QString)>()> takePendingBrowserCallback;
  std::function<void(QString line)> print;
};

class DeepLinkDispatcher : public QObject {
  Q_OBJECT
 public:
  DeepLinkDispatcher(Clock& clock, DeepLinkActions actions, LinkHosts hosts = LinkHosts::current(),
                     QObject* parent = nullptr);

  // Processes one link; the flows it starts run on without being awaited.
  void process(const QUrl& uri);
  // A text from the native stream: dropped silently when it is no URI.
  void processText(const QString& text);

 private:
  QCoro::Task<> loginAs(QString code);
  QCoro::Task<> joinRoom(qint64 roomId);
  // Runs the action once the application is unlocked.
  QCoro::Task<> afterUnlock(std::function<QCoro::Task<>()> action);
  QCoro::Task<> openChat(QString chatId);
  QCoro::Task<> openUser(QString userId);
  QCoro::Task<> hvConnect(int version);
  QCoro::Task<bool> waitForBootstrap();
  void start(QCoro::Task<> task, const QString& what);
  void print(const QString& line) const;

  Clock& _clock;
  DeepLinkActions _actions;
  LinkHosts _hosts;
  std::optional<QUrl> _lastUri;
  qint64 _lastAtMs = 0;
  bool _hvBusy = false;
};

}  // namespace app
