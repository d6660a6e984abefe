// AppController: delta sync. After a wake-up, a return of the network or a
// reconnect, the server's change feed since a saved cursor names the chats
// that changed; only those chats and their listed messages are refreshed.
// A false answer sends the caller to the full chat list load, which seeds a
// fresh cursor.

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

#include "app_log_kit/app_log.h"
#include "app_core_kit/preference_store.h"
#include "errors/api_error.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Walks the change feed page by page from the saved cursor and applies each page before the cursor
// moves past it. syncChatUpdates drives the loop, applyChatUpdatesPage handles the chats of one
// page, and applyDeltaMessages brings the named messages up to date from the server tail, fetching
// by id those the tail does not hold. The cursor in the preferences is the state that links one
// run to the next: a page that was not fully applied leaves it where it was, so the next run asks
// for that page again. Sign-in fences are checked after waits, so a run stops once its sign-in is
// over.
const QString kCursorKey = QStringLiteral("chat_updates_since_v1");
constexpr qint64 kCursorMaxAgeMicros = 2'592'000'000'000;  // 30 days
// Five minutes in microseconds. A seeded cursor lies this far behind the clock, so changes made
// around the time of the list load still fall into the first delta.
constexpr qint64 kSeedLeadMicros = 300'000'000;
// Bounds one run. If the feed still has more after the 20th page, the run reports false, though
// the cursor has already moved past the applied pages.
constexpr int kMaxPages = 20;

ApiDateTime apiUtc(const DateTime& value) { return ApiDateTime::utc(value.microsecondsSinceEpoch()); }

}  // namespace

QString AppController::formatChatUpdatesCursor(qint64 micros) {
  // Rounds down for negative values too, because plain division rounds towards zero and would
  // leave a negative remainder. For -1 this gives ms = -1 and extra = 999; for 1500 it gives ms =
  // 1 and extra = 500.
  const qint64 ms = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
  const int extra = int(micros - ms * 1000);
  QString text = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // The microseconds follow the milliseconds directly, padded to three digits: .001 with extra 7
  // becomes .001007. When extra is 0 the text keeps three decimals.
  if (extra != 0) text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
  return text + QLatin1Char('Z');
}

// Missing preferences, a missing value and an unreadable value all give nullopt, which
// syncChatUpdates answers with the full load.
std::optional<DateTime> AppController::storedChatUpdatesCursor() const {
  if (!_deps.preferences) return std::nullopt;
  const auto value = _deps.preferences->value(kCursorKey);
  if (!value) return std::nullopt;
  const auto parsed = DateTime::tryParse(value->toString());
  if (!parsed) return std::nullopt;
  return parsed->toUtc();
}

QCoro::Task<> AppController::seedChatUpdatesCursor() {
  // An existing cursor is never overwritten here. Replacing it with a newer time would skip the
  // changes between the two.
  if (!_deps.preferences || _deps.preferences->value(kCursorKey)) co_return;
  const QString cursor = formatChatUpdatesCursor(_deps.clock->nowMicros() - kSeedLeadMicros);
  QCoro::Task<> storing = _deps.preferences->setValue(kCursorKey, cursor);
  co_await std::move(storing);
  console(QStringLiteral("[AppCtl/DeltaSync] cursor seeded from GetChatList since=") + cursor);
}

