/*
 * Brings a message into view and flashes it, for reply quotes, the way back, notifications and the
 * unread button. _jumpToMessage admits one jump at a time and hands it to runJump, which loads
 * history until the target is cached, and then to _scrollToMessageInCache, which moves the list.
 * The unread button has its own path, because it may first have to ask the server which messages
 * are unread. State lives in the screen's shared fields, so a change is followed by a rebuild.
 * After a wait the code checks that this object, and mostly the screen too, is still there.
 */
#include "ui/chat_detail_screen/parts/chat_jumps.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <exception>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_core_kit/text_exception.h"
#include "models/message_meta.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_screen_log.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

namespace {

// DateTime counts microseconds here, so 1 ms adds 1000. Jumps pass the target's time plus 1 ms as
// the upper bound, so that the target itself falls before it.
DateTime plusMs(const DateTime& at, qint64 ms) { return DateTime::utc(at.microsecondsSinceEpoch() + ms * 1000); }

// Blank text counts as absent: "  " gives none and " a " gives "a".
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// A free coroutine with its own copies, so it can finish after ChatJumps is gone. The result is
// ignored: this is a background refresh, and a failure is not reported.
QCoro::Task<> reloadUnreadReactions(QPointer<AppController> app, QString chatId) {
  if (!app) co_return;
  QCoro::Task<ErrorText> load = app->loadChatUnreadReactions(chatId);
  co_await std::move(load);
}

}  // namespace

