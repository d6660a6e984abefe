/*
 * Sorts incoming links by scheme, host and path, and starts at most one flow for each through the
 * callbacks in DeepLinkActions. Text is parsed into a URL first and joins the same path, with
 * calling cards as the fallback. Flows are coroutines nobody awaits, so they hold a QPointer to
 * the dispatcher and test it after a wait before touching members again. Sign-in and hv flows wait
 * for the saved state, while room, chat and user flows wait for the unlock.
 */
#include "ui/links/deep_link_handler.h"

#include <QDebug>
#include <QPointer>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "ui/sign_in/sign_in_redaction.h"

namespace app {

DeepLinkDispatcher::DeepLinkDispatcher(Clock& clock, DeepLinkActions actions, LinkHosts hosts, QObject* parent)
    : QObject(parent), _clock(clock), _actions(std::move(actions)), _hosts(std::move(hosts)) {}

// Both outputs get the redacted line, because links printed here can carry sign-in codes.
void DeepLinkDispatcher::print(const QString& line) const {
  const QString safe = redactSignInSecrets(line);
  if (_actions.print) _actions.print(safe);
  qInfo().noquote() << safe;
}

void DeepLinkDispatcher::start(QCoro::Task<> task, const QString& what) {
  fireAndForget(std::move(task), QStringLiteral("DeepLink/") + what);
}

void DeepLinkDispatcher::processText(const QString& text) {
  const QUrl uri(text.trimmed(), QUrl::StrictMode);
  if (uri.isValid() && !uri.scheme().isEmpty()) {
    process(uri);
    return;
  }
  // A calling card with the id in the host is no URL to the parser.
  if (auto payload = QrPayload::tryParse(text, _hosts); payload && payload->userId) {
    start(openUser(*payload->userId), QStringLiteral("openUser"));
  }
}

void DeepLinkDispatcher::process(const QUrl& uri) {
  const qint64 now = _clock.monotonicMs();
  // Only the immediately preceding link is compared. If it was processed at 10000 ms, a repeat at
  // 11999 is dropped and one at 12000 runs. A dropped repeat leaves _lastAtMs alone, so repeats
  // cannot stretch the window.
  if (_lastUri && *_lastUri == uri && now - _lastAtMs < 2000) {
    print(QStringLiteral("[DeepLink] duplicate delivery ignored: ") + uri.toString());
    return;
  }
  _lastUri = uri;
  _lastAtMs = now;

  // Tested before the host branches, since those return even when they find nothing to start.
  if (auto code = pelorinLoginAsCodeFromUri(uri, _hosts)) {
    start(loginAs(*code), QStringLiteral("loginAs"));
    return;
  }
  const QStringList segments = pathSegments(uri);
  if (uri.scheme() == u"https" && uri.host() == _hosts.productWebHost) {
    if (isPelorinJoinRoomPath(segments)) {
      if (auto room = extractRoomId(segments)) start(joinRoom(*room), QStringLiteral("joinRoom"));
    } else if (isPelorinCardPath(segments)) {
      const QString id = queryValue(uri, QStringLiteral("user-id")).value_or(QString()).trimmed();
      if (!id.isEmpty()) start(openUser(id), QStringLiteral("openUser"));
    }
    return;
  }
  if (uri.scheme() == u"https" && uri.host() == _hosts.inviteHost) {
    if (_actions.processInviteLink) start(_actions.processInviteLink(uri.toString(QUrl::FullyEncoded)), QStringLiteral("invite"));
    return;
  }
  // From here on only the application's own scheme is handled; web links to other hosts end here.
  if (uri.scheme() != u"pelorin") return;
  const QString host = uri.host();
  // Ends here without an action, so a token in such a link never reaches the browser callback
  // below.
  if (host == u"hv-ipc") return;
  if (host == u"hv-login") {
    if (_actions.bringToFront) _actions.bringToFront();
    return;
  }
  if (host == u"hv-connect") {
    if (_actions.bringToFront) _actions.bringToFront();
    bool ok = false;
    int version = queryValue(uri, QStringLiteral("v")).value_or(QString()).toInt(&ok);
    // A missing or non-numeric "v" counts as version 1; "v=3" gives 3.
    if (!ok) version = 1;
    start(hvConnect(version), QStringLiteral("hvConnect"));
    return;
  }
  if (host == u"minimaljoin" || host == u"joinroom") {
    if (auto room = extractRoomId(segments)) start(joinRoom(*room), QStringLiteral("joinRoom"));
    return;
  }
  if (host == u"chat") {
    const QString chatId = segments.isEmpty() ? QString() : segments.first();
    if (_actions.logChatLink) _actions.logChatLink(chatId);
    if (_actions.bringToFront) _actions.bringToFront();
    if (!chatId.isEmpty()) start(openChat(chatId), QStringLiteral("openChat"));
    return;
  }
  // Reached only by hosts not matched above. Without a pending callback the link is dropped, not
  // tried as a calling card.
  if (queryValue(uri, QStringLiteral("token"))) {
    std::function<void(QString)> callback =
        _actions.takePendingBrowserCallback ? _actions.takePendingBrowserCallback() : nullptr;
    if (callback) callback(uri.toString(QUrl::FullyEncoded));
    return;
  }
  if (auto payload = QrPayload::tryParse(uri.toString(QUrl::FullyEncoded), _hosts)) {
    if (payload->kind == QrPayloadKind::callingCard && payload->userId) {
      start(openUser(*payload->userId), QStringLiteral("openUser"));
    }
  }
}

// Polls up to 300 times with 100 ms pauses, about 30 s in all. Running out of tries also gives
// true, so callers must still check isLoggedIn themselves; false means only that the dispatcher
// was destroyed.
QCoro::Task<bool> DeepLinkDispatcher::waitForBootstrap() {
  QPointer<DeepLinkDispatcher> self(this);
  for (int i = 0; i < 300; ++i) {
    if (_actions.authBootstrapped && _actions.authBootstrapped()) break;
    Clock::SleepAwaiter pause = _clock.sleep(std::chrono::milliseconds(100));
    co_await pause;
    if (!self) co_return false;
  }
  co_return true;
}

QCoro::Task<> DeepLinkDispatcher::loginAs(QString code) {
  QPointer<DeepLinkDispatcher> self(this);
  auto waiting = waitForBootstrap();
  const bool alive = co_await std::move(waiting);
  if (!alive || !self) co_return;
  if (_actions.isLoggedIn && _actions.isLoggedIn()) {
    print(QStringLiteral("[DeepLink] login-as ignored: already logged in"));
    co_return;
  }
  // A link from outside never signs in without the user's yes.
  if (!_actions.confirmReviewerSignIn) co_return;
  auto asking = _actions.confirmReviewerSignIn(code);
  const bool yes = co_await std::move(asking);
  if (!self || !yes) co_return;
  // Asked again because a sign-in may have completed while the question was open.
  if (_actions.isLoggedIn && _actions.isLoggedIn()) co_return;
  if (_actions.loginWithReviewerCode) _actions.loginWithReviewerCode(code);
}

QCoro::Task<> DeepLinkDispatcher::joinRoom(qint64 roomId) {
  QPointer<DeepLinkDispatcher> self(this);
  if (_actions.waitUntilUnlocked) {
    auto unlocked = _actions.waitUntilUnlocked();
    co_await std::move(unlocked);
    if (!self) co_return;
  }
  // Both callbacks are needed before asking, so the user is never asked about a room that could
  // not then be answered.
  if (!_actions.confirmJoinRoom || !_actions.answerRoom) co_return;
  auto asking = _actions.confirmJoinRoom(roomId);
  const bool yes = co_await std::move(asking);
  if (!self || !yes) co_return;
  auto answering = _actions.answerRoom(roomId);
  co_await std::move(answering);
}

// The action is taken by value so that it lives in the coroutine frame until the task it returns
// has finished; a lambda coroutine would otherwise lose its captures. An empty action ends after
// the wait.
QCoro::Task<> DeepLinkDispatcher::afterUnlock(std::function<QCoro::Task<>()> action) {
  QPointer<DeepLinkDispatcher> self(this);
  if (_actions.waitUntilUnlocked) {
    auto unlocked = _actions.waitUntilUnlocked();
    co_await std::move(unlocked);
    if (!self) co_return;
  }
  if (!action) co_return;
  auto running = action();
  co_await std::move(running);
}

QCoro::Task<> DeepLinkDispatcher::openChat(QString chatId) {
  if (!_actions.openChat) return afterUnlock(nullptr);
  // The callback and id are copied into the lambda, so it does not depend on the dispatcher or on
  // this call's parameters.
  return afterUnlock([open = _actions.openChat, chatId] { return open(chatId); });
}

QCoro::Task<> DeepLinkDispatcher::openUser(QString userId) {
  if (!_actions.openUser) return afterUnlock(nullptr);
  return afterUnlock([open = _actions.openUser, userId] { return open(userId); });
}

QCoro::Task<> DeepLinkDispatcher::hvConnect(int version) {
  // One hv flow at a time: a second link is dropped while the first still waits or its
  // openHvConnect task runs.
  if (_hvBusy) co_return;
  _hvBusy = true;
  QPointer<DeepLinkDispatcher> self(this);
  try {
    auto waiting = waitForBootstrap();
    const bool alive = co_await std::move(waiting);
    if (alive && self && _actions.isLoggedIn && _actions.isLoggedIn() && _actions.openHvConnect) {
      auto opening = _actions.openHvConnect(version);
      co_await std::move(opening);
    }
  } catch (...) {
    // The flag is cleared on failure too, or every later hv link would be dropped. It is a member,
    // hence the check that the dispatcher still exists.
    if (self) _hvBusy = false;
    throw;
  }
  if (self) _hvBusy = false;
}

}  // namespace app
