// AppController: sign-out and the account operations.

#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>

#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "auth/auth_repository.h"
#include "config/debug_flags.h"
#include "data/app_repository/app_repository.h"
#include "data/file_transfer/file_uploader.h"
#include "domain/hv/hv_service.h"
#include "errors/api_error.h"
#include "models/name_and_value_meta_lookup.h"
#include "state/app_controller/app_controller_internal.h"
#include "state/wallet/wallet_cache.h"
#include "app_core_kit/limited_run.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace app {

namespace {

// Longest wait of a sign-out for the realtime connection to close. The timeout line logged in
// disconnectRealtime spells the same two seconds as fixed text, so both change together.
constexpr auto kRealtimeDisconnectLimit = std::chrono::milliseconds(2000);

// Logs a failure of a best-effort step and goes on.
template <typename Step>
QCoro::Task<> bestEffort(QString what, Step step) {
  try {
    // The step is called inside the try, so a throw before its task exists is caught like one from
    // the awaited task. Nothing is rethrown, which lets logout go on to its next clearing step.
    QCoro::Task<> running = step();
    co_await std::move(running);
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("logout: ") + what + QStringLiteral(" failed: ") +
                                   errorTextForm(std::current_exception()));
  }
}

// Clears the PIN and then the security flags, one after the other, as a single step for
// bestEffort: a throw from either is logged there under the one name clearPin.
QCoro::Task<> clearPinAndFlags() {
  QCoro::Task<> clearing = PinStore::instance().clearPin();
  co_await std::move(clearing);
  QCoro::Task<> flags = SecurityFlags::clear();
  co_await std::move(flags);
}

}  // namespace

// ---- sign-out ---------------------------------------------------------------------

QCoro::Task<> AppController::disconnectRealtime() {
  if (!_deps.realtime) co_return;
  // Shared ownership, because the timer callback and the background disconnect can both still hold
  // the race after this coroutine has stopped waiting for it.
  auto race = std::make_shared<LimitedRun>();
  QFuture<bool> future = race->done.future();
  const TimerId limit = _deps.clock->startTimer(kRealtimeDisconnectLimit, [race] { race->settle(false); });
  // The disconnect is started as background work instead of being awaited here. A close that takes
  // longer than the limit goes on by itself while the sign-out continues.
  startBackground(runToEnd(_deps.realtime->disconnect(), race), QStringLiteral("logout realtime disconnect"));
  const bool inTime = co_await future;
  _deps.clock->cancelTimer(limit);
  // False means the timer settled the race. True with a failure means the disconnect ended in time
  // but threw. Both are only logged, so a bad connection does not stop the sign-out.
  if (!inTime) {
    console(QStringLiteral("[AppController] logout realtime disconnect: TimeoutException after 0:00:02.000000"));
  } else if (race->failure) {
    console(QStringLiteral("[AppController] logout realtime disconnect: ") + errorTextForm(race->failure));
  }
}

QCoro::Task<> AppController::detachHvLink() {
  // The controller and the companion service are both watched, since either can be destroyed while
  // the server call is awaited. The check after that call comes before the first use of hv.
  QPointer<AppController> self(this);
  QPointer<HvService> hv(_deps.hv);
  // The address goes first: a companion that is unlinked but still named on
  // the server would be offered to peers as this account's.
  QCoro::Task<ErrorText> clearing = setAccountHvAddress(QString());
  const ErrorText refused = co_await std::move(clearing);
  // A refusal is logged and not returned: the unlink below is still tried when the server did not
  // clear the address.
  if (refused) appLog(LogLabel::app, QStringLiteral("logout: clear hv.address failed: ") + *refused);
  if (!self || !hv) co_return;
  try {
    QCoro::Task<> unlinking = hv->unlink();
    co_await std::move(unlinking);
    appLog(LogLabel::app, QStringLiteral("logout: HV unlinked"));
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("logout: HV unlink"), std::current_exception());
  }
}