// The two flashes have separate timers, so a message flash and a reaction flash can run side by
// side without ending each other.
ChatJumps::ChatJumps(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _clock(clock), _flashEnd(clock), _reactionFlashEnd(clock) {}

void ChatJumps::wire(ChatEntryAnchoring& entry, ChatReadMarks& readMarks, ChatTimeline& timeline) {
  _entry = &entry;
  _readMarks = &readMarks;
  _timeline = &timeline;
}

// The callers rely on the order: first() is taken as the oldest message and last() as the newest.
QList<ChatMessage> ChatJumps::chatMessages() const {
  if (chatMessagesSorted) return chatMessagesSorted();
  return _core.app().chatMessagesInTimeline(_core.fields().chatId);
}

bool ChatJumps::cached(const QString& messageId) const {
  // The store's list of the chat holds the same messages, with the keys of their ids side by side.
  return _core.app().data().messages.chat(_core.fields().chatId).indexOfId(messageId).has_value();
}

bool ChatJumps::hasPosition() const {
  const TimelineViewport* v = _core.viewport();
  // A viewport without height has nothing in view, so the scroll routines give up instead of
  // computing offsets from it.
  return v && v->height() > 0;
}

void ChatJumps::rebuildIfShown() {
  if (_core.mounted()) _core.rebuild();
}

void ChatJumps::showError(const QString& message) {
  if (_core.mounted() && showApiError) showApiError(message);
}

// "None" covers more than a row scrolled away: it is also the answer when there is no viewport,
// the message has no bubble or its row is not built. Callers therefore read it as not on screen,
// never as not cached.
BubbleVisibility ChatJumps::visibilityOf(const QString& messageId) const {
  const TimelineViewport* v = _core.viewport();
  if (!v || !_timeline) return BubbleVisibility::none;
  const std::optional<QString> key = _timeline->bubbleKeyOf(messageId);
  if (!key) return BubbleVisibility::none;
  const std::optional<QRectF> rect = v->rowRect(*key);
  if (!rect) return BubbleVisibility::none;
  return bubbleVisibilityIn(rect->top(), rect->height(), v->height());
}

bool ChatJumps::_isBubbleFullyVerticallyVisible(const QString& messageId) const {
  return visibilityOf(messageId) == BubbleVisibility::full;
}

// Rows come in no assumed order, so the highest timeline index so far is kept. If rows 12, 15 and
// 14 are in view, 12 is taken, 15 replaces it and 14 is skipped before its rectangle is measured.
// A partly visible row counts, and rows that are not messages do not.
std::optional<QString> ChatJumps::_topMostVisibleMessageId() const {
  const TimelineViewport* v = _core.viewport();
  if (!v || !_timeline) return std::nullopt;
  // The built rows are the only ones that can be in view; the newest of them wins.
  const TimelineItemList& items = _timeline->items();
  int best = -1;
  for (const QString& key : v->builtKeys()) {
    const auto at = items.indexOfKey.find(key);
    if (!at || *at <= best) continue;
    const TimelineItem& item = items.items.at(*at);
    if (item.kind != TimelineItemKind::message || !item.message) continue;
    const std::optional<QRectF> rect = v->rowRect(key);
    if (!rect || bubbleVisibilityIn(rect->top(), rect->height(), v->height()) == BubbleVisibility::none) continue;
    best = *at;
  }
  if (best < 0) return std::nullopt;
  // The row key may differ from the message id, so the id is read from the message itself.
  return (*items.items.at(best).message)->id;
}

void ChatJumps::_onReplyQuoteTap(const ChatMessage& message) {
  const std::optional<ReplyMessageMeta> reply = ReplyMessageMeta::tryParse(message->meta);
  if (!reply || reply->messageId.trimmed().isEmpty()) return;
  // The quote carries the original's date, which lets the jump load the right stretch of history
  // without first fetching the message.
  fireAndForget(_jumpToMessage(reply->messageId, JumpOptions{.hintDate = reply->messageDate}),
                QStringLiteral("ChatDetail/jumpToReply"));
}

// ---- the flash --------------------------------------------------------------------------

void ChatJumps::_flashAnchor(const QString& messageId, std::chrono::milliseconds duration) {
  ChatScreenFields& f = _core.fields();
  // An id flashes once; later calls for it do nothing. Jumps that should flash again remove the id
  // from _flashedIds first.
  if (f._flashedIds.contains(messageId)) return;
  f._flashedIds.insert(messageId);
  if (!_core.mounted()) return;
  f._flashMessageId = messageId;
  f._flashDurationMs = duration.count();
  f._flashStartedMs = _clock.monotonicMs();
  ++f._flashSeq;
  _core.rebuild();
  QPointer<ChatJumps> self(this);
  _flashEnd.start(duration, [self, messageId] {
    // If another message has started to flash meanwhile, the id no longer matches and its
    // highlight is left alone.
    if (!self || !self->_core.mounted() || self->_core.fields()._flashMessageId != messageId) return;
    self->_core.fields()._flashMessageId.reset();
    self->_core.rebuild();
  });
}

void ChatJumps::_flashReaction(const QString& messageId, const QString& symbol) {
  if (!_core.mounted()) return;
  ChatScreenFields& f = _core.fields();
  f._flashReactionMessageId = messageId;
  f._flashReactionSymbol = symbol;
  // A number instead of the message id, because the same message may flash again: a callback from
  // flash 4 that finds 5 in the field leaves the newer flash running.
  const int seq = ++f._reactionFlashSeq;
  _core.rebuild();
  QPointer<ChatJumps> self(this);
  _reactionFlashEnd.start(kReactionFlash, [self, seq] {
    if (!self || !self->_core.mounted() || self->_core.fields()._reactionFlashSeq != seq) return;
    self->_core.fields()._flashReactionMessageId.reset();
    self->_core.fields()._flashReactionSymbol.reset();
    self->_core.rebuild();
  });
}

// ---- the jump ---------------------------------------------------------------------------

QCoro::Task<bool> ChatJumps::loadBefore(DateTime before) {
  QPointer<ChatJumps> self(this);
  QCoro::Task<ErrorText> load = _core.app().loadChatMessagesBefore(_core.fields().chatId, before);
  const ErrorText error = co_await std::move(load);
  if (!self) co_return false;
  if (error) {
    showError(*error);
    co_return false;
  }
  co_return true;
}

QCoro::Task<> ChatJumps::_jumpToMessage(QString messageId, JumpOptions options) {
  if (!_core.mounted()) co_return;
  const QString id = messageId.trimmed();
  ChatScreenFields& f = _core.fields();
  // A jump asked for during another is dropped, not queued. The buttons also read _jumpInFlight to
  // disable the way back, hence the rebuild on both changes.
  if (id.isEmpty() || f._jumpInFlight) co_return;
  QPointer<ChatJumps> self(this);
  ++_jumpsStarted;
  f._jumpInFlight = true;
  _core.rebuild();
  std::exception_ptr thrown;
  try {
    QCoro::Task<> run = runJump(id, options);
    co_await std::move(run);
  } catch (...) {
    // Kept until the flag is cleared, then thrown on. Without this one failed jump would block
    // every later one.
    thrown = std::current_exception();
  }
  if (!self) co_return;
  _core.fields()._jumpInFlight = false;
  rebuildIfShown();
  if (thrown) std::rethrow_exception(thrown);
}

QCoro::Task<> ChatJumps::runJump(QString id, JumpOptions options) {
  QPointer<ChatJumps> self(this);
  ChatScreenFields& f = _core.fields();
  const QString chatId = f.chatId;
  AppController& app = _core.app();
  // 2.
  const std::optional<QString> backAnchor = options.pushAnchor ? _topMostVisibleMessageId() : std::nullopt;
  // 3. Already fully in view: only the flash.
  if (cached(id) && _isBubbleFullyVerticallyVisible(id)) {
    // Removed first, since _flashAnchor ignores an id that has flashed before.
    f._flashedIds.remove(id);
    f._lastJumpTargetId = id;
    _flashAnchor(id, kJumpFlash);  // rebuilds
    co_return;
  }
  // 4. The history around the hint date.
  if (!cached(id) && options.hintDate) {
    QCoro::Task<bool> load = loadBefore(plusMs(*options.hintDate, 1));
    const bool ok = co_await std::move(load);
    if (!self || !_core.mounted() || !ok) co_return;
  }
  // 5. The message itself, then the history up to it.
  if (!cached(id)) {
    QCoro::Task<std::optional<ChatMessage>> fetch = app.loadChatMessageById(chatId, id);
    const std::optional<ChatMessage> fetched = co_await std::move(fetch);
    if (!self || !_core.mounted()) co_return;
    // A message the server does not return is not yet a miss: paging back below may still find it.
    if (fetched) {
      QCoro::Task<bool> load = loadBefore(plusMs((*fetched)->sentAt, 1));
      const bool ok = co_await std::move(load);
      if (!self || !_core.mounted() || !ok) co_return;
    }
  }
  // 6. Page back from the oldest cached message.
  bool found = cached(id);
  // Ends when the target appears, the page limit is reached or a load brings nothing older. The
  // last test compares the oldest time before and after: if it has not moved back, another request
  // from the same time would gain nothing.
  for (int page = 0; !found && page < kMaxPagesBack; ++page) {
    const QList<ChatMessage> before = chatMessages();
    if (before.isEmpty()) break;
    const DateTime wasOldest = before.first()->sentAt;
    QCoro::Task<bool> load = loadBefore(wasOldest);
    const bool ok = co_await std::move(load);
    if (!self || !_core.mounted() || !ok) co_return;
    found = cached(id);
    if (found) break;
    const QList<ChatMessage> after = chatMessages();
    if (after.isEmpty() || !after.first()->sentAt.isBefore(wasOldest)) break;
  }
  if (found) {
    // 7.
    const QList<ChatMessage> messages = chatMessages();
    const QString newestId = messages.isEmpty() ? QString() : messages.last()->id;
    // No way back is recorded to the target itself or to the newest message. A reader at the tail
    // who taps a quote thus gets no chip for the return; the scroll-down button leads there.
    if (backAnchor && *backAnchor != id && *backAnchor != newestId) f._replyJumpStack.append(*backAnchor);
    QCoro::Task<bool> scroll = _scrollToMessageInCache(id);
    const bool shown = co_await std::move(scroll);
    if (!self || !_core.mounted()) co_return;
    if (shown) {
      _core.fields()._flashedIds.remove(id);
      // The back chip is judged against this message: it stays hidden while the target is in view
      // and appears once it has left.
      _core.fields()._lastJumpTargetId = id;
      _flashAnchor(id, kJumpFlash);  // rebuilds
    } else if (options.notifyOnMiss) {
      if (showInlinePill) showInlinePill(textsFor(_core.screenWidget()).nothingFound());
    } else {
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Jump] scroll miss silenced chatId=" + chatId + " id=" + id;
    }
    co_return;
  }
  // 8.
  if (options.notifyOnMiss) {
    // Callers that start a jump on the reader's behalf, such as a notification, turn this off, and
    // the miss is then only logged.
    if (_core.mounted() && showInlinePill) showInlinePill(textsFor(_core.screenWidget()).nothingFound());
  } else {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Jump] target not found, miss silenced chatId=" + chatId + " id=" + id;
  }
}