// The reason is taken by value, since a coroutine may resume after the caller's argument is gone.
// True means that the feed was read to its end and every page was applied and saved.
QCoro::Task<bool> AppController::syncChatUpdates(QString reason) {
  if (!_state.data().isLoggedIn) co_return false;
  QElapsedTimer stopwatch;
  stopwatch.start();
  std::optional<DateTime> cursor = storedChatUpdatesCursor();
  if (!cursor) {
    console(QStringLiteral("[AppCtl/DeltaSync] start reason=%1 since=none → fallback loadChatList (seeds cursor)")
                .arg(reason));
    co_return false;
  }
  const QString since = formatChatUpdatesCursor(cursor->microsecondsSinceEpoch());
  if (_deps.clock->nowMicros() - cursor->microsecondsSinceEpoch() > kCursorMaxAgeMicros) {
    // The expired key has to be removed, not just ignored: seedChatUpdatesCursor returns early
    // while a value exists, so no fresh cursor would be written after the full load.
    QCoro::Task<> removing = _deps.preferences->remove(kCursorKey);
    co_await std::move(removing);
    console(QStringLiteral("[AppCtl/DeltaSync] start reason=%1 since=%2 expired → fallback loadChatList (reseeds cursor)")
                .arg(reason, since));
    co_return false;
  }
  console(QStringLiteral("[AppCtl/DeltaSync] start reason=%1 since=%2").arg(reason, since));
  const SignInFence self = signInFence();
  // Lives across all pages of the run, so a chat named on several pages with the same clear time
  // has its list item refreshed once.
  ChatBoundaries refreshed;
  int pages = 0;
  bool ok = false;
  // Observers are told of the whole run once, when it ends (or fails): the
  // guard goes with this frame on every way out.
  PublishHold hold = holdPublishes();
  try {
    while (true) {
      QCoro::Task<vcapp::GetChatUpdatesAfterDateResponse> call = _deps.api->getChatUpdatesAfterDate(apiUtc(*cursor));
      const vcapp::GetChatUpdatesAfterDateResponse reply = co_await std::move(call);
      // Checked before the reply is used. After a wait the fence may no longer hold, and the reply
      // would then belong to a sign-in that is over.
      if (!self) co_return false;
      if (reply.result != 0) {
        console(QStringLiteral("[AppCtl/DeltaSync] fallback: GetChatUpdatesAfterDate result=%1").arg(reply.result));
        break;
      }
      if (!reply.response) {
        console(QStringLiteral("[AppCtl/DeltaSync] fallback: empty response"));
        break;
      }
      const vcapp::UpdatedChats& page = *reply.response;
      const DateTime next = DateTime::utc(page.since.microsecondsSinceEpoch());
      ++pages;
      // A page without a chat list counts as an empty page: nothing is applied, but the cursor
      // still advances to the page's since.
      const QList<vcapp::UpdatedChat> chats = page.chats.value_or(QList<vcapp::UpdatedChat>{});
      console(QStringLiteral("[AppCtl/DeltaSync] server page=%1 chats=%2 limit=%3 since=%4 hasMore=%5")
                  .arg(pages)
                  .arg(chats.size())
                  .arg(page.limit)
                  .arg(formatChatUpdatesCursor(next.microsecondsSinceEpoch()), boolText(page.hasMore)));
      // The page's commits are saved together, once it is applied; a failed
      // save fails the run (thrown) and keeps the cursor.
      SaveHold saving(this);
      // The map is passed by pointer into another coroutine. That works because this frame owns it
      // and waits for the task to finish.
      QCoro::Task<bool> applying = applyChatUpdatesPage(chats, &refreshed);
      const bool applied = co_await std::move(applying);
      if (!self) co_return false;
      // The save is awaited before the cursor is stored. In the other order, a failed save would
      // leave a cursor beyond changes that never reached the disk.
      QCoro::Task<> saved = saving.release();
      co_await std::move(saved);
      if (!self) co_return false;
      // One failed chat keeps the cursor at this page's start. What the page did apply stays
      // saved, and the page is read again from the same point next time.
      if (!applied) break;
      QCoro::Task<> storing =
          _deps.preferences->setValue(kCursorKey, formatChatUpdatesCursor(next.microsecondsSinceEpoch()));
      co_await std::move(storing);
      if (!self) co_return false;
      // The next request starts from the since the server returned, not from the local clock, so
      // clock differences between the two do not open a hole.
      cursor = next;
      if (!page.hasMore) {
        ok = true;
        break;
      }
      if (pages >= kMaxPages) {
        console(QStringLiteral("[AppCtl/DeltaSync] fallback: still hasMore after %1 pages").arg(pages));
        break;
      }
    }
  } catch (...) {
    console(QStringLiteral("[AppCtl/DeltaSync] fallback: exception ") + errorTextForm(std::current_exception()));
    // Pages finished before the exception keep their stored cursor. The held publishes end with
    // the frame, and the delivered marks below are skipped.
    co_return false;
  }
  // Released before the loop below, so observers get the refreshed chats before the background
  // delivery marks start.
  hold.release();
  // Also runs after a break with ok false, since the chats refreshed so far are valid. Each chat
  // is looked up again because it may have been removed by a later page.
  for (auto it = refreshed.cbegin(); it != refreshed.cend(); ++it) {
    const auto chat = findChatByIdLocal(it.key());
    if (chat && (*chat)->unreadCount > 0) startBackground(markIncomingDelivered(it.key()), QStringLiteral("delta delivered"));
  }
  console(QStringLiteral("[AppCtl/DeltaSync] done ok=%1 pages=%2 chats=%3 in %4ms%5")
              .arg(boolText(ok))
              .arg(pages)
              .arg(refreshed.size())
              .arg(stopwatch.elapsed())
              .arg(ok ? QString() : QStringLiteral(" → fallback loadChatList")));
  co_return ok;
}