// Runs in three stages: first the calls that act for the account (companion address, push,
// realtime), while its session id is still set; then the ids and the activation are dropped; last
// the local data is cleared and the signed-out state published. Moving a server call below the
// session reset would leave it without the session it speaks for.
QCoro::Task<> AppController::logout() {
  // One sign-out at a time: a second caller waits for the running one.
  if (_logoutRun) {
    QFuture<void> running = _logoutRun->done.future();
    co_await running;
    co_return;
  }
  auto run = std::make_shared<PendingRun>();
  // Set before the first co_await, so a second call that arrives while this one is suspended finds
  // the run and waits for it.
  _logoutRun = run;
  QPointer<AppController> self(this);
  appLog(LogLabel::app, QStringLiteral("logout: start"));
  // Replies and saves of work started before this point belong to the account that signs out.
  ++_signInGeneration;

  if (_deps.hv && _deps.hv->linked()) {
    QCoro::Task<> detaching = detachHvLink();
    co_await std::move(detaching);
    // Checked after each await of this method: the controller may have been destroyed meanwhile,
    // and the next step would touch its members.
    if (!self) co_return;
  }

  if (_deps.push) {
    QCoro::Task<> unsubscribing = unsubscribePushLogged(QStringLiteral("[AppController] logout push unsubscribe: "));
    co_await std::move(unsubscribing);
    if (!self) co_return;
  }

  QCoro::Task<> disconnecting = disconnectRealtime();
  co_await std::move(disconnecting);
  if (!self) co_return;

  if (_deps.account) {
    // The shared account and session holders are emptied by hand because they live outside the
    // document that is replaced below.
    _deps.account->accountId.reset();
    _deps.account->accountQrId.reset();
  }
  if (_deps.sessions) _deps.sessions->setCurrentSessionId(std::nullopt);

  // A throw from the activation reset is logged and the clearing goes on, so the local data is
  // cleared in that case too.
  try {
    QCoro::Task<> resetting = _deps.auth->resetActivation();
    co_await std::move(resetting);
    console(QStringLiteral("[AppController] logout: resetActivation completed"));
  } catch (...) {
    appLogError(LogLabel::app,
                QStringLiteral("logout: resetActivation failed: ") + errorTextForm(std::current_exception()));
  }
  if (!self) co_return;

  // From here on the activation is gone: every clearing step runs, each
  // failure is logged, and the signed-out state is published at the end.
  AppData empty = AppData::empty();
  // Theme and text scale are carried over from the current document, so the look of the app does
  // not change at sign-out. The remaining fields come from the empty document.
  empty.themeMode = _state.data().themeMode;
  empty.textScale = _state.data().textScale;
  empty.isLoggedIn = false;
  _signOutClearing = true;
  // The document saved here is the one published at the end, so after a successful save the file
  // and the state in memory agree.
  QCoro::Task<> saving = bestEffort(QStringLiteral("save empty document"), [this, empty] { return saveData(empty); });
  co_await std::move(saving);
  if (!self) co_return;
  QCoro::Task<> history = bestEffort(QStringLiteral("clear history cache"),
                                     [this] { return _deps.repository->saveHistoryCache({}); });
  co_await std::move(history);
  if (!self) co_return;
  if (_deps.preferences) {
    QCoro::Task<> wallet = bestEffort(QStringLiteral("clear wallet cache"),
                                      [this] { return clearWalletCache(*_deps.preferences); });
    co_await std::move(wallet);
    if (!self) co_return;
  }
  // Wallets are switched off whatever the old account had. applyWalletRole turns them on again for
  // an account whose roles include it.
  QCoro::Task<> walletFlag =
      bestEffort(QStringLiteral("wallet switch"), [] { return DebugFlags::setWalletsAvailable(false); });
  co_await std::move(walletFlag);
  if (!self) co_return;
  // Clears the marks in memory at once; the two preference removals it starts are not awaited
  // here.
  resetChatSessionCaches();
  QCoro::Task<> pin = bestEffort(QStringLiteral("clearPin"), [] { return clearPinAndFlags(); });
  co_await std::move(pin);
  if (!self) co_return;

  // Document, lock and PIN flag go out in one publish, so a listener does not see the empty
  // document together with the old lock state.
  AppState::Changes changes;
  changes.data = empty;
  changes.appUnlocked = false;
  changes.pinConfigured = false;
  // Work started while the sign-out ran was still the old account's.
  ++_signInGeneration;
  _signOutClearing = false;
  publish(_state.copyWith(changes));
  // The member is emptied before the promise finishes: a waiter resumed by it that calls logout
  // again starts a new run instead of waiting on this one. The local pointer keeps the promise
  // alive until then.
  _logoutRun.reset();
  run->done.finish();
}

