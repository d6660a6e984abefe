/*
 * Decides which floating buttons are due, gives each its look and runs what their taps start.
 * dueButtons evaluates the rules whenever it is called, while onScroll remembers their last
 * answers and asks the core for a rebuild when one of them changes. Taps start coroutines without
 * waiting for them, so the code checks a QPointer to itself after a wait before touching members
 * again. The actions of the reactions pill, and the automatic view, share _reactionsFabBusy, which
 * is set before the work starts and cleared by endReactionsBusy. wire must run first, since the
 * rules and actions rely on the parts it hands over.
 */
#include "ui/chat_detail_screen/parts/chat_floating_buttons.h"

#include <QPointer>
#include <exception>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/theme.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_model.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_fab_view.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_paging.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/parts/chat_screen_log.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

namespace {

const QColor kPillPurple = QColor::fromRgba(0xFFAB23D8);

}  // namespace

ChatFloatingButtons::ChatFloatingButtons(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _clock(clock) {}

// The parts are borrowed, not owned, and must outlive their use here. Until this call dueButtons
// returns an empty list and onScroll does nothing, but _maybeAutoViewSingleVisibleReaction uses
// _readMarks unchecked.
void ChatFloatingButtons::wire(ChatJumps& jumps, ChatReadMarks& readMarks, ChatEntryAnchoring& entry, ChatPaging& paging) {
  _jumps = &jumps;
  _readMarks = &readMarks;
  _entry = &entry;
  _paging = &paging;
}

// The screen widget becomes the parent and deletes the view; this object keeps a plain pointer.
// The view starts hidden because creating it does not mean that it is due.
ChatFabView* ChatFloatingButtons::make(const char* name) {
  auto* view = new ChatFabView(_clock, _core.screenWidget());
  view->setObjectName(QString::fromLatin1(name));
  view->hide();
  return view;
}

void ChatFloatingButtons::showError(const QString& message) {
  // Errors that arrive after the screen is gone are dropped, so callers need not check for that
  // themselves.
  if (_core.mounted() && showApiError) showApiError(message);
}

// Tells a chat with no cached entry from one whose cached list is empty, through present. The
// rules below need the difference: an empty list is an answer, a missing one sends them to the
// chat's own count.
QList<MessageReaction> ChatFloatingButtons::unreadEntry(bool* present) const {
  const auto& map = _core.app().data().unreadReactionsByChat;
  const auto at = map.constFind(_core.fields().chatId);
  if (present) *present = at != map.constEnd();
  return at == map.constEnd() ? QList<MessageReaction>() : *at;
}

// ---- rules ------------------------------------------------------------------------------

bool ChatFloatingButtons::_shouldShowUnreadJumpFab() const {
  const ChatScreenFields& f = _core.fields();
  if (f._initialUnreadCount <= 0 || !_readMarks || !_jumps) return false;
  // Without a known first unread message there is no bubble to test, so the pill waits for the
  // initial load and then shows only if no unread incoming message is held locally.
  if (!f._unreadAnchorId) return f._initialLoadDone && !_readMarks->_hasLocalUnreadIncoming();
  // A first unread message that is even partly on screen counts as reached and hides the pill.
  return f._initialUnreadSettled && _jumps->visibilityOf(*f._unreadAnchorId) == BubbleVisibility::none;
}

bool ChatFloatingButtons::_shouldShowUnreadJumpFabAtTail() const {
  // Stricter than the rule above: with a known anchor the block must also still be unread. This is
  // what can show the button while the list is less than the scroll-down distance from the tail.
  return _shouldShowUnreadJumpFab() && (!_core.fields()._unreadAnchorId || _readMarks->_unreadBlockStillUnread());
}

bool ChatFloatingButtons::_scrollDownFabVisible() const { return _scrollDownFabShown || _shouldShowUnreadJumpFabAtTail(); }

bool ChatFloatingButtons::_shouldShowUnreadReactionsFab() const {
  bool present = false;
  const QList<MessageReaction> entry = unreadEntry(&present);
  // The cached list outranks the chat's count. With an empty cached list and a count of 3 the pill
  // stays hidden.
  if (present) return !entry.isEmpty();
  const std::optional<Chat> chat = findChatById(_core.app().data(), _core.fields().chatId);
  return chat && (*chat)->unreadReactionCount >= 1;
}

QString ChatFloatingButtons::_unreadReactionsBadgeText() const {
  bool present = false;
  const QList<MessageReaction> entry = unreadEntry(&present);
  int count = 0;
  if (present) {
    count = int(entry.size());
  } else if (const std::optional<Chat> chat = findChatById(_core.app().data(), _core.fields().chatId)) {
    count = (*chat)->unreadReactionCount;
  }
  // 0 gives no text, 99 gives "99" and 100 gives "99+".
  if (count < 1) return {};
  if (count < 100) return QString::number(count);
  return QStringLiteral("99+");
}

// ---- the column -------------------------------------------------------------------------

QList<QWidget*> ChatFloatingButtons::dueButtons() {
  if (!_jumps) return {};
  // All three views are made together at the first call, so testing one of them is enough.
  if (!_back) {
    _back = make("ChatBackToReplyButton");
    _reactions = make("ChatUnreadReactionsButton");
    _scrollDown = make("ChatScrollDownButton");
    // Its shadow is rendered after the first frame, not in the frame it first shows in.
    _core.afterNextFrame([] { ChatFabView::warmRoundShadow(); });
  }
  const ChatScreenFields& f = _core.fields();
  const kit::ThemeData theme = kit::ThemeData::of(_core.screenWidget());
  // The views belong to the screen widget, not to this object, so their callbacks hold a guarded
  // pointer and do nothing once it is gone.
  QPointer<ChatFloatingButtons> self(this);
  QList<QWidget*> due;
  if (_jumps->_shouldShowBackToReplyFab()) {
    FabLook look{.shape = FabShape::chip, .fill = theme.colors.surfaceContainerHighest,
                 .foreground = theme.colors.onSurface, .glyph = FabGlyph::arrowDown, .glyphPx = 24};
    // The number is how many steps back remain, shown from two upwards: a stack of 1 has no badge,
    // a stack of 3 shows "3".
    if (f._replyJumpStack.size() > 1) look.badge = QString::number(f._replyJumpStack.size());
    // No action during a jump: _backToReplyAnchor takes its entry off the stack first, and
    // _jumpToMessage would then refuse to start, so the entry would be lost.
    if (!f._jumpInFlight) {
      look.onMain = [self] {
        if (self) fireAndForget(self->_jumps->_backToReplyAnchor(), QStringLiteral("ChatDetail/backToReplyAnchor"));
      };
    }
    _back->setLook(std::move(look));
    due << _back;
  }
  if (_shouldShowUnreadReactionsFab()) {
    FabLook look{.shape = FabShape::pill, .fill = kPillPurple, .foreground = Qt::white};
    const QString badge = _unreadReactionsBadgeText();
    // While busy both callbacks stay unset, which is what makes the pill ignore taps. The count
    // gives way to the spinner and returns with the rebuild that clears the flag.
    if (_reactionsFabBusy) {
      look.glyph = FabGlyph::spinner;
      look.glyphPx = 18;
    } else {
      look.glyph = FabGlyph::heart;
      look.glyphPx = badge.isEmpty() ? 20 : 18;
      look.text = badge;
      look.onMain = [self] {
        if (self) fireAndForget(self->_jumpToNextUnreadReaction(), QStringLiteral("ChatDetail/jumpToNextUnreadReaction"));
      };
      look.onClose = [self] {
        if (self) fireAndForget(self->_dismissUnreadReactions(), QStringLiteral("ChatDetail/dismissUnreadReactions"));
      };
    }
    _reactions->setLook(std::move(look));
    due << _reactions;
  }
  if (_scrollDownFabVisible()) {
    FabLook look{.fill = theme.colors.surfaceContainerHighest, .foreground = theme.colors.onSurface};
    // The same button serves as scroll-down and as unread pill, so a running unread jump shows its
    // spinner here even after the pill shape is gone.
    look.glyph = f._unreadFabBusy ? FabGlyph::spinner : FabGlyph::chevronDown;
    look.glyphPx = f._unreadFabBusy ? 22 : 24;
    if (!f._unreadFabBusy) look.onMain = [self] {
        if (self) self->_onScrollDownTap();
      };
    if (_shouldShowUnreadJumpFab()) {
      // The unread pill: its close area dismisses the unread messages.
      look.shape = FabShape::pill;
      look.badge = QString::number(f._initialUnreadCount);
      if (!f._unreadFabBusy) look.onClose = [self] {
          if (self) fireAndForget(self->_readMarks->_dismissUnreadMessages(), QStringLiteral("ChatDetail/dismissUnreadMessages"));
        };
    }
    _scrollDown->setLook(std::move(look));
    due << _scrollDown;
  }
  return due;
}

// The order matters: the back stack is cleared before the chip is judged, so a finished stack is
// not evaluated again. The steps gather their changes in one flag and ask for a single rebuild at
// the end, apart from the one _clearReplyJumps makes itself.
void ChatFloatingButtons::onScroll() {
  if (!_jumps || !_paging || !_core.viewport()) return;
  ChatScreenFields& f = _core.fields();
  bool changed = false;
  // 4.
  if (f._initialUnreadCount > 0) {
    // The remembered value serves to notice a change; the look itself comes from the rule,
    // evaluated again in dueButtons.
    const bool due = _shouldShowUnreadJumpFab();
    if (due != _unreadJumpFabShown) {
      _unreadJumpFabShown = due;
      changed = true;
    }
  }
  // 5. Back at the newest end of a list centred on the tail: the back stack is done.
  if (!f._replyJumpStack.isEmpty() && _paging->_atTail() && !f._centerMessageId && !f._reanchoring) {
    _jumps->_clearReplyJumps();
  }
  // 6.
  if (!f._replyJumpStack.isEmpty()) {
    const bool due = _jumps->_shouldShowBackToReplyFab();
    if (due != f._backToReplyFabShown) {
      f._backToReplyFabShown = due;
      changed = true;
    }
  }
  // 7.
  if (!f._reanchoring) {
    const bool due = _paging->_distToTail() > kScrollDownPx && !f._entryGliding;
    if (due != _scrollDownFabShown) {
      _scrollDownFabShown = due;
      changed = true;
    }
  }
  // 8.
  const bool atTail = _shouldShowUnreadJumpFabAtTail();
  if (atTail != _unreadFabAtTailShown) {
    _unreadFabAtTailShown = atTail;
    changed = true;
  }
  if (changed && _core.mounted()) _core.rebuild();
}

// ---- the scroll-down button -------------------------------------------------------------

void ChatFloatingButtons::_onScrollDownTap() {
  // Asked again at the tap, so the action follows the state of that moment and not the look
  // painted earlier.
  if (_shouldShowUnreadJumpFab()) {
    fireAndForget(_jumps->_jumpToFirstUnread(), QStringLiteral("ChatDetail/jumpToFirstUnread"));
  } else {
    fireAndForget(_animateToTail(), QStringLiteral("ChatDetail/animateToTail"));
  }
}

QCoro::Task<> ChatFloatingButtons::_animateToTail() {
  if (!_core.viewport() || !_entry) co_return;
  // With no centre message the list is anchored on its newest end, which is offset 0, and a plain
  // scroll gets there. With one, offset 0 lies elsewhere and the list has to be re-anchored first.
  if (!_core.fields()._centerMessageId) {
    QCoro::Task<> move = _entry->_animateListTo(kToTail, 0);
    co_await std::move(move);
  } else {
    QCoro::Task<> tail = _entry->_reanchorToTail();
    co_await std::move(tail);
  }
}

// ---- the reactions pill -----------------------------------------------------------------

void ChatFloatingButtons::setReactionsBusy(bool busy) {
  _reactionsFabBusy = busy;
  if (_core.mounted()) _core.rebuild();
}

// True means that the action may go on, not that there is something to act on: a load that
// succeeds can still leave the list empty, and both callers handle that. Errors are shown here, so
// a caller that gets false just ends.
QCoro::Task<bool> ChatFloatingButtons::loadEntryIfEmpty() {
  if (!unreadEntry().isEmpty()) co_return true;
  QPointer<ChatFloatingButtons> self(this);
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] cache empty → load";
  QCoro::Task<ErrorText> load = _core.app().loadChatUnreadReactions(_core.fields().chatId);
  const ErrorText error = co_await std::move(load);
  if (!self || !_core.mounted()) co_return false;
  if (error) {
    showError(*error);
    co_return false;
  }
  co_return true;
}