// Expects the message to be in the cache already; it loads nothing. False means that the list
// could not be brought there. True is also returned if the screen goes away after the first
// scroll, so the caller has to check that for itself before using the fields.
QCoro::Task<bool> ChatJumps::_scrollToMessageInCache(QString messageId) {
  QPointer<ChatJumps> self(this);
  // 1.
  if (!hasPosition() || !_entry || !_timeline) co_return false;
  const QList<ChatMessage> messages = chatMessages();
  qsizetype i = -1;
  for (qsizetype k = 0; k < messages.size(); ++k) {
    if (messages[k]->id == messageId) {
      i = k;
      break;
    }
  }
  if (i < 0) co_return false;
  // 2.
  if (_isBubbleFullyVerticallyVisible(messageId)) co_return true;
  // 3.
  QCoro::Task<> frame = _entry->_afterNextFrame();
  co_await std::move(frame);
  if (!self || !_core.mounted()) co_return false;
  // 4.
  if (i == messages.size() - 1) {
    QCoro::Task<> tail = _entry->_reanchorToTail();
    co_await std::move(tail);
    co_return true;
  }
  // 5.
  std::optional<QString> key = _timeline->bubbleKeyOf(messageId);
  // Only built rows have a place to scroll to. For a distant message the list is re-anchored on
  // it, and the key is looked up again because the rows may have changed.
  if (!key || !_core.viewport()->isBuilt(*key)) {
    QCoro::Task<> anchor = _entry->_anchorTo(messageId);
    co_await std::move(anchor);
    if (!self || !_core.mounted()) co_return false;
    key = _timeline->bubbleKeyOf(messageId);
  }
  TimelineViewport* v = _core.viewport();
  if (!key || !v->isBuilt(*key)) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Jump] anchor not built after anchorTo id=" + messageId +
                                           " iOrig=" + QString::number(i) + "/" + QString::number(messages.size());
    co_return false;
  }
  // 6.
  if (i == 0) {
    v->jumpTo(v->maxScrollExtent());
    co_return true;
  }
  if (const std::optional<qreal> at = v->revealOffset(*key, kFirstAlignment)) {
    QCoro::Task<> first = _entry->_animateListTo(kFirstScroll, *at);
    co_await std::move(first);
    if (!self || !_core.mounted()) co_return true;
  }
  // Rows built during the first scroll can shift the target, so its visibility is measured again
  // and the offset recomputed. A row taller than the viewport can still fall short after this; the
  // jump counts as shown all the same.
  if (!_isBubbleFullyVerticallyVisible(messageId)) {
    v = _core.viewport();
    if (const std::optional<qreal> at = v->revealOffset(*key, 1.0)) {
      QCoro::Task<> second = _entry->_animateListTo(kSecondScroll, *at);
      co_await std::move(second);
    }
  }
  co_return true;
}

