/*
 * Keeps the blocked list in memory and sends the actions that change it. refresh replaces the
 * whole state, first with loading and then with the answer or the failure, and setState announces
 * each change. Overlapping refreshes are settled by a generation number, so the latest one wins. A
 * successful block or unblock waits for such a refresh before it returns, while a refusal or a
 * failed request comes back as text in the result.
 */
#include "ui/people/blocked_users_state.h"

#include <QDebug>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"

namespace app::people {

std::optional<bool> BlockedUsersState::isBlocked(const QString& userId) const {
  if (phase != Phase::loaded) return std::nullopt;
  return blockedIds.contains(userId);
}

BlockedUsersNotifier::BlockedUsersNotifier(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {
  if (_deps.signedIn) {
    _signedInListener = _deps.signedIn->listen([this](const bool&) {
      fireAndForget(refresh(), QStringLiteral("BlockedUsers/signed-in change"));
    });
  }
}

BlockedUsersNotifier::~BlockedUsersNotifier() {
  // The listener captures this, so it has to go before the object does; signedIn must still exist
  // here.
  if (_deps.signedIn) _deps.signedIn->unlisten(_signedInListener);
}

void BlockedUsersNotifier::setState(BlockedUsersState state) {
  _state = std::move(state);
  emit changed();
}

namespace {

// With no describing function, or an empty answer from it, code 7 gives "Error 7".
QCoro::Task<QString> textOfCode(std::function<QCoro::Task<QString>(int)> errorTextForCode, int code) {
  QString text;
  if (errorTextForCode) {
    auto describing = errorTextForCode(code);
    text = co_await describing;
  }
  if (text.isEmpty()) text = QStringLiteral("Error %1").arg(code);
  co_return text;
}

}  // namespace

void BlockedUsersNotifier::ensureStarted() {
  if (_started) return;
  _started = true;
  fireAndForget(refresh(), QStringLiteral("BlockedUsers/first fetch"));
}

QCoro::Task<> BlockedUsersNotifier::refresh() {
  QPointer<BlockedUsersNotifier> self(this);
  // Set here too, so a sign-in change that fetched first keeps ensureStarted from fetching once
  // more.
  _started = true;
  // Numbers this refresh: if refresh 1 is waiting when refresh 2 starts, 1 no longer equals 2 and
  // the first answer is dropped. Counting before the signed-out return also drops an answer still
  // on its way for the account just left.
  const quint64 generation = ++_generation;
  if (!_deps.api || !_deps.signedIn || !_deps.signedIn->value()) {
    BlockedUsersState empty;
    empty.phase = BlockedUsersState::Phase::loaded;
    setState(empty);
    co_return;
  }
  BlockedUsersState loading;
  loading.phase = BlockedUsersState::Phase::loading;
  setState(loading);
  BlockedUsersState next;
  try {
    auto fetching = _deps.api->getBlockedUserList();
    const vcapp::GetBlockedUserListResponse reply = co_await fetching;
    if (!self || generation != _generation) co_return;
    if (reply.result != 0) {
      qInfo().noquote() << "[BlockedUsers] getBlockedUserList failed:" << reply.result;
      auto describing = textOfCode(_deps.errorTextForCode, int(reply.result));
      const QString text = co_await describing;
      // Describing the code is a wait as well, so the check is repeated; self is tested first
      // because _generation lives in the object.
      if (!self || generation != _generation) co_return;
      next.phase = BlockedUsersState::Phase::failed;
      next.error = text;
    } else {
      next.phase = BlockedUsersState::Phase::loaded;
      next.users = reply.list.value_or(QList<vcapp::UserInfo>());
      for (const vcapp::UserInfo& u : next.users) {
        const QString id = u.id.value_or(QString());
        if (!id.isEmpty()) next.blockedIds.insert(id);
      }
    }
  } catch (...) {
    if (!self || generation != _generation) co_return;
    next.phase = BlockedUsersState::Phase::failed;
    next.error = describeException(std::current_exception());
  }
  setState(next);
}

namespace {

// Waits for an action's reply and sorts the outcome: error stays unset only when the server gave
// result 0. The refresh is awaited, so after a success the caller resumes once that fetch has
// ended.
template <typename Reply>
QCoro::Task<BlockActionResult> runAction(QPointer<BlockedUsersNotifier> self, QCoro::Task<Reply> call, bool refreshAfter,
                                         std::function<QCoro::Task<QString>(int)> errorTextForCode) {
  BlockActionResult result;
  try {
    const Reply reply = co_await std::move(call);
    result.message = reply.message;
    if (reply.result != 0) {
      auto describing = textOfCode(errorTextForCode, int(reply.result));
      result.error = co_await describing;
      co_return result;
    }
  } catch (...) {
    result.error = describeException(std::current_exception());
    // A throw while a refusal was being described comes after message was set; it is cleared so
    // that the error stands alone.
    result.message.reset();
    co_return result;
  }
  if (refreshAfter && self) {
    auto refreshing = self->refresh();
    co_await refreshing;
  }
  co_return result;
}

}  // namespace

QCoro::Task<BlockActionResult> BlockedUsersNotifier::blockUser(QString userId) {
  QPointer<BlockedUsersNotifier> self(this);
  auto call = _deps.api->blockUser(userId);
  auto running = runAction<vcapp::BlockUserResponse>(self, std::move(call), true,
                                                     _deps.errorTextForCode);
  BlockActionResult result = co_await running;
  co_return result;
}

QCoro::Task<BlockActionResult> BlockedUsersNotifier::unblockUser(QString userId) {
  QPointer<BlockedUsersNotifier> self(this);
  auto call = _deps.api->unblockUser(userId);
  auto running = runAction<vcapp::UnblockUserResponse>(self, std::move(call), true,
                                                       _deps.errorTextForCode);
  BlockActionResult result = co_await running;
  co_return result;
}

QCoro::Task<BlockActionResult> BlockedUsersNotifier::reportUser(QString userId, QString report, QString email) {
  QPointer<BlockedUsersNotifier> self(this);
  // The api takes email before report, the reverse of this method; all three arguments are
  // strings, so a swap would compile unnoticed.
  auto call = _deps.api->reportUser(userId, email, report);
  auto running = runAction<vcapp::ReportUserResponse>(self, std::move(call), false,
                                                      _deps.errorTextForCode);
  BlockActionResult result = co_await running;
  co_return result;
}

}  // namespace app::people
