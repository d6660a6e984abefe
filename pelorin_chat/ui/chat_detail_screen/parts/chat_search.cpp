/*
 * Runs the search inside a chat. A submitted query puts the shared screen fields into search mode;
 * after the next frame the list settles at its tail and a loop starts loading older pages,
 * rebuilding the screen after each page that brings something older. Two run numbers keep
 * overlapping work apart, one for the loading loop and one for the scroll to the oldest match:
 * raising a number makes the coroutine that holds the old value stop at its next check. The
 * coroutines keep a QPointer to the object and test it after a wait before they touch members
 * again.
 */
#include "ui/chat_detail_screen/parts/chat_search.h"

#include <QPointer>
#include <cmath>
#include <exception>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/time_labels.h"
#include "domain/hv/hv_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search_bars.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/use_cases/account_name_offer.h"
#include "ui/user_pills/user_pills.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// Both parameters are taken by value so that they outlive the wait in the coroutine frame. A
// context that is already gone gives the same empty answer as a dismissed prompt.
QCoro::Task<std::optional<QString>> askInSheet(QPointer<QWidget> context, QString initial) {
  if (!context) co_return std::nullopt;
  const AppLocalizations t = textsFor(context);
  RenameSheetOptions options;
  options.label = t.search();
  options.initialValue = initial;
  options.title = t.searchInChat();
  options.submitLabel = t.search();
  auto asking = showRenameSheet(context, options);
  const std::optional<QString> entered = co_await asking;
  co_return entered;
}

}  // namespace

// With a null service the sources report "not linked" and carry no plaintext lookup.
MessageSearchSources messageSearchSources(const AppLocalizations& texts, const AppData& data, const HvService* hv) {
  const UserNameResolvers names = userNameResolvers(data);
  MessageSearchSources s{texts, names.mention, names.cardLink, hv && hv->linked(), hvLooksArmored, {}};
  if (hv) {
    // The lookup can outlive the service, so it holds a QPointer and answers "nothing known" once
    // the service is gone, just as it does for a text without a cached result.
    QPointer<const HvService> service(hv);
    s.cachedPlaintext = [service](const QString& armored) -> std::optional<QString> {
      if (!service) return std::nullopt;
      const std::optional<HvDecryptResult> result = service->cachedDecrypt(armored);
      if (!result) return std::nullopt;
      return result->plaintext;
    };
  }
  return s;
}

ChatSearch::ChatSearch(ChatScreenCore& core, Clock& clock, QObject* parent) : QObject(parent), _core(core), _clock(clock) {}

void ChatSearch::wire(ChatJumps& jumps, ChatEntryAnchoring& entry) {
  _jumps = &jumps;
  _entry = &entry;
}

ChatSearchAppBar* ChatSearch::makeAppBar(QWidget* parent) {
  _appBar = new ChatSearchAppBar(parent);
  _appBar->hide();
  _appBar->onClose = [this] { _exitSearchMode(); };
  _appBar->onEditQuery = [this] { fireAndForget(_promptSearch(), QStringLiteral("ChatDetail/promptSearch")); };
  return _appBar;
}

ChatSearchPanel* ChatSearch::makePanel(QWidget* parent) {
  _panel = new ChatSearchPanel(_clock, parent);
  _panel->hide();
  _panel->onClose = [this] { _exitSearchMode(); };
  _panel->onPause = [this] { _stopDeepSearch(); };
  _panel->onResume = [this] { fireAndForget(_startDeepSearch(), QStringLiteral("ChatDetail/startDeepSearch")); };
  return _panel;
}