// An exception is held back until the flag is cleared and then thrown on, so a failed action
// cannot leave the pill spinning. If this object was destroyed meanwhile there is no flag left to
// clear, and the exception is dropped.
QCoro::Task<> ChatFloatingButtons::endReactionsBusy(QCoro::Task<> action) {
  QPointer<ChatFloatingButtons> self(this);
  std::exception_ptr thrown;
  try {
    co_await std::move(action);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  setReactionsBusy(false);
  if (thrown) std::rethrow_exception(thrown);
}

QCoro::Task<> ChatFloatingButtons::_jumpToNextUnreadReaction() {
  if (_reactionsFabBusy || !_core.mounted()) co_return;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] tap chatId=" + _core.fields().chatId;
  // Set before the action is created, because a QCoro task starts running at the call and not at
  // the await. The flag also keeps a second tap, a dismissal or an automatic view out until this
  // one ends.
  setReactionsBusy(true);
  QCoro::Task<> action = jumpToNextReaction();
  QCoro::Task<> run = endReactionsBusy(std::move(action));
  co_await std::move(run);
}

QCoro::Task<> ChatFloatingButtons::jumpToNextReaction() {
  QPointer<ChatFloatingButtons> self(this);
  // The controller is guarded separately, as it may go away during a wait independently of this
  // object. The chat id is copied for the same reason.
  QPointer<AppController> app(&_core.app());
  const QString chatId = _core.fields().chatId;
  // 2.
  QCoro::Task<bool> load = loadEntryIfEmpty();
  const bool loaded = co_await std::move(load);
  if (!self || !app || !loaded) co_return;
  // 3.
  const std::optional<MessageReaction> next = app->nextUnreadReactionFor(chatId);
  if (!next) co_return;
  const QString messageId = next->messageId.value_or(QString()).trimmed();
  const QString reactionId = next->id.value_or(QString());
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] next=id=" + reactionId + " messageId=" + messageId +
                                         " symbol=" + next->symbol;
  // 4.
  if (!messageId.isEmpty()) {
    // The date is known only if the message is in the store; without it the jump has to fetch the
    // message by its id.
    std::optional<DateTime> hint;
    for (const ChatMessage& m : app->data().messages.toFlat()) {
      if (m.id() == messageId) {
        hint = m.sentAt();
        break;
      }
    }
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] jump → " + messageId + " hintDate=" + isoOrNull(hint);
    QCoro::Task<> jump =
        _jumps->_jumpToMessage(messageId, ChatJumps::JumpOptions{.hintDate = hint, .notifyOnMiss = false, .pushAnchor = false});
    co_await std::move(jump);
    if (!self || !app || !_core.mounted()) co_return;
    _jumps->_flashReaction(messageId, next->symbol);
  } else {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] no messageId → skip jump";
  }
  // 5. A reaction without a message id is still marked viewed.
  if (reactionId.isEmpty()) co_return;
  QCoro::Task<ErrorText> mark = app->markReactionAsViewed(chatId, reactionId);
  const ErrorText error = co_await std::move(mark);
  if (self && error) showError(*error);
}