// ---- the back-to-reply stack ------------------------------------------------------------

bool ChatJumps::_shouldShowBackToReplyFab() const {
  const ChatScreenFields& f = _core.fields();
  if (f._replyJumpStack.isEmpty()) return false;
  // No target is set between taking an entry and the end of the jump back. If more entries remain,
  // the chip stays visible meanwhile.
  if (!f._lastJumpTargetId) return true;
  return visibilityOf(*f._lastJumpTargetId) == BubbleVisibility::none;
}

void ChatJumps::_clearReplyJumps() {
  ChatScreenFields& f = _core.fields();
  // The early return avoids a rebuild when there is nothing to clear, as this is called from
  // scroll handling.
  if (f._replyJumpStack.isEmpty() && !f._lastJumpTargetId) return;
  f._replyJumpStack.clear();
  f._lastJumpTargetId.reset();
  f._backToReplyFabShown = false;
  rebuildIfShown();
}

QCoro::Task<> ChatJumps::_backToReplyAnchor() {
  ChatScreenFields& f = _core.fields();
  if (f._replyJumpStack.isEmpty()) co_return;
  // The last place left is the first to return to: from [A, B] the jump goes to B and [A] remains.
  // The entry is used up even if the jump finds nothing.
  const QString target = f._replyJumpStack.takeLast();
  f._lastJumpTargetId.reset();
  rebuildIfShown();
  // Without a new back entry, or two places would lead to each other endlessly.
  QCoro::Task<> jump = _jumpToMessage(target, JumpOptions{.pushAnchor = false});
  co_await std::move(jump);
}

