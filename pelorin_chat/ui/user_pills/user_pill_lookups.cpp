/*
 * Reads what is known about a user id, starts a look-up the first time an unknown id is asked for,
 * and reports watched answers in batches. The bookkeeping sits in a shared block that each waiting
 * coroutine also holds, so an answer may land after the owner is gone and still find valid memory.
 */
#include "ui/user_pills/user_pill_lookups.h"

#include <QCoreApplication>

#include "app_core_kit/fire_and_forget.h"

namespace app {

namespace {

// Arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> awaitAnswer(std::shared_ptr<UserPillLookups::Shared> shared, QString key,
                          QCoro::Task<UserInfoSource::Answer> lookUp) {
  const UserInfoSource::Answer answer = co_await lookUp;
  if (!shared->alive) co_return;
  // Counts empty and unwatched answers too, so it must stay above the filter below.
  ++shared->arrived;
  if (!answer || !shared->watched.contains(key) || shared->notifyPending) co_return;
  // On the next turn of the event loop, once for all answers of this turn: an
  // answer can come while the view is being built.
  shared->notifyPending = true;
  auto notify = [shared] {
    shared->notifyPending = false;
    // Checked again because the owner may be destroyed between queueing and running.
    if (shared->alive && shared->notify) shared->notify();
  };
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(notify), Qt::QueuedConnection);
  else
    notify();
}

// Loaded data that holds no user is an answer as well and starts no look-up.
template <typename Id>
std::optional<vcapp::UserInfo> known(const std::shared_ptr<UserPillLookups::Shared>& shared, const QString& key,
                                     bool watch, const AsyncValue<UserInfoSource::Answer>& state,
                                     const std::function<QCoro::Task<UserInfoSource::Answer>(Id)>& lookUp, Id id) {
  if (const UserInfoSource::Answer* answer = state.dataOrNull()) return *answer;
  // Recorded even when a look-up is already under way, so a view that starts watching late is
  // still told.
  if (watch) shared->watched.insert(key);
  if (!shared->asked.contains(key) && lookUp) {
    // Marked before the call, so asking again from inside it starts no second one. The key is not
    // removed here, not even after a failure.
    shared->asked.insert(key);
    QCoro::Task<UserInfoSource::Answer> task = lookUp(id);
    QCoro::Task<> waiting = awaitAnswer(shared, key, std::move(task));
    fireAndForget(std::move(waiting), QStringLiteral("UserPills/lookUp"));
  }
  return std::nullopt;
}

}  // namespace

UserPillLookups::UserPillLookups(UserInfoSource source) : _source(std::move(source)) {
  _shared->notify = [this] {
    if (onArrived) onArrived();
  };
}

UserPillLookups::~UserPillLookups() {
  _shared->alive = false;
  // The callback captures `this`, so it must not survive the owner.
  _shared->notify = nullptr;
}

std::optional<vcapp::UserInfo> UserPillLookups::external(const QString& id, bool watch) {
  const QString trimmed = id.trimmed();
  if (trimmed.isEmpty() || !_source.externalState) return std::nullopt;
  // The prefix keeps an external id "5" apart from the internal id 5 in the shared sets.
  return known<QString>(_shared, QStringLiteral("e:") + trimmed, watch, _source.externalState(trimmed),
                        _source.lookUpExternal, trimmed);
}

std::optional<vcapp::UserInfo> UserPillLookups::internal(qint64 id, bool watch) {
  if (id <= 0 || !_source.internalState) return std::nullopt;
  return known<qint64>(_shared, QStringLiteral("i:") + QString::number(id), watch, _source.internalState(id),
                       _source.lookUpInternal, id);
}

}  // namespace app
