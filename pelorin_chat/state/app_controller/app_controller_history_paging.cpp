// AppController: paging a chat's history backwards, the gap fill below a
// freshly loaded tail, and the prunes of cached messages the server no longer
// has. A prune runs only after an empty page confirmed the start of the
// server history (or the newest page itself was empty).

#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "state/app_controller/app_controller_internal.h"
#include "state/history_pruning.h"

namespace app {

namespace {

// Merges server pages into the local messages and decides when cached messages may be dropped.
// loadServerTail fetches the newest page, merges it, has fillGapBelowBatch close a hole down to
// the older cache, and then lets pruneAfterShortTail compare the cache with the server. Both
// helpers page through pageBackUntil, which tells a run that merely closed its gap from one that
// saw an empty page. Order matters: the cached ids and the newest cached message are captured
// before the merge changes them.
constexpr int kGapFillPages = 10;
constexpr qint64 kOneMsMicros = 1000;

ApiDateTime apiUtc(qint64 micros) { return ApiDateTime::utc(micros); }

// The earliest sentAt of a page (the first wins on equal times).
std::optional<DateTime> oldestOf(const QList<ChatMessage>& page) {
  std::optional<DateTime> oldest;
  for (const ChatMessage& m : page) {
    if (!oldest || m.sentAt().isBefore(*oldest)) oldest = m.sentAt();
  }
  return oldest;
}

QString idsText(const QSet<QString>& ids) {
  QStringList list(ids.begin(), ids.end());
  // A QSet has no fixed order, so sorting keeps the log text the same for the same ids.
  list.sort();
  return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

std::optional<ChatMessage> AppController::newestLocalMessage(const QString& chatId) const {
  const ChatMessage* newest = _state.data().messages.chat(chatId).newest();
  // Returns a copy, because the pointer leads into the message state, which later merges may
  // change.
  return newest ? std::optional<ChatMessage>(*newest) : std::nullopt;
}

// Without a start it begins at the newest page, otherwise just below the start. closed means the
// target or an accepted end was reached, reachedEnd only that a page came back empty, and failed
// that the server refused or the user signed out. A run that uses up its page limit has none of
// the three. Exceptions other than ApiError pass to the caller.
QCoro::Task<PageBackResult> AppController::pageBackUntil(QString chatId, std::optional<DateTime> start,
                                                                        int pageLimit, QString reason, DateTime target,
                                                                        PageBackOptions options) {
  const SignInFence self = signInFence();
  PageBackResult result;
  std::optional<DateTime> cursor = start;
  const qint64 targetMicros = target.microsecondsSinceEpoch();
  while (result.pages < pageLimit) {
    // The pause falls between pages, never before the first one.
    if (result.pages > 0 && options.pause.count() > 0) {
      Clock::SleepAwaiter pausing = _deps.clock->sleep(options.pause);
      co_await pausing;
      if (!self) co_return result;
    }
    // Counted before the request, so a failed page is included in pages, while the log shows its
    // number from zero.
    const int page = result.pages++;
    QList<vcapp::ChatMessage> list;
    qint64 code = 0;
    try {
      if (!cursor) {
        QCoro::Task<vcapp::GetLastChatMessagesResponse> call = _deps.api->getLastChatMessages(chatId);
        const vcapp::GetLastChatMessagesResponse reply = co_await std::move(call);
        code = reply.result;
        list = reply.list.value_or(QList<vcapp::ChatMessage>{});
      } else {
        QCoro::Task<vcapp::GetChatMessagesBeforeDateResponse> call =
            _deps.api->getChatMessagesBeforeDate(chatId, apiUtc(cursor->microsecondsSinceEpoch() - kOneMsMicros));
        const vcapp::GetChatMessagesBeforeDateResponse reply = co_await std::move(call);
        code = reply.result;
        list = reply.list.value_or(QList<vcapp::ChatMessage>{});
      }
    } catch (const ApiError& error) {
      const auto* business = dynamic_cast<const BusinessApiError*>(&error);
      // The code is kept only for business errors. For other API errors apiCode stays unset, so
      // the caller can tell the two apart.
      if (business) result.apiCode = business->code();
      appLog(LogLabel::app, reason,
             QStringLiteral("chatId=%1 page=%2 api error %3 (%4), stop")
                 .arg(chatId)
                 .arg(page)
                 .arg(business ? QString::number(business->code()) : QStringLiteral("null"), error.message()));
      result.failed = true;
      co_return result;
    }
    if (!self) co_return result;
    // A page that arrives after a sign-out is not written into the signed-out document.
    if (!_state.data().isLoggedIn) {
      result.failed = true;
      co_return result;
    }
    if (code != 0) {
      appLog(LogLabel::app, reason, QStringLiteral("chatId=%1 page=%2 api error %3, stop").arg(chatId).arg(page).arg(code));
      result.failed = true;
      result.apiCode = int(code);
      co_return result;
    }
    QList<ChatMessage> mapped;
    for (const vcapp::ChatMessage& record : std::as_const(list)) mapped.append(messageFromApi(record, chatId));
    // Only an empty page proves the start of the history. This is the single place where
    // reachedEnd is set, and the prune depends on it.
    if (mapped.isEmpty()) {
      result.closed = true;
      result.reachedEnd = true;
      co_return result;
    }
    if (options.collectIds) {
      for (const ChatMessage& m : mapped) options.collectIds->insert(m.id());
    }
    // The page is merged before the stop conditions are tested, so the page that reaches the
    // target is stored as well.
    QCoro::Task<> merging = mergeChatMessages(chatId, mapped, options.tally);
    co_await std::move(merging);
    if (!self) co_return result;
    if (options.tally) options.tally->messagesFetched += int(mapped.size());
    if (options.onPage) options.onPage();
    const std::optional<DateTime> pageOldest = oldestOf(mapped);
    bool targetReached = false;
    // One message at or before the target is enough, equal times included, because from there on
    // the page overlaps what the caller already has.
    for (const ChatMessage& m : mapped) targetReached |= m.sentAt().microsecondsSinceEpoch() <= targetMicros;
    result.fetched += int(mapped.size());
    result.oldest = pageOldest;
    // A short page normally counts as the end. With confirmEnd it does not, and paging goes on
    // until an empty page or the limit.
    if (targetReached || (mapped.size() < kPageSize && !options.confirmEnd)) {
      result.closed = true;
      co_return result;
    }
    // The next request goes below this page's oldest message; the page's own order does not
    // matter.
    cursor = pageOldest;
  }
  co_return result;
}

// Looks for a hole between the old cache and a fresh page. If the newest cached message is from
// 10:00 and the page's oldest from 11:00, the time between is unknown, and paging runs back until
// a message from 10:00 or earlier appears, for at most ten pages.
QCoro::Task<> AppController::fillGapBelowBatch(QString chatId, std::optional<ChatMessage> newestBefore,
                                               QList<ChatMessage> batch, QString reason) {
  // With an empty cache there is nothing to join up with, and a page that is not full is taken to
  // have nothing below it.
  if (!newestBefore || batch.size() < kPageSize) co_return;
  const QString newestId = (*newestBefore)->id;
  for (const ChatMessage& m : batch) {
    if (m.id() == newestId) co_return;  // the batch joins the cache
  }
  const std::optional<DateTime> oldest = oldestOf(batch);
  const DateTime newestAt = (*newestBefore)->sentAt;
  // A page whose oldest message is not later than the cached one already covers that time, even if
  // the id itself is absent.
  if (!oldest || !oldest->isAfter(newestAt)) co_return;
  const QString title = QStringLiteral("gap-fill-") + reason;
  appLog(LogLabel::app, title,
         QStringLiteral("chatId=%1 batch=%2 oldest=%3 prevNewest=%4 (%5) → paging back")
             .arg(chatId)
             .arg(batch.size())
             .arg(oldest->toIso8601(), newestAt.toIso8601(), newestId));
  QCoro::Task<PageBackResult> paging = pageBackUntil(chatId, oldest, kGapFillPages, title, newestAt);
  const PageBackResult run = co_await std::move(paging);
  appLog(LogLabel::app, title,
         QStringLiteral("chatId=%1 done pages=%2 fetched=%3 closed=%4")
             .arg(chatId)
             .arg(run.pages)
             .arg(run.fetched)
             .arg(boolText(run.closed)));
}

// True means that the server history was confirmed to lie wholly within the tail, not that
// something was removed. False means nothing was proven, and the cache stays as it is.
QCoro::Task<bool> AppController::pruneAfterShortTail(QString chatId, QSet<QString> cachedBefore, bool confirmEnd,
                                                     QList<ChatMessage> tail) {
  // Below a full page there may be more messages, so a cached id missing from it proves nothing.
  if (tail.size() >= kPageSize) co_return false;
  const SignInFence self = signInFence();
  const QString reason = QStringLiteral("tail-prune");
  auto serverIds = std::make_shared<QSet<QString>>();
  for (const ChatMessage& m : tail) serverIds->insert(m.id());
  if (tail.isEmpty()) {
    // An empty newest page means the server has no messages for this chat, so there is no oldest
    // time to pass and no further request to make.
    QCoro::Task<int> pruning = pruneMessagesGoneFromServer(chatId, cachedBefore, std::nullopt, *serverIds, reason);
    co_await std::move(pruning);
    co_return true;
  }
  bool missing = false;
  for (const QString& id : std::as_const(cachedBefore)) missing |= !serverIds->contains(id);
  // The extra request is made only if a cached message is missing from the tail or the caller
  // needs the end confirmed.
  if (!missing && !confirmEnd) co_return false;
  const std::optional<DateTime> oldest = oldestOf(tail);
  PageBackOptions options;
  options.collectIds = serverIds;
  options.confirmEnd = true;
  // Asks for exactly one page below the tail. The target at time zero keeps ordinary messages from
  // closing the run, and confirmEnd keeps a short page from doing so, which leaves the empty page
  // as proof.
  QCoro::Task<PageBackResult> paging = pageBackUntil(chatId, oldest, 1, reason, DateTime::utc(0), options);
  const PageBackResult run = co_await std::move(paging);
  // A failed request or a page with messages ends here without pruning, since the tail is then not
  // known to be the whole history.
  if (!self || !run.reachedEnd) co_return false;
  QCoro::Task<int> pruning = pruneMessagesGoneFromServer(chatId, cachedBefore, oldest, *serverIds, reason);
  co_await std::move(pruning);
  co_return true;
}

// Candidates come only from cachedBefore, so messages that arrived during the requests are not
// considered. The result is the number of ids handed over for removal.
QCoro::Task<int> AppController::pruneMessagesGoneFromServer(QString chatId, QSet<QString> cachedBefore,
                                                            std::optional<DateTime> oldestServer,
                                                            QSet<QString> serverIds, QString reason) {
  QSet<QString> missing;
  for (const QString& id : std::as_const(cachedBefore)) {
    if (!serverIds.contains(id)) missing.insert(id);
  }
  if (missing.isEmpty()) co_return 0;
  const QSet<QString> below =
      messagesBelowServerHistory(cachedBefore, chatId, _state.data().messages, oldestServer, serverIds);
  appLog(LogLabel::app, reason,
         QStringLiteral("chatId=%1 prune below-server-history=%2 missing=%3 cachedBefore=%4 server=%5")
             .arg(chatId, idsText(below), idsText(missing))
             .arg(cachedBefore.size())
             .arg(serverIds.size()));
  // Missing ids alone are not enough: those that messagesBelowServerHistory does not return stay
  // in the cache.
  if (below.isEmpty()) co_return 0;
  QCoro::Task<bool> removing = removeMessagesFromCache(chatId, below);
  co_await std::move(removing);
  co_return int(below.size());
}

QCoro::Task<ServerTail> AppController::loadServerTail(QString chatId, QString reason,
                                                                     std::function<bool(const QSet<QString>&)> confirmEnd,
                                                                     bool markTailLoaded) {
  const SignInFence self = signInFence();
  ServerTail tail;
  // The chat's messages before the request; their ids are needed only by
  // the prune after a short tail.
  const MessageList cachedBefore = _state.data().messages.chat(chatId);
  QCoro::Task<vcapp::GetLastChatMessagesResponse> call = _deps.api->getLastChatMessages(chatId);
  const vcapp::GetLastChatMessagesResponse reply = co_await std::move(call);
  // The tail returned here is empty and carries no error, so the caller has to check its own fence
  // before reading it.
  if (!self) co_return tail;
  if (reply.result != 0) {
    QCoro::Task<QString> lookUp = errorTextFor(reply.result);
    tail.error = co_await std::move(lookUp);
    co_return tail;
  }
  QList<ChatMessage> page;
  if (reply.list) {
    page.reserve(reply.list->size());
    for (const vcapp::ChatMessage& record : *reply.list) page.append(messageFromApi(record, chatId));
  }
  // Must be read before the merge. Afterwards the newest message could come from the page itself,
  // fillGapBelowBatch would find its id in the batch, and the hole would stay open.
  const std::optional<ChatMessage> newestBefore = newestLocalMessage(chatId);
  // The tail counts as loaded once its page is in the state, which the merge
  // publishes before it returns: what the state's listeners do then must not
  // wait for the page's save, which a busy disk makes slow.
  if (markTailLoaded) _tailLoadedChatIds.insert(chatId);
  QCoro::Task<> merging = mergeChatMessages(chatId, page);
  co_await std::move(merging);
  if (!self) co_return tail;
  QCoro::Task<> filling = fillGapBelowBatch(chatId, newestBefore, page, reason);
  co_await std::move(filling);
  if (!self) co_return tail;
  // Holds the ids of the newest page only; messages fetched by the gap fill are not added.
  for (const ChatMessage& m : page) tail.serverIds.insert(m.id());
  const bool confirm = confirmEnd ? confirmEnd(tail.serverIds) : false;
  // For a full page pruneAfterShortTail returns at once, so the id set is not built.
  const QSet<QString> cachedIds = page.size() < kPageSize ? cachedServerMessageIds(cachedBefore) : QSet<QString>{};
  QCoro::Task<bool> pruning = pruneAfterShortTail(chatId, cachedIds, confirm, page);
  tail.pruned = co_await std::move(pruning);
  co_return tail;
}

}  // namespace app