QCoro::Task<> ChatFloatingButtons::_dismissUnreadReactions() {
  if (_reactionsFabBusy || !_core.mounted()) co_return;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] dismiss chatId=" + _core.fields().chatId;
  setReactionsBusy(true);
  QCoro::Task<> action = dismissReactions();
  QCoro::Task<> run = endReactionsBusy(std::move(action));
  co_await std::move(run);
}

// Marks the listed reactions in one request. Those without an id cannot be named to the server and
// are left out; if none has an id, nothing is sent.
QCoro::Task<> ChatFloatingButtons::dismissReactions() {
  QPointer<ChatFloatingButtons> self(this);
  QPointer<AppController> app(&_core.app());
  const QString chatId = _core.fields().chatId;
  QCoro::Task<bool> load = loadEntryIfEmpty();
  const bool loaded = co_await std::move(load);
  if (!self || !app || !loaded) co_return;
  QStringList ids;
  for (const MessageReaction& r : unreadEntry()) {
    if (r.id && !r.id->isEmpty()) ids << *r.id;
  }
  if (ids.isEmpty()) co_return;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] dismiss count=" + QString::number(ids.size());
  QCoro::Task<ErrorText> mark = app->markReactionsAsViewed(chatId, ids);
  const ErrorText error = co_await std::move(mark);
  if (self && error) showError(*error);
}