void AppController::resetChatSessionCaches() {
  if (_deps.preferences) {
    // Both removals run in the background, which keeps this method synchronous: the sets and maps
    // below are empty when it returns.
    startBackground(_deps.preferences->remove(QStringLiteral("history_reverify_v2")), QStringLiteral("reset reverify"));
    startBackground(_deps.preferences->remove(QStringLiteral("chat_updates_since_v1")), QStringLiteral("reset cursor"));
  }
  _tailLoadedChatIds.clear();
  _mergeIndex.reset();
  _reconciledLastMessageIds.clear();
  _readPinnedUntilMicros.clear();
  // Timers are cancelled before their ids are dropped; without the ids a pending one could no
  // longer be stopped and would fire after the sign-out. The const view keeps the loop from
  // detaching the container.
  for (TimerId timer : std::as_const(_unreadReconcileTimers)) _deps.clock->cancelTimer(timer);
  _unreadReconcileTimers.clear();
  _unreadReconcileRerun.clear();
  _purgedReadDeletedAtMicros.clear();
  _unreadReactionsEpoch.clear();
  _messageInfoRefreshedAtMicros.clear();
  _reactionViewedAtMicros.clear();
  // The marks, the running reconciles and the banner queue belong to the
  // account that signs out: a next account in this process starts clean.
  _readDispatcher.clearDeliveredAndReadWithPrefix(QString());
  _unreadReconcileInFlight.clear();
  // Zero stands for no timer, so the id is set back to zero after the cancel and a repeated reset
  // cancels nothing.
  if (_readElsewhereBannerTimer) _deps.clock->cancelTimer(_readElsewhereBannerTimer);
  _readElsewhereBannerTimer = 0;
  _readElsewhereBannerIds.clear();
}

// ---- account ---------------------------------------------------------------------------

QCoro::Task<> AppController::setAccountName(QString name) {
  // The trimmed name is what is sent: "  Ann " goes out as "Ann". A name of spaces only ends here,
  // with no call and no error.
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) co_return;
  QPointer<AppController> self(this);
  QCoro::Task<vcapp::SetAccountNameResponse> call = _deps.api->setAccountName(trimmed);
  const vcapp::SetAccountNameResponse reply = co_await std::move(call);
  if (!self) co_return;
  // A refusal reaches the caller as an exception, unlike the avatar operations below, which return
  // the error as text.
  if (reply.result != 0) throw StateError(QStringLiteral("SetAccountName failed: %1").arg(reply.result));
  QString stored = trimmed;
  // The server's form of the name wins when the reply carries one; otherwise the name that was
  // sent is stored.
  if (reply.info && reply.info->name) stored = reply.info->name->trimmed();
  // The document is copied after the reply, not before the call, so changes made to it during the
  // wait are kept.
  AppData d = _state.data();
  d.accountName = stored;
  d.accountNameAssigned = true;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