// Goes through the whole page even when a chat fails, so one bad chat does not hold back the
// others; the failure only turns the answer to false.
QCoro::Task<bool> AppController::applyChatUpdatesPage(QList<vcapp::UpdatedChat> chats, ChatBoundaries* refreshed) {
  const SignInFence self = signInFence();
  bool result = true;
  for (const vcapp::UpdatedChat& updated : std::as_const(chats)) {
    const QString id = updated.id.value_or(QString()).trimmed();
    if (id.isEmpty()) continue;
    QStringList ids;
    if (updated.messageIds) {
      for (const QString& m : *updated.messageIds) {
        if (!m.isEmpty()) ids << m;
      }
    }
    std::optional<DateTime> clearedAt;
    if (updated.clearedAt) clearedAt = DateTime::utc(updated.clearedAt->microsecondsSinceEpoch());
    QString line = QStringLiteral("[AppCtl/DeltaSync] chat=%1 ids=%2").arg(id).arg(ids.size());
    if (clearedAt) line += QStringLiteral(" clearedAt=") + formatChatUpdatesCursor(clearedAt->microsecondsSinceEpoch());
    if (updated.deletedAt) line += QStringLiteral(" deletedAt=") + formatChatUpdatesCursor(updated.deletedAt->microsecondsSinceEpoch());
    console(line);
    if (updated.deletedAt) {
      // A deletion ends the work on this chat: it is removed if it is known locally, and neither
      // its item nor its messages are requested.
      if (findChatByIdLocal(id)) {
        QCoro::Task<> removing = removeChatsLocal({id});
        co_await std::move(removing);
        if (!self) co_return false;
      }
      continue;
    }
    const auto known = refreshed->constFind(id);
    // A refresh is needed the first time a chat appears in the run or when its clear time differs
    // from the one already applied. With none on page 1 and a time on page 2, the item is
    // refreshed twice.
    if (known == refreshed->cend() || *known != clearedAt) {
      QCoro::Task<ErrorText> refreshing = refreshChatItem(id, clearedAt);
      const ErrorText error = co_await std::move(refreshing);
      if (!self) co_return false;
      if (error) {
        console(QStringLiteral("[AppCtl/DeltaSync] chat=%1 item failed: %2").arg(id, *error));
        result = false;
        // The failed chat is not entered in the map, so it is not mistaken for a refreshed one,
        // and its messages are left for the repeated page.
        continue;
      }
      refreshed->insert(id, clearedAt);
    }
    // Without message ids only the chat item changed, so the tail request is saved.
    if (ids.isEmpty()) continue;
    QCoro::Task<bool> messages = applyDeltaMessages(id, ids);
    const bool applied = co_await std::move(messages);
    if (!self) co_return false;
    if (!applied) result = false;
  }
  co_return result;
}

namespace {
// The end of the history is confirmed when some delta id is not in the tail.
bool someIdOutside(const QStringList& ids, const QSet<QString>& tailIds) {
  for (const QString& id : ids) {
    if (!tailIds.contains(id)) return true;
  }
  return false;
}
}  // namespace