// ---- the automatic view -----------------------------------------------------------------

void ChatFloatingButtons::_scheduleAutoViewSingleReaction() {
  // One run at a time: the flag stays set from here until runAutoView ends, and requests in
  // between are dropped. The run starts after the next frame, when the bubbles have been laid out
  // and can be measured.
  if (_autoViewScheduled) return;
  _autoViewScheduled = true;
  ++_autoViewSchedules;
  QPointer<ChatFloatingButtons> self(this);
  _core.afterNextFrame([self] {
    if (!self) return;
    if (!self->_core.mounted()) {
      self->_autoViewScheduled = false;
      return;
    }
    fireAndForget(self->runAutoView(), QStringLiteral("ChatDetail/autoViewSingleReaction"));
  });
}

// Up to 8 attempts with a 150 ms pause between them, so about 7 x 150 = 1050 ms in all; there is
// no pause after the last. It covers a bubble that is not on screen at once.
QCoro::Task<> ChatFloatingButtons::runAutoView() {
  QPointer<ChatFloatingButtons> self(this);
  std::exception_ptr thrown;
  try {
    for (int attempt = 0; attempt < kAutoViewAttempts; ++attempt) {
      if (!_core.mounted()) break;
      ++_autoViewAttemptsMade;
      if (_maybeAutoViewSingleVisibleReaction()) break;
      if (attempt + 1 == kAutoViewAttempts) break;
      Clock::SleepAwaiter pause = _clock.sleep(kAutoViewSpacing);
      co_await pause;
      if (!self) co_return;
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  _autoViewScheduled = false;
  if (thrown) std::rethrow_exception(thrown);
}

// True ends the attempts, either because the view was started or because waiting will not help;
// false asks for another try. Only a bubble that is wholly out of view, or not built, gives false.
bool ChatFloatingButtons::_maybeAutoViewSingleVisibleReaction() {
  // 1.
  if (_reactionsFabBusy) return true;
  const QList<MessageReaction> entry = unreadEntry();
  if (entry.size() != 1) return true;
  const MessageReaction& r = entry.first();
  const QString reactionId = r.id.value_or(QString());
  const QString messageId = r.messageId.value_or(QString());
  if (reactionId.isEmpty() || messageId.isEmpty() || _autoViewedReactionIds.contains(reactionId)) return true;
  // 2. The bubble's key: the message's client token when it has one.
  QString key = messageId;
  for (const ChatMessage& m : _core.app().data().messages.toFlat()) {
    if (m.id() != messageId) continue;
    if (m->clientToken && !m->clientToken->isEmpty()) key = *m->clientToken;
    break;
  }
  // 3.
  switch (_readMarks->_bubbleVisibility(key)) {
    case BubbleVisibility::full:
      // Remembered before the request starts, so that another attempt cannot mark the same
      // reaction while the answer is pending.
      _autoViewedReactionIds.insert(reactionId);
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] auto-view single visible reaction id=" + reactionId +
                                             " messageId=" + messageId;
      fireAndForget(_autoViewVisibleReaction(reactionId, messageId, r.symbol), QStringLiteral("ChatDetail/autoViewReaction"));
      return true;
    // A partly visible bubble ends the run without marking anything; the reaction stays unread.
    case BubbleVisibility::partial: return true;
    case BubbleVisibility::none: return false;
  }
  return false;
}

// The strings are taken by value: the caller returns without waiting, and references to its locals
// would dangle after the first suspension.
QCoro::Task<> ChatFloatingButtons::_autoViewVisibleReaction(QString reactionId, QString messageId, QString symbol) {
  setReactionsBusy(true);
  QCoro::Task<> action = autoView(reactionId, messageId, symbol);
  QCoro::Task<> run = endReactionsBusy(std::move(action));
  co_await std::move(run);
}

QCoro::Task<> ChatFloatingButtons::autoView(QString reactionId, QString messageId, QString symbol) {
  QPointer<ChatFloatingButtons> self(this);
  _jumps->_flashAnchor(messageId);
  _jumps->_flashReaction(messageId, symbol);
  QCoro::Task<ErrorText> mark = _core.app().markReactionAsViewed(_core.fields().chatId, reactionId);
  const ErrorText error = co_await std::move(mark);
  if (!self || !error) co_return;
  // Nobody asked for this request, so its failure goes to the log and not to the error sheet that
  // the taps use.
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Reactions/FAB] auto-view mark error: " + *error;
  // Forgotten, so that a later attempt may view it again.
  _autoViewedReactionIds.remove(reactionId);
}

}  // namespace app