// ---- the notification jump --------------------------------------------------------------

void ChatJumps::_onPendingChatJump() {
  if (!_core.mounted() || !_core.ports().push) return;
  auto& notifier = _core.ports().push->pendingChatJumpNotifier;
  const std::optional<PendingChatJump> pending = notifier.value();
  // A request for another chat is left in the notifier for that chat's screen.
  if (!pending || pending->chatId != _core.fields().chatId) return;
  _taken = pending;
  // Emptied before the work starts, so that the same request is not taken twice.
  notifier.set(std::nullopt);
  fireAndForget(_consumePendingChatJump(pending->messageId, pending->reactionId),
                QStringLiteral("ChatDetail/consumePendingChatJump"));
}

// The message id wins if the notification has one; otherwise the reaction's own entry supplies it.
// The entry also gives the symbol, so a reaction that is not listed can still lead to a jump, but
// without the reaction flash.
QCoro::Task<> ChatJumps::_consumePendingChatJump(std::optional<QString> messageId, std::optional<QString> reactionId) {
  if (!_core.mounted()) co_return;
  QPointer<ChatJumps> self(this);
  QPointer<AppController> app(&_core.app());
  const QString chatId = _core.fields().chatId;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Push/Reaction] consume chatId=" + chatId +
                                         " messageId=" + messageId.value_or(QStringLiteral("null")) +
                                         " reactionId=" + reactionId.value_or(QStringLiteral("null"));
  std::optional<QString> target = trimmedOrNone(messageId);
  QString symbol;
  // 2.
  if (reactionId) {
    auto entry = app->data().unreadReactionsByChat.value(chatId);
    if (entry.isEmpty()) {
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Push/Reaction] cache empty → load";
      QCoro::Task<ErrorText> load = app->loadChatUnreadReactions(chatId);
      // The result is not examined: after a failed load the list is simply empty, and the loop
      // below finds nothing.
      co_await std::move(load);
      if (!self || !app || !_core.mounted()) co_return;
      entry = app->data().unreadReactionsByChat.value(chatId);
    }
    for (const MessageReaction& r : entry) {
      // A reaction without an id compares unequal to any id and is passed over.
      if (r.id != *reactionId) continue;
      symbol = r.symbol;
      if (!target) target = trimmedOrNone(r.messageId);
      break;
    }
  }
  if (target) {
    // 3.
    std::optional<DateTime> hint;
    for (const ChatMessage& m : app->data().messages.toFlat()) {
      if (m.id() == *target) {
        hint = m.sentAt();
        break;
      }
    }
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Push/Reaction] jump → " + *target + " hintDate=" + isoOrNull(hint) +
                                           " symbol=" + symbol;
    QCoro::Task<> jump = _jumpToMessage(*target, JumpOptions{.hintDate = hint, .notifyOnMiss = false, .pushAnchor = false});
    co_await std::move(jump);
    if (!self || !app || !_core.mounted()) co_return;
    if (!symbol.isEmpty()) _flashReaction(*target, symbol);
    // Marked viewed even if the jump missed, since the jump reports no result. An error here is
    // logged and the refresh below still runs.
    if (reactionId) {
      QCoro::Task<ErrorText> mark = app->markReactionAsViewed(chatId, *reactionId);
      const ErrorText error = co_await std::move(mark);
      if (!self || !app || !_core.mounted()) co_return;
      if (error) qCDebug(lcChatDetail).noquote() << "[ChatDetail/Push/Reaction] markReactionAsViewed error: " + *error;
    }
  } else {
    // 4.
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Push/Reaction] no messageId → skip jump, reload FAB";
  }
  // 5.
  if (app) fireAndForget(reloadUnreadReactions(app, chatId), QStringLiteral("ChatDetail/loadChatUnreadReactions"));
}