// Loading the tail already merges its messages, so only ids outside it need more work. With ids 5
// and 9 and a tail of 6 to 9, just 5 is left: it is removed if the end of the history was
// confirmed, otherwise fetched by id. An exception from the tail load passes up to
// syncChatUpdates, which keeps the cursor.
QCoro::Task<bool> AppController::applyDeltaMessages(QString chatId, QStringList ids) {
  const SignInFence self = signInFence();
  // The check holds its own copy of the ids. It makes loadServerTail ask for the end of the
  // history only when an id is missing from the tail.
  std::function<bool(const QSet<QString>&)> confirmEnd = std::bind_front(someIdOutside, ids);
  QCoro::Task<ServerTail> loading = loadServerTail(chatId, QStringLiteral("delta"), confirmEnd);
  const ServerTail tail = co_await std::move(loading);
  if (!self) co_return false;
  if (tail.error) {
    console(QStringLiteral("[AppCtl/DeltaSync] chat=%1 tail failed: %2").arg(chatId, *tail.error));
    co_return false;
  }
  QStringList outside;
  for (const QString& id : std::as_const(ids)) {
    if (!tail.serverIds.contains(id)) outside << id;
  }
  if (outside.isEmpty()) co_return true;
  if (tail.pruned) {
    // The chat's whole server history fits in the tail and its end was
    // confirmed: the ids outside it are gone from the server.
    appLog(LogLabel::app, QStringLiteral("delta-prune"),
           QStringLiteral("chatId=%1 not in server history=%2 of=%3 tail=%4")
               .arg(chatId)
               .arg(outside.size())
               .arg(ids.size())
               .arg(tail.serverIds.size()));
    QCoro::Task<bool> removing = removeMessagesFromCache(chatId, QSet<QString>(outside.begin(), outside.end()));
    co_await std::move(removing);
    co_return true;
  }
  QCoro::Task<bool> refetching = refetchUpdatedMessageBodies(chatId, outside);
  const bool fetched = co_await std::move(refetching);
  co_return fetched;
}

QCoro::Task<bool> AppController::refetchUpdatedMessageBodies(QString chatId, QStringList ids) {
  ids.removeAll(QString());
  if (ids.isEmpty()) co_return true;
  const SignInFence self = signInFence();
  console(QStringLiteral("[AppCtl/MsgInfo] refetch bodies chatId=%1 ids=%2").arg(chatId).arg(ids.size()));
  try {
    QCoro::Task<vcapp::GetChatMessagesResponse> call = _deps.api->getChatMessages(chatId, ids);
    const vcapp::GetChatMessagesResponse reply = co_await std::move(call);
    if (!self) co_return false;
    if (reply.result != 0) {
      console(QStringLiteral("[AppCtl/MsgInfo] refetch api error chatId=%1 result=%2").arg(chatId).arg(reply.result));
      co_return false;
    }
    QList<ChatMessage> fresh;
    if (reply.list) {
      for (const vcapp::ChatMessage& record : *reply.list) fresh.append(messageFromApi(record, chatId));
    }
    if (fresh.isEmpty()) {
      console(QStringLiteral("[AppCtl/MsgInfo] refetch empty list chatId=%1").arg(chatId));
      // An empty answer counts as success. Treating it as a failure would hold the cursor at this
      // page and repeat it on every run.
      co_return true;
    }
    QCoro::Task<> merging = mergeChatMessages(chatId, fresh);
    co_await std::move(merging);
    console(QStringLiteral("[AppCtl/MsgInfo] refetch merged chatId=%1 fresh=%2").arg(chatId).arg(fresh.size()));
    co_return true;
  } catch (...) {
    console(QStringLiteral("[AppCtl/MsgInfo] refetch exception chatId=%1 err=%2")
                .arg(chatId, errorTextForm(std::current_exception())));
    // The exception becomes false here, so the other chats of the page are still processed while
    // the cursor stays in place.
    co_return false;
  }
}

}  // namespace app