// Works in two server steps: the file is uploaded, then its upload id is named as the avatar. An
// empty result means success, but also that nobody was signed in or that the fence fell during a
// wait, so such an abandoned change shows no error.
QCoro::Task<ErrorText> AppController::setAccountAvatar(QString path) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    // Thrown rather than returned, so a missing uploader leaves through the same catch as a failed
    // upload and gives back its message.
    if (!_deps.uploader) throw FileTransferException(-1, QStringLiteral("Upload service unavailable"));
    QCoro::Task<UploadedFile> uploading = _deps.uploader->uploadFile(path, std::nullopt, std::nullopt, nullptr);
    const UploadedFile uploaded = co_await std::move(uploading);
    if (!self) co_return std::nullopt;
    // The upload id arrives as text while the avatar call takes a number: "42" goes on as 42, and
    // "abc" ends here before the server is asked.
    const std::optional<qint64> uploadId = uploaded.uploadIdAsInt();
    if (!uploadId) co_return QStringLiteral("Upload returned non-numeric uploadId");
    QCoro::Task<vcapp::SetAccountAvatarResponse> call = _deps.api->setAccountAvatar(*uploadId);
    const vcapp::SetAccountAvatarResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    QCoro::Task<ErrorText> checking = errorTextUnlessOk(reply.result);
    const ErrorText error = co_await std::move(checking);
    // One return for two cases: a refusal passes its text on, and when only the fence has fallen
    // the text is empty and nothing is reported.
    if (error || !self) co_return error;
    const QString url = reply.url.value_or(QString()).trimmed();
    if (url.isEmpty()) co_return std::nullopt;
    // Both pictures are fetched afresh: the old one is gone, and the server may
    // hand out the new one under an address a cache already holds.
    const QString current = _state.data().accountAvatarUrl.trimmed();
    // When the old and new address are equal, the eviction below already covers it, so the picture
    // is evicted once.
    if (!current.isEmpty() && current != url) {
      QCoro::Task<> evictingOld = evict(current);
      co_await std::move(evictingOld);
      if (!self) co_return std::nullopt;
    }
    QCoro::Task<> evictingNew = evict(url);
    co_await std::move(evictingNew);
    if (!self) co_return std::nullopt;
    // Committed after the evictions: a screen that loads the published address must not be given
    // the picture cached under it.
    AppData d = _state.data();
    d.accountAvatarUrl = url;
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    co_return std::nullopt;
  } catch (const FileTransferException& error) {
    co_return error.message();
  } catch (...) {
    co_return getApiErrorMessageFromException(std::current_exception());
  }
}

