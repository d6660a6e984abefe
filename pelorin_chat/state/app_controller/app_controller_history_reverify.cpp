// AppController: history re-verification. Once after the chat list is
// loaded, every chat with cached messages is paged from its newest server
// page back to its oldest cached message; every page is merged and cached
// messages the server no longer has are pruned. The work left is kept in the
// preference "history_reverify_v2" (chat id → target date, "|" resume date)
// after every chat, so a restart continues where it stopped; "{}" means the
// pass is complete until a manual sync or a sign-out removes it.

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <qcorofuture.h>

#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "state/app_controller/app_controller_internal.h"
#include "state/history_pruning.h"

namespace app {

namespace {

const QString kReverifyKey = QStringLiteral("history_reverify_v2");
const QString kTitle = QStringLiteral("history-reverify");
constexpr int kPagesPerVisit = 200;
constexpr std::chrono::milliseconds kPagePause{150};

// The stored entries, in stored order; malformed content counts as none.
QList<std::pair<QString, QString>> decodeEntries(const QVariant& value) {
  QList<std::pair<QString, QString>> entries;
  const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
  if (!doc.isObject()) return entries;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString()) return {};
    entries.append({it.key(), it.value().toString()});
  }
  return entries;
}

QString encodeEntries(const QList<std::pair<QString, QString>>& entries) {
  QJsonObject object;
  for (const auto& [chatId, entry] : entries) object.insert(chatId, entry);
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

void AppController::publishHistorySync(bool interrupted, bool running) {
  if (_historySyncTally) _historySyncStatus.set(_historySyncTally->snapshot(interrupted, running));
}

void AppController::kickHistoryReverify() {
  // A pass of an earlier sign-in that has not yet seen its end does not hold this one's back.
  const bool running = _historyReverifyRunning && _historyReverifyGeneration == _signInGeneration;
  if (running || !_state.data().isLoggedIn || !_deps.preferences) return;
  _historyReverifyRunning = true;
  _historyReverifyGeneration = _signInGeneration;
  auto run = std::make_shared<PendingRun>();
  _historyReverifyRun = run;
  startBackground(finishing(runHistoryReverify(), run), QStringLiteral("history reverify"));
}

QCoro::Task<> AppController::historyReverifyFinished() {
  if (!_historyReverifyRun) co_return;
  QFuture<void> done = _historyReverifyRun->done.future();
  co_await done;
}

QCoro::Task<> AppController::runHistoryReverify() {
  // The pass stops at the first wait after its sign-in ended: nothing of it reaches the next account.
  const SignInFence self = signInFence();
  // However the run ends: the flags drop and a status still running is stopped (as interrupted when the
  // sign-in ended). A later sign-in's pass, once started, owns them.
  struct EndOfRun {
    SignInFence fence;
    std::shared_ptr<PendingRun> run;
    ~EndOfRun() {
      AppController* owner = fence.self.data();
      if (!owner || owner->_historyReverifyRun != run) return;
      if (fence.over()) owner->publishHistorySync(true, false);
      owner->_historyReverifyRunning = false;
      owner->_historyReverifyRun.reset();
      if (!owner->_manualSyncChatIds) owner->_historySyncTally.reset();
      owner->_historySyncAnnounce.set(false);
      const auto& status = owner->_historySyncStatus.value();
      if (status && status->running) owner->_historySyncStatus.set(status->stopped());
    }
  } endOfRun{self, _historyReverifyRun};

  if (!_historySyncTally) _historySyncTally = std::make_shared<HistorySyncTally>();
  const std::shared_ptr<HistorySyncTally> tally = _historySyncTally;
  const bool manual = _manualSyncChatIds.has_value() && _manualSyncGeneration == _signInGeneration;
  if (manual) {
    int gone = 0;
    for (const QString& id : std::as_const(*_manualSyncChatIds)) gone += findChatByIdLocal(id) ? 0 : 1;
    tally->chatsRemoved = gone;
  }
  const std::optional<QVariant> stored = _deps.preferences->value(kReverifyKey);
  const bool announce = !stored && !manual;
  QList<std::pair<QString, QString>> entries;
  if (stored) {
    entries = decodeEntries(*stored);
  } else {
    // A first pass: each chat's target is its oldest cached message.
    QHash<QString, DateTime> oldest;
    QStringList order;
    // The document may be replaced while the entries are stored: only the
    // count is kept past the wait.
    const MessageCache& cache = _state.data().messages;
    const qsizetype cachedMessages = cache.size();
    for (const QString& chatId : cache.chatIds()) {
      cache.chat(chatId).forEach([&](const ChatMessage& m) {
        const auto at = oldest.find(chatId);
        if (at == oldest.end()) {
          oldest.insert(chatId, m.sentAt());
          order << chatId;
        } else if (m.sentAt().isBefore(*at)) {
          *at = m.sentAt();
        }
      });
    }
    for (const QString& chatId : std::as_const(order)) entries.append({chatId, oldest.value(chatId).toIso8601()});
    QCoro::Task<> storing = _deps.preferences->setValue(kReverifyKey, encodeEntries(entries));
    co_await std::move(storing);
    if (!self) co_return;
    appLog(LogLabel::app, kTitle, QStringLiteral("init chats=%1 msgs=%2").arg(entries.size()).arg(cachedMessages));
  }
  if (entries.isEmpty()) {
    if (manual) publishHistorySync(false, false);
    co_return;
  }
  // The work order: chats of the list in list order, then the others.
  QList<std::pair<QString, QString>> work;
  QSet<QString> listed;
  for (const Chat& chat : _state.data().chats) {
    listed.insert(chat->id);
    for (const auto& entry : std::as_const(entries)) {
      if (entry.first == chat->id) work.append(entry);
    }
  }
  for (const auto& entry : std::as_const(entries)) {
    if (!listed.contains(entry.first)) work.append(entry);
  }
  tally->chatsTotal = int(work.size());
  if (announce) {
    publishHistorySync(false, true);
    _historySyncAnnounce.set(true);
  }
  // The entries still stored, updated as chats finish.
  QHash<QString, QString> left;
  for (const auto& entry : std::as_const(work)) left.insert(entry.first, entry.second);
  const auto storeLeft = [&work, &left] {
    QList<std::pair<QString, QString>> kept;
    for (const auto& entry : std::as_const(work)) {
      const auto at = left.constFind(entry.first);
      if (at != left.cend()) kept.append({entry.first, *at});
    }
    return encodeEntries(kept);
  };
  std::function<void()> onPage = std::bind_front(&AppController::publishHistorySync, this, false, true);
  for (qsizetype i = 0; i < work.size(); ++i) {
    const QString chatId = work.at(i).first;
    tally->chatsDone = int(i);
    if (!_state.data().isLoggedIn) {
      publishHistorySync(true, false);
      co_return;
    }
    publishHistorySync(false, true);
    const QStringList parts = work.at(i).second.split(QLatin1Char('|'));
    const std::optional<DateTime> target = DateTime::tryParse(parts.at(0));
    std::optional<DateTime> resume;
    if (parts.size() > 1) resume = DateTime::tryParse(parts.at(1));
    if (!target || _state.data().messages.chat(chatId).isEmpty()) {
      left.remove(chatId);
    } else {
      const QSet<QString> cachedBefore = cachedServerMessageIds(_state.data().messages, chatId);
      PageBackOptions options;
      options.collectIds = std::make_shared<QSet<QString>>();
      options.confirmEnd = true;
      options.onPage = onPage;
      options.pause = kPagePause;
      options.tally = tally;
      QCoro::Task<PageBackResult> paging =
          pageBackUntil(chatId, resume, kPagesPerVisit, kTitle, *target, options);
      const PageBackResult run = co_await std::move(paging);
      if (!self) co_return;
      int pruned = 0;
      // Paged from the newest page to the end: the collected ids are the chat's whole server history.
      if (!resume && run.reachedEnd && !run.failed) {
        QCoro::Task<int> pruning =
            pruneMessagesGoneFromServer(chatId, cachedBefore, run.oldest, *options.collectIds, kTitle);
        pruned = co_await std::move(pruning);
        if (!self) co_return;
        tally->addRemoved(chatId, pruned);
      }
      appLog(LogLabel::app, kTitle,
             QStringLiteral("chatId=%1 target=%2 pages=%3 fetched=%4 closed=%5 exhausted=%6 pruned=%7 error=%8")
                 .arg(chatId, target->toIso8601())
                 .arg(run.pages)
                 .arg(run.fetched)
                 .arg(boolText(run.closed), boolText(run.reachedEnd))
                 .arg(pruned)
                 .arg(boolText(run.failed)));
      if (run.failed) {
        if (!run.apiCode || *run.apiCode >= 0) {
          // Kept as stored: the next run resumes with this chat.
          publishHistorySync(true, false);
          co_return;
        }
        left.remove(chatId);
      } else if (run.closed) {
        left.remove(chatId);
      } else if (run.oldest) {
        left.insert(chatId, target->toIso8601() + QLatin1Char('|') + run.oldest->toIso8601());
      }
    }
    // A sign-out during the visit removed the entries: they are not written back.
    if (!_state.data().isLoggedIn) {
      publishHistorySync(true, false);
      co_return;
    }
    QCoro::Task<> storing = _deps.preferences->setValue(kReverifyKey, storeLeft());
    co_await std::move(storing);
    if (!self) co_return;
  }
  tally->chatsDone = int(work.size() - left.size());
  appLog(LogLabel::app, kTitle,
         QStringLiteral("pass done chatsDone=%1 fetched=%2 removed=%3 changed=%4 added=%5 chatsRemoved=%6 left=%7")
             .arg(tally->chatsDone)
             .arg(tally->messagesFetched)
             .arg(tally->messagesRemoved())
             .arg(tally->messagesChanged)
             .arg(tally->messagesAdded)
             .arg(tally->chatsRemoved)
             .arg(left.size()));
  publishHistorySync(!left.isEmpty(), false);
}

QCoro::Task<> AppController::syncAllChatsHistory() {
  // A pass or a sync of an earlier sign-in that has not yet seen its end does not hold this one back.
  const bool passRunning = _historyReverifyRunning && _historyReverifyGeneration == _signInGeneration;
  const bool syncRunning = _manualSyncChatIds && _manualSyncGeneration == _signInGeneration;
  if (!_state.data().isLoggedIn || passRunning || syncRunning) co_return;
  // The sync stops at the first wait after its sign-in ended; its chats and tally go with it unless a
  // later sign-in's sync has them by then.
  const SignInFence self = signInFence();
  struct EndOfSync {
    SignInFence fence;
    ~EndOfSync() {
      AppController* owner = fence.self.data();
      if (!owner || !fence.over() || owner->_manualSyncGeneration != fence.generation) return;
      owner->_manualSyncChatIds.reset();
      owner->_historySyncTally.reset();
    }
  } endOfSync{self};
  _manualSyncGeneration = _signInGeneration;
  _historySyncTally = std::make_shared<HistorySyncTally>();
  QSet<QString> ids;
  for (const Chat& chat : _state.data().chats) ids.insert(chat->id);
  _manualSyncChatIds = ids;
  _historySyncStatus.set(HistorySyncStatus{.running = true});
  bool failed = false;
  try {
    if (_deps.preferences) {
      QCoro::Task<> removing = _deps.preferences->remove(kReverifyKey);
      co_await std::move(removing);
      if (!self) co_return;
    }
    QCoro::Task<ErrorText> loading = loadChatList();
    const ErrorText error = co_await std::move(loading);
    if (!self) co_return;
    if (error) {
      _historySyncStatus.set(HistorySyncStatus{.failed = true, .error = *error});
      _manualSyncChatIds.reset();
      _historySyncTally.reset();
      co_return;
    }
    QCoro::Task<> waiting = historyReverifyFinished();
    co_await std::move(waiting);
  } catch (...) {
    appLog(LogLabel::app, kTitle, QStringLiteral("manual sync failed: ") + errorTextForm(std::current_exception()));
    failed = true;
  }
  if (!self) co_return;
  if (failed) _historySyncStatus.set(HistorySyncStatus{.failed = true});
  _manualSyncChatIds.reset();
  _historySyncTally.reset();
  const auto& status = _historySyncStatus.value();
  if (status && status->running) _historySyncStatus.set(status->stopped());
}

QCoro::Task<> AppController::pruneBelowClearBoundary(QList<Chat> chats) {
  QMap<QString, DateTime> boundaries;
  for (const Chat& chat : chats) {
    if (chat->clearedAt) boundaries.insert(chat->id, *chat->clearedAt);
  }
  if (boundaries.isEmpty()) co_return;
  const SignInFence self = signInFence();
  const QMap<QString, QSet<QString>> below = messagesBelowClearBoundary(boundaries, _state.data().messages);
  for (auto it = below.cbegin(); it != below.cend(); ++it) {
    const QString chatId = it.key();
    const QSet<QString> ids = it.value();
    console(QStringLiteral("[AppCtl/ChatClear] chatId=%1 below boundary=%2").arg(chatId).arg(ids.size()));
    QCoro::Task<bool> removing = removeMessagesFromCache(chatId, ids);
    const bool removed = co_await std::move(removing);
    if (!self) co_return;
    if (removed && _historySyncTally) _historySyncTally->addRemoved(chatId, int(ids.size()));
  }
}

}  // namespace app
