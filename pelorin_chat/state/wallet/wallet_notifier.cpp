/*
 * Holds the wallet's state for its listeners and keeps it in step with the server and the cache. A
 * build shows the cached state if there is one and refreshes over it, else it fetches and retries
 * failed requests. Results pass through publish, which tells the listeners; fetched values, new
 * pages and read marks are also saved. Coroutines resume after the state may have moved on, so
 * they compare their build number, and fetches also a generation number, before publishing. The
 * provider shares one notifier among its watchers and disposes it with the last.
 */
#include "state/wallet/wallet_notifier.h"

#include <algorithm>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "errors/api_error.h"
#include "soap/error_api.h"
#include "state/wallet/wallet_calls.h"

namespace app {

namespace {

using vcapp::InvoiceDescEx;
using vcapp::OperationDescEx;

// Keeps the first of equal items in their order: 3, 1, 3 gives 3, 1. The callers use it to send
// one request per id.
template <class T>
QList<T> distinct(const QList<T>& items) {
  QList<T> out;
  QSet<T> seen;
  for (const T& item : items) {
    if (!seen.contains(item)) {
      seen.insert(item);
      out.append(item);
    }
  }
  return out;
}

// Awaits a started request and keeps its failure for later, so that every
// request of a fetch has ended before the first failure is passed on.
template <class Reply>
QCoro::Task<std::optional<Reply>> settle(QCoro::Task<Reply> request, std::exception_ptr& failure) {
  // failure is a reference into the awaiting coroutine's frame, so that frame must not end before
  // this task does. The first failure in time is kept and later ones are dropped.
  try {
    Reply reply = co_await std::move(request);
    co_return reply;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  co_return std::nullopt;
}

// A refused purse list fails the fetch with the server's text, which the
// client has already looked up.
QCoro::Task<vcapp::GetPursesExtResponse> pursesOrFailure(QCoro::Task<vcapp::GetPursesExtResponse> request) {
  try {
    vcapp::GetPursesExtResponse reply = co_await std::move(request);
    co_return reply;
  } catch (const BusinessApiError& error) {
    throw WalletFetchError(error.message());
  }
}

// A successful list is kept in the process caches, so later fetches send no request for it. A
// refused list gives an empty map that is not kept, so the next fetch asks again; other failures
// pass through and fail the fetch.
QCoro::Task<WalletCurrencyMap> loadCurrencies(vcapp::VcAppApi* api, WalletProcessCaches* caches) {
  if (caches->currencies) co_return WalletCurrencyMap(*caches->currencies);
  QCoro::Task<vcapp::GetCurrencyListResponse> request = codeInReply(api->getCurrencyList());
  const vcapp::GetCurrencyListResponse reply = co_await std::move(request);
  if (reply.result != 0) co_return WalletCurrencyMap{};
  WalletCurrencyMap currencies;
  for (const vcapp::CurrencyDesc& currency : reply.items.value_or(QList<vcapp::CurrencyDesc>{})) {
    currencies[currency.type] = currency;
  }
  // Checked again after the await, since another fetch may have filled the cache meanwhile; the
  // first one stays.
  if (!caches->currencies) caches->currencies = currencies;
  co_return currencies;
}

// Cached in the same way as the currencies. A refusal costs the purses their art but does not fail
// the fetch.
QCoro::Task<WalletPurseArt> loadPurseArt(vcapp::VcAppApi* api, WalletProcessCaches* caches) {
  if (caches->purseArt) co_return WalletPurseArt(*caches->purseArt);
  QCoro::Task<vcapp::GetPurseViewUiListResponse> request = codeInReply(api->getPurseViewUiList());
  const vcapp::GetPurseViewUiListResponse reply = co_await std::move(request);
  if (reply.result != 0) co_return WalletPurseArt{};
  WalletPurseArt art;
  for (const vcapp::PurseViewUi& view : reply.list.value_or(QList<vcapp::PurseViewUi>{})) {
    WalletAttributes attributes;
    for (const vcapp::NameAndValue& entry : view.meta.value_or(vcapp::NameAndValueList{})) {
      // Entries lacking a name or a value are skipped, and a repeated name keeps its last value.
      // The view's currency gets an entry even if no attribute is left.
      if (entry.name && entry.value) attributes[*entry.name] = *entry.value;
    }
    art[view.currency] = std::move(attributes);
  }
  if (!caches->purseArt) caches->purseArt = art;
  co_return art;
}

}  // namespace

// What one fetch brought: the state without its operations, and the
// operations that were not known when it started.
struct WalletNotifier::Fetched {
  WalletState state;
  QList<OperationDescEx> newOperations;
  std::optional<WalletState> previous;
};

// Attempts 0, 1 and 2 wait 200, 400 and 800 ms. From attempt 5 on it stays at 200 << 5 = 6400 ms;
// limiting the shift also keeps large attempt numbers from overflowing.
std::chrono::milliseconds WalletNotifier::retryDelay(int attempt) {
  const qint64 ms = qint64(200) << std::min(attempt, 5);
  return std::chrono::milliseconds(std::min<qint64>(ms, 6400));
}

// The clock is taken from the member, because the parameter has been moved from by then; _deps
// therefore has to be initialised before _retry. build() is a separate step: it needs a shared_ptr
// that owns the object, and none exists inside the constructor.
WalletNotifier::WalletNotifier(WalletDependencies deps) : _deps(std::move(deps)), _retry(*_deps.clock) {
  if (!_deps.errorText) _deps.errorText = [](int code) { return getApiErrorMessageByCode(code); };
}

WalletNotifier::~WalletNotifier() { dispose(); }

int WalletNotifier::listen(Listener listener) {
  _listeners.emplace(++_nextListener, std::move(listener));
  return _nextListener;
}

void WalletNotifier::unlisten(int id) { _listeners.erase(id); }

// May run more than once: the provider calls it and the destructor calls it again. Running
// coroutines hold a shared_ptr and can delay the destructor, so this call is what cuts timers and
// listeners off at once. The flag is set first so that publish does nothing from here on.
void WalletNotifier::dispose() {
  if (_disposed) return;
  _disposed = true;
  _retry.cancel();
  if (_signedInListener && _deps.signedIn) _deps.signedIn->unlisten(_signedInListener);
  if (_resyncListener && _deps.resyncEpoch) _deps.resyncEpoch->unlisten(_resyncListener);
  _signedInListener = _resyncListener = 0;
  _listeners.clear();
}

void WalletNotifier::publish(WalletAsyncState state) {
  if (_disposed) return;
  // Data ends a series of failures: a waiting retry is dropped, and the next failure starts again
  // at the shortest delay.
  if (state.hasData()) {
    _retry.cancel();
    _retries = 0;
  }
  _state = std::move(state);
  // Iterates over a copy, so a listener may add or remove listeners. One added now hears the next
  // state; one removed during the loop may still hear this one.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) {
    if (listener) listener(_state);
  }
}

// For values worth keeping over a restart. States that merely show progress, such as loadingMore
// going on or off, go through publish and cause no save. The save is not awaited, so listeners do
// not wait for the store.
void WalletNotifier::publishValue(const WalletState& value) {
  publish(WalletAsyncState::data(value));
  if (_deps.preferences) {
    fireAndForget(saveWalletCache(*_deps.preferences, value, _deps.console), QStringLiteral("WalletCache save"));
  }
}

void WalletNotifier::printFailure(const QString& prefix, std::exception_ptr error) const {
  _deps.console(prefix + errorTextForm(error));
  _deps.console(currentStackTrace());
}

// Starts over, at first use and at each change of the sign-in state. The two subscriptions are
// made once, with id 0 meaning not subscribed, and hold weak pointers so that they do not keep the
// notifier alive.
void WalletNotifier::build() {
  if (_disposed) return;
  std::weak_ptr<WalletNotifier> weak = weak_from_this();
  if (!_signedInListener && _deps.signedIn) {
    _signedInListener = _deps.signedIn->listen([weak](const bool&) {
      if (auto self = weak.lock()) self->build();
    });
  }
  if (!_resyncListener && _deps.resyncEpoch) {
    _resyncListener = _deps.resyncEpoch->listen([weak](const int&) {
      auto self = weak.lock();
      if (!self || !self->signedIn()) return;
      // A resync keeps the shown value while it fetches, and its failure is a console line.
      fireAndForget(self->refreshOverCache(self->_build), QStringLiteral("WalletNotifier resync"));
    });
  }
  // The new number makes coroutines of earlier builds stop at their next alive check. Clearing
  // _pageFor lets the new build load pages while an old page request is still out.
  const quint64 build = ++_build;
  _retries = 0;
  _retry.cancel();
  _pageFor.reset();
  if (!signedIn()) {
    // Signed out, the wallet is an empty value and not a loading state. It goes through publish so
    // that the empty state is not written to the cache.
    publish(WalletAsyncState::data(WalletState{}));
    return;
  }
  if (!_state.isLoading()) publish(WalletAsyncState::loading());
  fireAndForget(runBuild(build), QStringLiteral("WalletNotifier.build"));
}

QCoro::Task<> WalletNotifier::runBuild(quint64 build) {
  // Holds the notifier until the coroutine ends, since its last watcher may leave during an await.
  auto self = shared_from_this();
  std::optional<WalletState> cached;
  if (_deps.preferences) {
    QCoro::Task<std::optional<WalletState>> loading = loadWalletCache(*_deps.preferences, _deps.console);
    cached = co_await std::move(loading);
    if (!alive(build)) co_return;
  }
  if (cached) {
    WalletProcessCaches& caches = *_deps.caches;
    // The process caches are filled only where empty, so lists already fetched are not replaced by
    // stored ones. Once filled, the refresh below sends no request for currencies or art.
    if (!cached->currencies.empty() && !caches.currencies) caches.currencies = cached->currencies;
    if (!cached->purseArt.empty() && !caches.purseArt) caches.purseArt = cached->purseArt;
    caches.notePurseNames(cached->purses);
    // Uses publish and not publishValue, as this text has just come from the store. The refresh
    // then runs on its own, and this coroutine ends without waiting for it.
    publish(WalletAsyncState::data(*cached));
    fireAndForget(refreshOverCache(build), QStringLiteral("WalletNotifier refresh over cache"));
    co_return;
  }
  QCoro::Task<> fetching = fetchAndPublish(build, OnFailure::failedFormAndRetry);
  co_await std::move(fetching);
}

// The counter goes up when a retry is planned and is reset by data or a new build. With its limit
// reached, the error state stays until something else starts a fetch.
void WalletNotifier::scheduleRetry(quint64 build) {
  if (_retries >= kBuildRetries) return;
  const std::chrono::milliseconds delay = retryDelay(_retries++);
  std::weak_ptr<WalletNotifier> weak = weak_from_this();
  _retry.start(delay, [weak, build] {
    auto self = weak.lock();
    // The error may be gone when the timer fires, for example because a refresh is showing data;
    // then there is nothing to repeat. A retry keeps the build number but goes through the cache
    // again.
    if (!self || !self->alive(build) || !self->_state.hasError()) return;
    fireAndForget(self->runBuild(build), QStringLiteral("WalletNotifier.build retry"));
  });
}

QCoro::Task<> WalletNotifier::refreshOverCache(quint64 build) {
  QCoro::Task<> fetching = fetchAndPublish(build, OnFailure::consoleLine);
  co_await std::move(fetching);
}

// A refresh asked for by a caller shows its failure as an error state but plans no retry. The
// awaited task ends normally either way, so callers do not see an exception from the fetch.
QCoro::Task<> WalletNotifier::refresh() {
  if (_disposed || !signedIn()) co_return;
  QCoro::Task<> fetching = fetchAndPublish(_build, OnFailure::failedForm);
  co_await std::move(fetching);
}

QCoro::Task<> WalletNotifier::fetchAndPublish(quint64 build, OnFailure onFailure) {
  auto self = shared_from_this();
  if (!alive(build)) co_return;
  // Drawn before the first suspension, so the number reflects the order in which fetches started.
  // If fetch 4 starts while 3 is running, the result of 3 is dropped even when it arrives last.
  const quint64 generation = ++_fetchesStarted;
  std::optional<WalletState> previous;
  if (const WalletState* current = value()) previous = *current;
  std::exception_ptr failure;
  try {
    QCoro::Task<Fetched> fetching = fetch(std::move(previous));
    const Fetched fetched = co_await std::move(fetching);
    if (!alive(build)) co_return;
    publishFetched(build, generation, fetched);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive(build)) co_return;
  // Comes before the generation check: a background failure is printed even if a newer fetch is
  // running, and the shown value is left alone.
  if (onFailure == OnFailure::consoleLine) {
    printFailure(QStringLiteral("[WalletNotifier] background refresh over cache failed: "), failure);
    co_return;
  }
  // A newer fetch owns the outcome.
  if (generation != _fetchesStarted) co_return;
  publish(WalletAsyncState::error(failure, currentStackTrace()));
  if (onFailure == OnFailure::failedFormAndRetry && isFailedWalletRequest(failure)) scheduleRetry(build);
}

// Sends the requests side by side and builds a state without publishing it. The purse list decides
// success; refused operations, invoices, currencies or art leave their part empty. A failed
// request of any of the five, unlike a refusal, fails the whole fetch.
QCoro::Task<WalletNotifier::Fetched> WalletNotifier::fetch(std::optional<WalletState> previous) {
  auto self = shared_from_this();
  vcapp::VcAppApi* api = _deps.api;
  const QList<OperationDescEx> known = previous ? previous->operations : QList<OperationDescEx>{};
  qint64 anchor = 0;
  // The highest known id, whatever the order of the list: 7, 9, 8 gives 9. With nothing known it
  // stays 0.
  for (const OperationDescEx& operation : known) anchor = std::max(anchor, operation.id);

  // All five are on their way before the first is awaited.
  std::exception_ptr failure;
  // A QCoro task runs as soon as it is created, so each of these lines already sends its request,
  // unless a process cache answers it.
  QCoro::Task<std::optional<vcapp::GetPursesExtResponse>> purses = settle(pursesOrFailure(api->getPursesExt()), failure);
  QCoro::Task<std::optional<WalletCurrencyMap>> currencies = settle(loadCurrencies(api, _deps.caches), failure);
  QCoro::Task<std::optional<vcapp::GetOperationListAfterIdResponse>> after =
      settle(codeInReply(api->getOperationListAfterId(anchor)), failure);
  QCoro::Task<std::optional<WalletPurseArt>> art = settle(loadPurseArt(api, _deps.caches), failure);
  QCoro::Task<std::optional<vcapp::GetUnpaidInvoiceListResponse>> invoices =
      settle(codeInReply(api->getUnpaidInvoiceList()), failure);
  const std::optional<vcapp::GetPursesExtResponse> pursesReply = co_await std::move(purses);
  const std::optional<WalletCurrencyMap> currencyMap = co_await std::move(currencies);
  const std::optional<vcapp::GetOperationListAfterIdResponse> afterReply = co_await std::move(after);
  const std::optional<WalletPurseArt> artMap = co_await std::move(art);
  const std::optional<vcapp::GetUnpaidInvoiceListResponse> invoicesReply = co_await std::move(invoices);
  // Must stay behind the last await, because the tasks write into failure. Past this line the five
  // optionals hold values, which the unchecked accesses below rely on.
  if (failure) std::rethrow_exception(failure);

  Fetched fetched;
  if (invoicesReply->result == 0) {
    for (const InvoiceDescEx& invoice : invoicesReply->invoices.value_or(QList<InvoiceDescEx>{})) {
      // Incoming invoices alone are kept for the unpaid list.
      if (invoice.direction == vcapp::InvoiceDirection::in) fetched.state.unpaidInvoices.append(invoice);
    }
  }
  // For a nonzero code that arrives inside the reply; one raised as BusinessApiError was turned
  // into WalletFetchError by pursesOrFailure.
  if (pursesReply->result != 0) {
    QCoro::Task<QString> describing = _deps.errorText(int(pursesReply->result));
    const QString text = co_await std::move(describing);
    throw WalletFetchError(text);
  }
  fetched.state.purses = pursesReply->purses.value_or(QList<vcapp::PurseDescExt>{});
  _deps.caches->notePurseNames(fetched.state.purses);
  if (afterReply->result == 0) {
    fetched.newOperations = unknownOperations(known, afterReply->operations.value_or(QList<OperationDescEx>{}));
  }
  fetched.state.currencies = *currencyMap;
  fetched.state.purseArt = *artMap;
  fetched.previous = std::move(previous);
  co_return fetched;
}

// Merges into the current operations, not the ones the fetch began with. With an older base its
// end mark is kept, since new operations say nothing about older pages. Without one, an empty
// result means the end, and anything else leaves paging open.
bool WalletNotifier::publishFetched(quint64 build, quint64 fetch, const Fetched& fetched) {
  if (!alive(build) || fetch != _fetchesStarted) return false;
  // The operations as they are now: a page or a read mark may have landed
  // since the fetch started.
  const WalletState* base = value() ? value() : fetched.previous ? &*fetched.previous : nullptr;
  WalletState next = fetched.state;
  if (base && !base->operations.isEmpty()) {
    next.operations = mergeOperations(base->operations, fetched.newOperations);
    next.hasReachedEnd = base->hasReachedEnd;
  } else {
    next.operations = mergeOperations({}, fetched.newOperations);
    next.hasReachedEnd = next.operations.isEmpty();
  }
  // The fetched state knows nothing of a page request, so the flag is restored from _pageFor;
  // otherwise the progress mark would vanish while the page is still on its way.
  next.loadingMore = _pageFor == build;
  publishValue(next);
  return true;
}

// Loads one page before the oldest operation and does nothing if the end is reached, the list is
// empty or a page is already out. _pageFor is tested besides loadingMore because the current value
// may have been replaced while the request runs.
QCoro::Task<> WalletNotifier::loadOlderOperations() {
  auto self = shared_from_this();
  const WalletState* base = value();
  if (_disposed || !base || base->hasReachedEnd || base->loadingMore || base->operations.isEmpty() ||
      _pageFor == _build) {
    co_return;
  }
  const quint64 build = _build;
  // Taken before the publish below, which replaces the state base points into. The last entry
  // counts as the oldest, so the list must stay newest first.
  const qint64 oldest = base->operations.last().id;
  _pageFor = build;
  publish(WalletAsyncState::data(base->copyWith(std::nullopt, std::nullopt, true)));
  try {
    QCoro::Task<vcapp::GetOperationListBeforeIdResponse> request = codeInReply(_deps.api->getOperationListBeforeId(oldest));
    const vcapp::GetOperationListBeforeIdResponse reply = co_await std::move(request);
    // A superseded request leaves _pageFor alone, as it may already belong to a page of the new
    // build.
    if (!alive(build)) co_return;
    _pageFor.reset();
    // The page goes into the value current now, not the one it started from.
    const WalletState* current = value();
    if (!current) co_return;
    // A refusal ends the progress mark and leaves the end open, so the page can be asked for
    // again.
    if (reply.result != 0) {
      publish(WalletAsyncState::data(current->copyWith(std::nullopt, std::nullopt, false)));
      co_return;
    }
    const QList<OperationDescEx> page = reply.operations.value_or(QList<OperationDescEx>{});
    const QList<OperationDescEx> merged = mergeOperations(current->operations, page);
    // A page that adds nothing, whether empty or already known, marks the end: 40 operations
    // before and after the merge means no further pages are requested.
    if (merged.size() == current->operations.size()) {
      publishValue(current->copyWith(std::nullopt, true, false));
    } else {
      publishValue(current->copyWith(merged, std::nullopt, false));
    }
  } catch (...) {
    if (!alive(build)) co_return;
    _pageFor.reset();
    printFailure(QStringLiteral("[WalletNotifier.loadOlderOperations] error: "), std::current_exception());
    if (const WalletState* current = value()) {
      publish(WalletAsyncState::data(current->copyWith(std::nullopt, std::nullopt, false)));
    }
  }
}

namespace {

// The list with the unread flag cleared on the unread operations whose id is
// in ids; none when nothing changed.
std::optional<QList<OperationDescEx>> withReadMarks(const QList<OperationDescEx>& operations,
                                                    const QSet<qint64>& ids) {
  // The copy shares its data with the original until the first write, so a call that changes
  // nothing copies no records. Reading through at() keeps it that way.
  QList<OperationDescEx> out = operations;
  bool changed = false;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out.at(i).unread && ids.contains(out.at(i).id)) {
      out[i].unread = false;
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

bool hasUnread(const WalletState& state, qint64 id) {
  return std::any_of(state.operations.cbegin(), state.operations.cend(),
                     [id](const OperationDescEx& operation) { return operation.id == id && operation.unread; });
}

}  // namespace

// The server is asked first and the mark is set after it agrees. An unknown or already read
// operation sends no request, and a refusal changes nothing and prints nothing.
QCoro::Task<> WalletNotifier::markOperationRead(qint64 id) {
  auto self = shared_from_this();
  const WalletState* start = value();
  if (_disposed || !start || !hasUnread(*start, id)) co_return;
  const quint64 build = _build;
  try {
    QCoro::Task<vcapp::MarkOperationAsReadResponse> request = codeInReply(_deps.api->markOperationAsRead(id));
    const vcapp::MarkOperationAsReadResponse reply = co_await std::move(request);
    if (!alive(build) || reply.result != 0) co_return;
  } catch (...) {
    if (alive(build)) {
      printFailure(QStringLiteral("[WalletNotifier.markOperationRead] error: "), std::current_exception());
    }
    co_return;
  }
  // Looked up again because the state may have been replaced during the await, which leaves start
  // dangling.
  const WalletState* current = value();
  if (!current) co_return;
  if (std::optional<QList<OperationDescEx>> marked = withReadMarks(current->operations, {id})) {
    publishValue(current->copyWith(std::move(*marked)));
  }
}

// Sends the ids one after another; a failed one is printed and the rest still go out. Accepted
// marks are applied together at the end, giving one publish and one save. If the build changes
// midway, none are applied here.
QCoro::Task<> WalletNotifier::markOperationsRead(QList<qint64> ids) {
  auto self = shared_from_this();
  const QList<qint64> unique = distinct(ids);
  if (_disposed || unique.isEmpty()) co_return;
  const quint64 build = _build;
  QSet<qint64> accepted;
  for (const qint64 id : unique) {
    try {
      QCoro::Task<vcapp::MarkOperationAsReadResponse> request = codeInReply(_deps.api->markOperationAsRead(id));
      const vcapp::MarkOperationAsReadResponse reply = co_await std::move(request);
      if (!alive(build)) co_return;
      if (reply.result == 0) accepted.insert(id);
    } catch (...) {
      if (!alive(build)) co_return;
      printFailure(QStringLiteral("[WalletNotifier.markOperationsRead] id=") + QString::number(id) +
                       QStringLiteral(" error: "),
                   std::current_exception());
    }
  }
  const WalletState* current = value();
  if (accepted.isEmpty() || !current) co_return;
  if (std::optional<QList<OperationDescEx>> marked = withReadMarks(current->operations, accepted)) {
    publishValue(current->copyWith(std::move(*marked)));
  }
}

// Does not edit the invoice list itself: the refresh at the end brings what the server still holds
// as unpaid, whether or not single rejections worked. A refusal code comes back as a reply and
// does not stop the loop.
QCoro::Task<> WalletNotifier::rejectInvoices(QList<qint64> ids) {
  auto self = shared_from_this();
  const QList<qint64> unique = distinct(ids);
  if (_disposed || unique.isEmpty()) co_return;
  const quint64 build = _build;
  for (const qint64 id : unique) {
    try {
      QCoro::Task<vcapp::RejectInvoiceResponse> request = codeInReply(_deps.api->rejectInvoice(id));
      co_await std::move(request);
      if (!alive(build)) co_return;
    } catch (...) {
      if (!alive(build)) co_return;
      printFailure(QStringLiteral("[WalletNotifier.rejectInvoices] id=") + QString::number(id) +
                       QStringLiteral(" error: "),
                   std::current_exception());
    }
  }
  QCoro::Task<> refreshing = refresh();
  co_await std::move(refreshing);
}

// ---- provider ---------------------------------------------------------------------

WalletProvider::WalletProvider(WalletDependencies deps) : _deps(std::move(deps)) {}

// Watches may still share ownership of the notifier, so it is disposed here and not left to its
// destructor.
WalletProvider::~WalletProvider() {
  if (_notifier) _notifier->dispose();
}

WalletProvider::Watch::Watch(WalletProvider* provider, std::shared_ptr<WalletNotifier> notifier, int listener)
    : _provider(provider), _notifier(std::move(notifier)), _listener(listener) {}

// Clearing the source's provider leaves one watch to call release; otherwise the watcher would be
// counted down twice.
WalletProvider::Watch::Watch(Watch&& other) noexcept
    : _provider(std::exchange(other._provider, nullptr)), _notifier(other._notifier), _listener(other._listener) {}

WalletProvider::Watch::~Watch() {
  if (_provider) _provider->release(_listener);
}

// The first watch creates the notifier and later ones share it. The listener is added before
// build(), so it hears the first states too. Someone joining later is not called with the current
// state, just with the next change.
WalletProvider::Watch WalletProvider::watch(WalletNotifier::Listener onChange) {
  const bool fresh = !_notifier;
  if (fresh) _notifier = std::make_shared<WalletNotifier>(_deps);
  ++_watchers;
  const int listener = _notifier->listen(std::move(onChange));
  std::shared_ptr<WalletNotifier> notifier = _notifier;
  if (fresh) notifier->build();
  return Watch(this, notifier, listener);
}

// The last watcher to leave disposes the notifier, and the next watch starts a new one with a new
// build. The provider must outlive its watches, as they call it through a plain pointer.
void WalletProvider::release(int listener) {
  if (!_notifier) return;
  _notifier->unlisten(listener);
  if (--_watchers > 0) return;
  _notifier->dispose();
  _notifier.reset();
}

}  // namespace app