// The order of the tests decides the state: a run under way hides everything else, and an error
// outranks a history already loaded to its start. Paused is what remains.
void ChatSearch::updateBars(int matches, std::optional<DateTime> oldestCached) {
  const ChatScreenFields& f = _core.fields();
  if (_appBar) _appBar->setQuery(f._searchQuery);
  if (!_panel) return;
  SearchPanelFacts facts;
  if (_deepSearchRunning) {
    facts.state = SearchPanelState::running;
  } else if (_deepSearchError) {
    facts.state = SearchPanelState::failed;
  } else if (f._reachedOldest) {
    facts.state = SearchPanelState::historyChecked;
  } else {
    facts.state = SearchPanelState::paused;
  }
  if (oldestCached) {
    const AppLocalizations t = textsFor(_panel);
    // The day is taken in local time on both sides, so that "today" and "yesterday" follow the
    // user's calendar and not UTC.
    const QDate day = oldestCached->toQDateTime().toLocalTime().date();
    facts.checkedBackTo = kit::sectionDateLabel(day, _clock.now().toLocalTime().date(), t.today(), t.yesterday());
  } else {
    facts.checkedBackTo = QStringLiteral("—");
  }
  facts.matches = matches;
  // The elapsed value excludes the current run. The panel adds that part itself from the start
  // time, so its clock can advance without new facts.
  facts.elapsedMs = _deepSearchElapsedMs;
  facts.runStartedAtMs = _deepSearchStartedAtMs;
  _panel->setFacts(facts);
}

bool ChatSearch::filtering() const { return _core.fields()._searchMode && !_core.fields()._searchQuery.isEmpty(); }

bool ChatSearch::secretModeShown() const {
  return _core.app().data().hvEncryptedChatIds.contains(_core.fields().chatId);
}

QString ChatSearch::queryForLog() const {
  // Decrypted texts are searched in secret mode: the query stays out of the log.
  const QString& q = _core.fields()._searchQuery;
  if (secretModeShown()) return QStringLiteral(" queryLength=") + QString::number(q.size());
  return QStringLiteral(" query=\"") + q + QLatin1Char('"');
}

void ChatSearch::log(const QString& text) const { appLog(LogLabel::app, QStringLiteral("history"), text); }

// Adds the current run to the time of the finished ones: with 4000 ms stored, a start at 10000 and
// a reading of 12500, the result is 6500 ms.
std::chrono::milliseconds ChatSearch::elapsed() const {
  qint64 ms = _deepSearchElapsedMs;
  if (_deepSearchStartedAtMs) ms += _clock.monotonicMs() - *_deepSearchStartedAtMs;
  return std::chrono::milliseconds(ms);
}

// ---- in and out -------------------------------------------------------------------------

void ChatSearch::enter() { fireAndForget(_promptSearch(), QStringLiteral("ChatDetail/promptSearch")); }

bool ChatSearch::handleEsc() {
  if (!_core.fields()._searchMode) return false;
  _exitSearchMode();
  return true;
}

QCoro::Task<> ChatSearch::_promptSearch() {
  QPointer<ChatSearch> self(this);
  const QString initial = _core.fields()._searchQuery;
  std::optional<QString> entered;
  if (const auto& prompt = _core.ports().promptSearch) {
    QCoro::Task<std::optional<QString>> asking = prompt(_core.screenWidget(), initial);
    entered = co_await std::move(asking);
  } else {
    QCoro::Task<std::optional<QString>> asking = askInSheet(_core.screenWidget(), initial);
    entered = co_await std::move(asking);
  }
  // An empty optional means the prompt was dismissed, which leaves the present search as it was.
  if (!self || !_core.mounted() || !entered) co_return;
  const QString query = entered->trimmed();
  // A query of spaces alone trims to nothing and is ignored, so submitting a blank text neither
  // clears nor closes a running search.
  if (!query.isEmpty()) _applySearchQuery(query);
}

// Serves both the first query and an edited one. The running loop is stopped first, then error and
// clock are cleared, because a new query counts its time from zero while a pause keeps it.
void ChatSearch::_applySearchQuery(const QString& query) {
  ChatScreenFields& f = _core.fields();
  // 1.
  _stopDeepSearch();
  _deepSearchError.reset();
  _deepSearchElapsedMs = 0;
  // 2.
  const bool entering = !f._searchMode;
  if (entering && dismissComposerOverlayState) dismissComposerOverlayState();
  // 3.
  f._searchQuery = query;
  if (entering) {
    f._selectedIds.clear();
    if (closeReactionToolbar) closeReactionToolbar();
    f._searchMode = true;
    setPopBlocked(true);
  }
  _core.rebuild();
  // 4.
  QPointer<ChatSearch> self(this);
  // Waiting for a frame lets the list be rebuilt with the new filter before it is moved. The flag
  // is captured by value because _searchMode is already true by then.
  _core.afterNextFrame([self, entering] {
    if (self && self->_core.mounted()) fireAndForget(self->startAfterFrame(entering), QStringLiteral("ChatDetail/startDeepSearch"));
  });
}