// Clears the stored address only after the server has accepted the deletion; a refusal or an
// exception returns its text and leaves the document as it was.
QCoro::Task<ErrorText> AppController::deleteAccountAvatar() {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  QPointer<AppController> self(this);
  try {
    QCoro::Task<vcapp::DeleteAccountAvatarResponse> call = _deps.api->deleteAccountAvatar();
    const vcapp::DeleteAccountAvatarResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    QCoro::Task<ErrorText> checking = errorTextUnlessOk(reply.result);
    const ErrorText error = co_await std::move(checking);
    if (error || !self) co_return error;
    const QString current = _state.data().accountAvatarUrl.trimmed();
    if (!current.isEmpty()) {
      QCoro::Task<> evicting = evict(current);
      co_await std::move(evicting);
      if (!self) co_return std::nullopt;
    }
    AppData d = _state.data();
    d.accountAvatarUrl = QString();
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

QCoro::Task<> AppController::applyAccountPasswordAssigned(std::optional<vcapp::UserInfo> info) {
  AccountPasswordState state = info ? name_and_value_meta_lookup::passwordState(info->meta)
                                    : AccountPasswordState::unavailable;
  // Called after the server took a new password, so an unknown state counts as assigned. With no
  // info in the reply the state starts as unavailable and is stored as assigned; a state read from
  // the meta is kept.
  if (state == AccountPasswordState::unavailable) state = AccountPasswordState::assigned;
  AppData d = _state.data();
  d.accountPasswordState = state;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::setAccountPassword(QString newPassword, std::optional<QString> oldPassword) {
  QPointer<AppController> self(this);
  // An exception from the call goes to the caller, and the stored password state stays as it was.
  QCoro::Task<vcapp::SetAccountPasswordResponse> call = _deps.api->setAccountPassword(oldPassword, newPassword);
  const vcapp::SetAccountPasswordResponse reply = co_await std::move(call);
  if (!self) co_return;
  QCoro::Task<> applying = applyAccountPasswordAssigned(reply.info);
  co_await std::move(applying);
}

QCoro::Task<> AppController::resetAccountPassword(QString newPassword, QString taskId) {
  QPointer<AppController> self(this);
  QCoro::Task<vcapp::ResetAccountPasswordResponse> call = _deps.api->resetAccountPassword(taskId, newPassword);
  const vcapp::ResetAccountPasswordResponse reply = co_await std::move(call);
  if (!self) co_return;
  QCoro::Task<> applying = applyAccountPasswordAssigned(reply.info);
  co_await std::move(applying);
}

QCoro::Task<> AppController::checkAccountPasswordReset(std::optional<QString> taskId) {
  QCoro::Task<vcapp::CheckAccountPasswordResetResponse> call = _deps.api->checkAccountPasswordReset(taskId);
  co_await std::move(call);
}

// Reads and clears the offer in one step, so it is handed out once: a second call gives false
// until the flag is set again.
bool AppController::takePasswordResetOffer() { return std::exchange(_passwordResetOffer, false); }

// Time and count go into one commit, so a saved document does not hold one without the other.
QCoro::Task<> AppController::markAccountPasswordOffered(DateTime time) {
  AppData d = _state.data();
  d.accountPasswordOfferAt = time;
  d.accountPasswordOfferCount += 1;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<> AppController::markAccountNameOffered(DateTime time) {
  AppData d = _state.data();
  d.accountNameOfferAt = time;
  d.accountNameOfferCount += 1;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

QCoro::Task<PushEnsureResult> AppController::resubscribeToPush() {
  const SignInFence self = signInFence();
  if (!_deps.push) co_return PushEnsureResult::skipped;
  // Reads the state at each call instead of a copy taken now, so the push service sees what was
  // published between its own awaits.
  PushSubscription::Reader read = [this] { return _state.data(); };
  PushSubscription::Writer write = pushWriter();
  QCoro::Task<> unsubscribing = _deps.push->unsubscribe(read, write, _state.data().pushSubscribed);
  co_await std::move(unsubscribing);
  if (!self) co_return PushEnsureResult::skipped;
  AppData d = _state.data();
  // Published before subscribing again, so the reader passed to the next call no longer reports
  // the subscription that was just given up.
  d.pushSubscribed = false;
  publishData(std::move(d));
  QCoro::Task<PushEnsureResult> subscribing = _deps.push->ensureSubscribedWithFeedback(read, write);
  const PushEnsureResult result = co_await std::move(subscribing);
  co_return result;
}

QCoro::Task<> AppController::setBalanceHidden(bool hidden) {
  if (_state.data().balanceHidden == hidden) co_return;
  AppData d = _state.data();
  d.balanceHidden = hidden;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

// Role names are compared exactly, including case: "Tester" does not count.
bool AppController::isTesterFromRoles(const QList<QString>& roles) {
  return roles.contains(QStringLiteral("tester")) || roles.contains(QStringLiteral("developer"));
}

// A list without the wallet role switches wallets off. When the switch already stands right, the
// tab order is not touched.
QCoro::Task<> AppController::applyWalletRole(QList<QString> roles) {
  const bool enabled = roles.contains(QStringLiteral("wallet"));
  if (enabled == DebugFlags::walletsAvailable.value()) co_return;
  QCoro::Task<> switching = setWalletsFeatureEnabled(enabled);
  co_await std::move(switching);
}

QCoro::Task<> AppController::setWalletsFeatureEnabled(bool enabled) {
  QPointer<AppController> self(this);
  QCoro::Task<> flag = DebugFlags::setWalletsAvailable(enabled);
  co_await std::move(flag);
  if (!self) co_return;
  const QList<HomeTabId>& tabs = _state.data().homeTabsOrder;
  const bool hasWallet = tabs.contains(HomeTabId::wallet);
  if (enabled && !hasWallet) {
    // The wallet goes to the front: tabs A, B become wallet, A, B. Switching off takes it out and
    // leaves the order of the others.
    QList<HomeTabId> next{HomeTabId::wallet};
    next.append(tabs);
    QCoro::Task<> ordering = setHomeTabsOrder(next);
    co_await std::move(ordering);
  } else if (!enabled && hasWallet) {
    QList<HomeTabId> next = tabs;
    next.removeAll(HomeTabId::wallet);
    QCoro::Task<> ordering = setHomeTabsOrder(next);
    co_await std::move(ordering);
  }
}

}  // namespace app