// ---- the unread button ------------------------------------------------------------------

QCoro::Task<> ChatJumps::_jumpToFirstUnread() {
  ChatScreenFields& f = _core.fields();
  if (f._unreadFabBusy || !_core.mounted() || !_entry) co_return;
  QPointer<ChatJumps> self(this);
  QPointer<AppController> app(&_core.app());
  const QString chatId = f.chatId;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] tap chatId=" + chatId +
                                         " initialUnread=" + QString::number(f._initialUnreadCount) +
                                         " firstUnread=" + f._unreadAnchorId.value_or(QStringLiteral("null"));
  f._unreadFabBusy = true;
  _core.rebuild();
  std::optional<QString> failure;
  try {
    // 2.
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] cache size=" + QString::number(chatMessages().size());
    // 3. The unread anchor is cached: no server list.
    if (f._unreadAnchorId && cached(*f._unreadAnchorId)) {
      const QString anchor = *f._unreadAnchorId;
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] local anchor available id=" + anchor +
                                             " → skip fetchChatUnreadMessages";
      // Zero turns the unread rule off, so the pill shape goes before the list moves. The frame
      // awaited next lets that rebuild settle before the row is measured.
      f._initialUnreadCount = 0;
      _core.rebuild();
      QCoro::Task<> frame = _entry->_afterNextFrame();
      co_await std::move(frame);
      if (!self || !_core.mounted()) co_return;
      QCoro::Task<bool> settle = _entry->_settleUnreadPillIntoView(anchor);
      const bool settled = co_await std::move(settle);
      if (!self) co_return;
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] local settled=" +
                                             QString(settled ? "true" : "false");
      if (_core.mounted()) _flashAnchor(anchor, kJumpFlash);
    } else {
      bool ended = false;
      // 4.
      if (chatMessages().isEmpty()) {
        QCoro::Task<ErrorText> tail = app->loadChatTail(chatId);
        const ErrorText error = co_await std::move(tail);
        if (!self || !app) co_return;
        if (error) {
          showError(*error);
          ended = true;
        }
      }
      // 5.
      std::optional<QList<ChatMessage>> unread;
      if (!ended) {
        qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] → fetchChatUnreadMessages";
        QCoro::Task<UnreadListAnswer> fetch = fetchChatUnreadMessagesWithin(_clock, app, chatId, kUnreadListTimeout);
        const UnreadListAnswer answer = co_await std::move(fetch);
        if (!self || !app) co_return;
        if (answer.timedOut) qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] fetchChatUnreadMessages TIMEOUT";
        // Thrown so that a server error takes the same way out as an unexpected failure: logged,
        // shown once and followed by the reset of the busy flag.
        if (answer.error) throw TextError(*answer.error);
        unread = answer.list;
        qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] ← fetchChatUnreadMessages count=" +
                                               (unread ? QString::number(unread->size()) : QStringLiteral("null"));
        // 6.
        if (!unread) {
          showError(textsFor(_core.screenWidget()).apiError());
          ended = true;
        } else if (unread->isEmpty()) {
          if (_core.mounted()) {
            _core.fields()._initialUnreadCount = 0;
            _core.rebuild();
            if (showInlinePill) showInlinePill(textsFor(_core.screenWidget()).nothingFound());
          }
          ended = true;
        }
      }
      if (!ended) {
        // 7.
        QList<ChatMessage> list = *unread;
        // The order of the server's answer is not relied on; the steps below need the oldest
        // message at the front.
        std::sort(list.begin(), list.end(), [](const ChatMessage& a, const ChatMessage& b) {
          return ChatMessage::compareTimeline(a, b) < 0;
        });
        const ChatMessage oldest = list.first();
        qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] oldest id=" + oldest->id +
                                               " sentAt=" + oldest->sentAt.toIso8601();
        // 8.
        for (int i = 0; i < kMaxPagesBack && !ended; ++i) {
          const QList<ChatMessage> messages = chatMessages();
          // Stops once the cache reaches back to the oldest unread message. If that was sent at
          // 300 and the cache starts at 500, a page back to 400 is not enough and one to 250 is,
          // so two loads are made.
          if (messages.isEmpty() || !oldest->sentAt.isBefore(messages.first()->sentAt)) break;
          qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] gap iter=" + QString::number(i) +
                                                 " cacheOldest=" + messages.first()->sentAt.toIso8601() + " → loadBefore";
          QCoro::Task<bool> load = loadBefore(messages.first()->sentAt);
          const bool ok = co_await std::move(load);
          if (!self) co_return;
          ended = !ok;
        }
        // 9.
        if (!ended && !cached(oldest->id)) {
          showError(textsFor(_core.screenWidget()).apiError());
          ended = true;
        }
        if (!ended && _core.mounted()) {
          // 10.
          QStringList ids;
          // Collected before the waits, so exactly the messages the server listed are marked, not
          // ones that arrive meanwhile.
          for (const ChatMessage& m : list) ids << m->id;
          _core.fields()._initialUnreadCount = 0;
          _core.rebuild();
          QCoro::Task<> frame = _entry->_afterNextFrame();
          co_await std::move(frame);
          if (!self || !_core.mounted()) co_return;
          QCoro::Task<bool> settle = _settleAnchorIntoView(oldest->id);
          const bool settled = co_await std::move(settle);
          if (!self || !_core.mounted()) co_return;
          qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] settle=" + QString(settled ? "true" : "false");
          _flashAnchor(oldest->id, kJumpFlash);
          // The messages are marked read only after the reader has had time to see the flash.
          // Leaving the screen during the pause leaves them unread.
          Clock::SleepAwaiter pause = _clock.sleep(kMarkAfterFlash);
          co_await pause;
          if (!self || !app || !_core.mounted()) co_return;
          qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] markIncomingReadByIds count=" +
                                                 QString::number(ids.size());
          QCoro::Task<> mark = app->markIncomingReadByIds(chatId, ids);
          co_await std::move(mark);
          if (!self) co_return;
        }
      }
    }
  } catch (...) {
    // 11.
    failure = describeException(std::current_exception());
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] _jumpToFirstUnread ERROR " + *failure + "\n" +
                                           currentStackTrace();
  }
  if (!self) co_return;
  if (failure) showError(*failure);
  // After the screen is gone the flag is left as it is, because no button is there to show it.
  if (_core.mounted()) {
    _core.fields()._unreadFabBusy = false;
    _core.rebuild();
  }
}