// Only the first query moves the list to the tail; an edited one keeps the list where it is.
// _startDeepSearch checks its own conditions again, so leaving search during the move starts
// nothing.
QCoro::Task<> ChatSearch::startAfterFrame(bool entering) {
  QPointer<ChatSearch> self(this);
  if (entering && _entry) {
    QCoro::Task<> tail = _entry->_reanchorToTail();
    co_await std::move(tail);
    if (!self || !_core.mounted()) co_return;
  }
  QCoro::Task<> start = _startDeepSearch();
  co_await std::move(start);
}

// Reached from Esc, both close buttons, a refused back request and a tapped match. The guard makes
// a second call harmless. The deep search is stopped while search mode is still on, and the raised
// head number ends a scroll that is still under way.
void ChatSearch::_exitSearchMode() {
  ChatScreenFields& f = _core.fields();
  if (!f._searchMode) return;
  _stopDeepSearch();
  _deepSearchError.reset();
  _deepSearchElapsedMs = 0;
  _searchFollowHead = false;
  _searchHeadId.reset();
  ++_searchHeadSeq;
  f._searchMode = false;
  f._searchQuery.clear();
  setPopBlocked(false);
  _core.rebuild();
  QPointer<ChatSearch> self(this);
  _core.afterNextFrame([self] {
    if (self && self->_core.mounted() && self->_entry)
      fireAndForget(self->_entry->_reanchorToTail(), QStringLiteral("ChatDetail/reanchorToTail"));
  });
}

void ChatSearch::setPopBlocked(bool blocked) {
  // While search is open, a back request closes search, not the chat.
  kit::Route* route = kit::Route::of(_core.screenWidget());
  // Blockers are added and removed in pairs, so a repeated request for the same state changes
  // nothing.
  if (!route || blocked == _popBlocked) return;
  _popBlocked = blocked;
  if (blocked) {
    route->addPopBlocker(this);
    // Unblocking leaves this connection in place, so without the unique flag each new search would
    // add another one. A signal outside search mode ends at the guard of _exitSearchMode.
    connect(route, &kit::Route::popRefused, this, &ChatSearch::_exitSearchMode, Qt::UniqueConnection);
  } else {
    route->removePopBlocker(this);
  }
}

// ---- the deep search --------------------------------------------------------------------

void ChatSearch::_pauseDeepSearchClock() {
  if (!_deepSearchStartedAtMs) return;
  // Folds the current run into the total and clears the start, so a second call adds nothing.
  _deepSearchElapsedMs += _clock.monotonicMs() - *_deepSearchStartedAtMs;
  _deepSearchStartedAtMs.reset();
}

void ChatSearch::_stopDeepSearch() {
  if (!_deepSearchRunning) return;
  // The page request in flight is not cancelled. When it returns, the loop sees a different number
  // and leaves without touching the state, which is why the flags are reset here.
  ++_deepSearchSeq;
  _pauseDeepSearchClock();
  _deepSearchRunning = false;
  _core.fields()._loadingOlder = false;
  if (_core.mounted()) _core.rebuild();
}