// A simpler relative of _scrollToMessageInCache: it makes one scroll to a fixed alignment and does
// not check afterwards whether the row is fully visible. False means that there was no scroll
// position, that the row could not be built or that the screen or this object went away.
QCoro::Task<bool> ChatJumps::_settleAnchorIntoView(QString messageId) {
  QPointer<ChatJumps> self(this);
  if (!hasPosition() || !_entry || !_timeline) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] settle: no scroll position";
    co_return false;
  }
  std::optional<QString> key = _timeline->bubbleKeyOf(messageId);
  if (!key || !_core.viewport()->isBuilt(*key)) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] settle: no ctx → anchorTo";
    QCoro::Task<> anchor = _entry->_anchorTo(messageId);
    co_await std::move(anchor);
    if (!self || !_core.mounted()) co_return false;
    key = _timeline->bubbleKeyOf(messageId);
    if (!key || !_core.viewport()->isBuilt(*key)) {
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] settle: anchor not built → give up";
      co_return false;
    }
  }
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] settle alignment=" + QString::number(kSettleAlignment);
  const std::optional<qreal> at = _core.viewport()->revealOffset(*key, kSettleAlignment);
  // With no offset to scroll to, the list stays where the anchoring left it, and the result is
  // still true.
  if (at) {
    QCoro::Task<> move = _entry->_animateListTo(kFirstScroll, *at);
    co_await std::move(move);
    if (!self) co_return false;
  }
  co_return true;
}

}  // namespace app