QCoro::Task<> ChatSearch::_startDeepSearch() {
  ChatScreenFields& f = _core.fields();
  // Once the oldest message has been reached there is nothing to load, so a later query only
  // filters what is cached.
  if (!f._searchMode || _deepSearchRunning || f._reachedOldest || f._searchQuery.isEmpty()) co_return;
  // 1.
  _searchFollowHead = true;
  // The number is raised on start as well as on stop, so a loop still waiting from before a quick
  // pause and resume can't carry on beside the new one.
  const int run = ++_deepSearchSeq;
  _deepSearchStartedAtMs = _clock.monotonicMs();
  _deepSearchRunning = true;
  _deepSearchError.reset();
  f._loadingOlder = true;
  _core.rebuild();
  // 2.
  log(QStringLiteral("deepSearch start chatId=") + f.chatId + queryForLog());
  QPointer<ChatSearch> self(this);
  std::exception_ptr thrown;
  try {
    QCoro::Task<> loop = runDeepSearch(run);
    co_await std::move(loop);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  // An exception must also end the run, or the panel would stay in its running state. The error is
  // passed on only after the state is settled.
  if (thrown) finishDeepSearch(run);
  if (thrown) std::rethrow_exception(thrown);
}

QCoro::Task<> ChatSearch::runDeepSearch(int run) {
  QPointer<ChatSearch> self(this);
  QPointer<AppController> app(&_core.app());
  const QString chatId = _core.fields().chatId;
  // 3.
  while (self && app && _core.mounted() && _deepSearchSeq == run) {
    // Read afresh for each page, because messages can arrive or vanish while the loop waits. The
    // first entry is taken as the oldest.
    const QList<ChatMessage> before = app->chatMessagesInTimeline(chatId);
    if (before.isEmpty()) {
      _core.fields()._reachedOldest = true;
      break;
    }
    const DateTime wasOldest = before.first()->sentAt;
    // The bound lies 1 ms before the oldest message: a time of 5 000 000 µs asks for messages
    // before 4 999 000 µs.
    QCoro::Task<ErrorText> load =
        app->loadChatMessagesBefore(chatId, DateTime::utc(wasOldest.microsecondsSinceEpoch() - 1000));
    const ErrorText error = co_await std::move(load);
    if (!self || !app || !_core.mounted() || _deepSearchSeq != run) co_return;  // ended without finishing
    if (error) {
      _deepSearchError = error;
      log(QStringLiteral("deepSearch failed chatId=") + chatId + QStringLiteral(": ") + *error);
      break;
    }
    const QList<ChatMessage> after = app->chatMessagesInTimeline(chatId);
    // A page that brings nothing strictly older counts as the end of the history. This is also
    // what keeps the loop from asking for the same page forever.
    if (after.isEmpty() || !after.first()->sentAt.isBefore(wasOldest)) {
      _core.fields()._reachedOldest = true;
      log(QStringLiteral("deepSearch reached end chatId=") + chatId + QStringLiteral(" cached=") +
          QString::number(after.size()));
      break;
    }
    // New matches show; other work runs before the next page.
    _core.rebuild();
    Clock::SleepAwaiter yield = _clock.sleep(0ms);
    co_await yield;
  }
  // Every break arrives here. A loop whose number is outdated may arrive too, and finishDeepSearch
  // then does nothing.
  if (self) finishDeepSearch(run);
}

void ChatSearch::finishDeepSearch(int run) {
  // 4. Only while shown and while this run is the current one.
  if (!_core.mounted() || _deepSearchSeq != run || !_deepSearchRunning) return;
  _pauseDeepSearchClock();
  _deepSearchRunning = false;
  _core.fields()._loadingOlder = false;
  _core.rebuild();
}

// ---- results and the head ---------------------------------------------------------------

QList<ChatMessage> ChatSearch::_searchResults(const QList<ChatMessage>& messages, const QString& query, bool secretMode) {
  const MessageList& now = _core.app().data().messages.chat(_core.fields().chatId);
  // The memo compares the controller's list and not the argument, so the messages passed in must
  // come from that same list. Keeping a copy of the list gives the next call something to compare
  // its shared data with.
  if (_searchCacheMessages && _searchCacheMessages->sharesWith(now) && _searchCacheQuery == query &&
      _searchCacheSecret == secretMode) {
    return _searchCacheResults;
  }
  ++_memoComputations;
  const MessageSearchSources sources =
      messageSearchSources(textsFor(_core.screenWidget()), _core.app().data(), _core.ports().hv);
  _searchCacheResults = filterChatMessagesByQuery(sources, _searchTexts, messages, query, secretMode);
  _searchCacheMessages = now;
  _searchCacheQuery = query;
  _searchCacheSecret = secretMode;
  return _searchCacheResults;
}

void ChatSearch::_trackSearchHead(const QList<ChatMessage>& results) {
  const std::optional<QString> head = results.isEmpty() ? std::nullopt : std::optional<QString>(results.first()->id);
  if (head == _searchHeadId) return;
  // Remembered even when no scroll follows, so that a head already seen does not cause a scroll
  // when following starts later.
  _searchHeadId = head;
  if (!head || !_searchFollowHead || !_deepSearchRunning) return;
  // A newer head replaces the scroll to the previous one.
  const int run = ++_searchHeadSeq;
  QPointer<ChatSearch> self(this);
  _core.afterNextFrame([self, run] {
    if (self) fireAndForget(self->_scrollSearchToHead(run), QStringLiteral("ChatDetail/scrollSearchToHead"));
  });
}

QCoro::Task<> ChatSearch::_scrollSearchToHead(int run) {
  if (!_core.mounted() || !_core.fields()._searchMode || !_searchFollowHead || !_core.viewport() || !_entry) co_return;
  QPointer<ChatSearch> self(this);
  // While this count is above zero, onScrollStarted takes undragged scrolls for the search's own.
  // It must therefore be lowered on every way out, exceptions included, unless the object itself
  // is gone.
  ++_searchHeadScrolls;
  std::exception_ptr thrown;
  try {
    // The extent can change as rows are laid out at the new position, so the distance is measured
    // again after each frame, for at most kHeadPasses passes.
    for (int pass = 0; pass < kHeadPasses; ++pass) {
      TimelineViewport* v = _core.viewport();
      const qreal distance = v->maxScrollExtent() - v->offset();
      if (distance <= 0.5) break;
      // Only the first pass may animate, and only over a short way: in a viewport 600 px high,
      // 1500 px is animated and 2000 px is jumped.
      if (pass == 0 && distance <= 3 * v->height()) {
        QCoro::Task<> move = _entry->_animateListTo(kHeadAnimation, v->maxScrollExtent());
        co_await std::move(move);
        if (!self) co_return;
      } else {
        v->jumpTo(v->maxScrollExtent());
      }
      QCoro::Task<> frame = _entry->_afterNextFrame();
      co_await std::move(frame);
      if (!self) co_return;
      if (!_core.mounted() || _searchHeadSeq != run || !_searchFollowHead || !_core.viewport()) break;
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  --_searchHeadScrolls;
  if (thrown) std::rethrow_exception(thrown);
}

void ChatSearch::onScrollStarted(const TimelineScrollStart& details) {
  if (!_searchFollowHead) return;
  // A drag ends the following at any time, even during the search's own scroll. Other scrolls end
  // it only when neither a re-anchoring nor a head scroll can have started them.
  if (details.drag || (!_core.fields()._reanchoring && _searchHeadScrolls == 0)) {
    _searchFollowHead = false;
    ++_searchHeadSeq;
  }
}

// The message is a copy because leaving search changes the list it came from. wire() must have
// run, since both helpers are used without a null test.
QCoro::Task<> ChatSearch::_jumpFromSearch(ChatMessage message) {
  QPointer<ChatSearch> self(this);
  _exitSearchMode();
  // Leaving search schedules a move to the tail after the next frame. Waiting two frames puts the
  // jump after the start of that move.
  for (int i = 0; i < 2; ++i) {
    QCoro::Task<> frame = _entry->_afterNextFrame();
    co_await std::move(frame);
    if (!self || !_core.mounted()) co_return;
  }
  QCoro::Task<> jump = _jumps->_jumpToMessage(message->id, ChatJumps::JumpOptions{.hintDate = message->sentAt});
  co_await std::move(jump);
}

}  // namespace app
