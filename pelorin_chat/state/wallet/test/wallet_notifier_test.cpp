// The wallet's state holder against the in-memory service with a fake clock.

#include <QStringList>
#include <gtest/gtest.h>

#include "errors/api_error.h"
#include "fake_vc_app_api.h"
#include "state/wallet/wallet_cache.h"
#include "state/wallet/wallet_notifier.h"
#include "state/wallet/wallet_user_lookup.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "wallet_test_support.h"

namespace app {
namespace {

using namespace wallet_test;
using testing_support::runTask;
using vcapp::FxCurrencyType;
using vcapp::InvoiceDescEx;
using vcapp::InvoiceDirection;
using vcapp::OperationDescEx;

// Turns a result code into a recognisable text, so a test can tell that a message came through
// deps.errorText: code 7 reads "server text 7".
QCoro::Task<QString> codeText(int code) { co_return QStringLiteral("server text ") + QString::number(code); }

QList<qint64> idsOf(const QList<OperationDescEx>& operations) {
  QList<qint64> ids;
  for (const OperationDescEx& operation : operations) ids.append(operation.id);
  return ids;
}

// The direction defaults to in because the wallet keeps no other direction among the unpaid
// invoices.
InvoiceDescEx invoice(qint64 id, InvoiceDirection direction = InvoiceDirection::in) {
  return {.id = id, .amount = 1, .direction = direction};
}

// Scripts a small server and hands the wallet pointers to the fixture's own members. A test first
// sets the fields and answers it needs, then calls watch(), which starts the first fetch. Work
// runs without an event loop here: setting an observable, releasing a held call or advancing the
// clock takes effect before the call returns, so checks can follow directly.
class WalletNotifierTest : public ::testing::Test {
 protected:
  WalletNotifierTest() {
    testing_support::ensureCoreApp();
    deps.api = &api;
    deps.preferences = &preferences;
    deps.clock = &clock;
    deps.signedIn = &signedIn;
    deps.resyncEpoch = &epoch;
    deps.caches = &caches;
    deps.console = [this](const QString& line) { console << line; };
    deps.errorText = codeText;
    caches.purseCurrencyNames = &names;
    // A server with one purse, no operations and nothing unpaid.
    api.getPursesExtOp.answer = [this] { return vcapp::GetPursesExtResponse{.result = pursesCode, .purses = purses}; };
    api.getCurrencyListOp.answer = [] {
      return vcapp::GetCurrencyListResponse{.items = QList<vcapp::CurrencyDesc>{{.type = FxCurrencyType::fxe}}};
    };
    // The second attribute has a name but no value. It must be left out of the purse art, which
    // therefore holds bg-color alone.
    api.getPurseViewUiListOp.answer = [] {
      return vcapp::GetPurseViewUiListResponse{
          .list = QList<vcapp::PurseViewUi>{{.currency = FxCurrencyType::fxe,
                                              .meta = vcapp::NameAndValueList{{.name = QString("bg-color"),
                                                                                .value = QString("#fff")},
                                                                               {.name = QString("x")}}}}};
    };
    // The anchor is ignored and the same list comes back on every request, so repeated refreshes
    // deliver ids the wallet already knows. Dropping those is the notifier's job.
    api.getOperationListAfterIdOp.answer = [this](const qint64&) {
      return vcapp::GetOperationListAfterIdResponse{.operations = newer};
    };
    api.getUnpaidInvoiceListOp.answer = [this] {
      // Replies are used up from the front until one is left, and that one then repeats. {{}, {8}}
      // answers the first request with nothing and later ones with 8. With no replies set,
      // value(0) gives an empty list.
      const QList<InvoiceDescEx> list = invoiceReplies.size() > 1 ? invoiceReplies.takeFirst() : invoiceReplies.value(0);
      return vcapp::GetUnpaidInvoiceListResponse{.invoices = list};
    };
  }
  // Saves are settled while preferences and the other members still exist, since they are
  // destroyed after this body.
  ~WalletNotifierTest() override { settleSaves(); }

  // The provider is created on the first call and then shared, so the cache and the answers must
  // be in place before that. Resetting provider makes the next call start from the stored cache
  // again.
  WalletProvider::Watch watch() {
    if (!provider) provider = std::make_unique<WalletProvider>(deps);
    return provider->watch([this](const WalletAsyncState& state) { published.append(state.hasData()); });
  }
  // The value the watcher sees now (fails the test when there is none).
  static const WalletState& valueOf(const WalletProvider::Watch& w) {
    const WalletState* value = w.state().dataOrNull();
    EXPECT_TRUE(value);
    // EXPECT_TRUE records the failure but does not leave the function, so a static empty state
    // keeps the returned reference valid.
    static const WalletState none;
    return value ? *value : none;
  }
  // Writes the document straight into the store, past any provider. It matters to a provider that
  // starts afterwards.
  void cache(const WalletState& state) {
    runTask(preferences.setString(walletCacheKey(), writeWalletCacheDocument(state)));
  }
  // Pending saves are settled first, otherwise the store could still hold the previous document.
  // The result is empty when nothing is stored or the text gives no state.
  std::optional<WalletState> saved() {
    settleSaves();
    const std::optional<QString> text = preferences.getString(walletCacheKey());
    return text ? readWalletCacheDocument(*text) : std::nullopt;
  }

  vcapp::test::FakeVcAppApi api;
  testing_support::InMemoryPreferenceStore preferences;
  testing_support::FakeClock clock;
  Observable<bool> signedIn{true};
  Observable<int> epoch{0};
  PurseCurrencyNames names;
  WalletProcessCaches caches;
  QStringList console;
  WalletDependencies deps;
  std::unique_ptr<WalletProvider> provider;
  QList<bool> published;

  qint64 pursesCode = 0;
  QList<vcapp::PurseDescExt> purses = {purse(FxCurrencyType::fxe)};
  QList<OperationDescEx> newer;
  QList<QList<InvoiceDescEx>> invoiceReplies;
};

TEST_F(WalletNotifierTest, firstFetchHasItsFiveRequestsInFlightTogether) {
  // A held operation keeps its calls waiting until release(), which also lets later calls through:
  // the refresh at the end of this test runs without another release.
  api.getPursesExtOp.hold();
  api.getCurrencyListOp.hold();
  api.getOperationListAfterIdOp.hold();
  api.getPurseViewUiListOp.hold();
  api.getUnpaidInvoiceListOp.hold();
  purses = {purse(FxCurrencyType::fxe), purse(FxCurrencyType::fxd)};
  purses[0].currencyName = QString(" Euro ");
  purses[1].currencyName = QString("  ");
  names[FxCurrencyType::fxd] = "Dollar";
  newer = {operation(3), operation(9), operation(5), operation(5)};
  invoiceReplies = {{invoice(1), invoice(2, InvoiceDirection::out), invoice(3, InvoiceDirection::undefined)}};

  const WalletProvider::Watch w = watch();
  EXPECT_TRUE(w.state().isLoading());
  // The sum reaches five only when every request is started before the first is awaited. Fetching
  // one after another would leave a single call waiting here.
  EXPECT_EQ(api.getPursesExtOp.waiting() + api.getCurrencyListOp.waiting() + api.getOperationListAfterIdOp.waiting() +
                api.getPurseViewUiListOp.waiting() + api.getUnpaidInvoiceListOp.waiting(),
            5u);
  EXPECT_EQ(std::get<0>(api.getOperationListAfterIdOp.calls.at(0)), 0);  // no known operations: anchor 0
  // Released in another order than they are held, with the purses last. Four answers out of five
  // must not publish anything, so the state is still loading after them.
  api.getUnpaidInvoiceListOp.release();
  api.getPurseViewUiListOp.release();
  api.getOperationListAfterIdOp.release();
  api.getCurrencyListOp.release();
  EXPECT_TRUE(w.state().isLoading());
  api.getPursesExtOp.release();

  const WalletState& state = valueOf(w);
  EXPECT_EQ(state.purses, purses);
  // Sorted descending; a repeat within one page is not merged away.
  EXPECT_EQ(idsOf(state.operations), (QList<qint64>{9, 5, 5, 3}));
  EXPECT_FALSE(state.hasReachedEnd);
  EXPECT_FALSE(state.loadingMore);
  ASSERT_EQ(state.unpaidInvoices.size(), 1);  // Out and Undefined are never unpaid
  EXPECT_EQ(state.unpaidInvoices[0].id, 1);
  EXPECT_EQ(state.purseArt.at(FxCurrencyType::fxe), (WalletAttributes{{"bg-color", "#fff"}}));
  EXPECT_EQ(names.at(FxCurrencyType::fxe), "Euro");
  EXPECT_EQ(names.at(FxCurrencyType::fxd), "Dollar");  // a blank name leaves the entry alone
  EXPECT_EQ(saved(), state);

  // The currency list and the art are asked for once per process.
  runTask(w.notifier().refresh());
  EXPECT_EQ(api.getCurrencyListOp.calls.size(), 1u);
  EXPECT_EQ(api.getPurseViewUiListOp.calls.size(), 1u);
  // The next fetch asks for operations after the newest known id, which is 9, the front of the
  // sorted list.
  EXPECT_EQ(std::get<0>(api.getOperationListAfterIdOp.calls.at(1)), 9);
}

TEST_F(WalletNotifierTest, reachedEndRules) {
  {  // A first fetch without operations: the end is reached, and no page is asked for.
    const WalletProvider::Watch w = watch();
    EXPECT_TRUE(valueOf(w).hasReachedEnd);
    runTask(w.notifier().loadOlderOperations());
    EXPECT_TRUE(api.getOperationListBeforeIdOp.calls.empty());
  }
  // A new provider is needed for the cache to be read; the old one would go on with its own state.
  provider.reset();
  // A cached false stays false when nothing new arrives; a known record
  // stays as it was when the server sends its id again.
  WalletState cachedState;
  cachedState.purses = purses;
  cachedState.operations = {operation(5), operation(4)};
  cachedState.operations[0].desc = QString("known");
  cache(cachedState);
  newer = {operation(5)};
  newer[0].desc = QString("changed");
  // Holding one request keeps the fetch unfinished, so the value seen next can only be the cached
  // one.
  api.getPursesExtOp.hold();
  const WalletProvider::Watch w = watch();
  EXPECT_EQ(valueOf(w).operations, cachedState.operations);  // the cache at once
  api.getPursesExtOp.release();
  EXPECT_EQ(std::get<0>(api.getOperationListAfterIdOp.calls.back()), 5);
  // Finding nothing newer than 5 says nothing about operations older than 4. The end may be
  // concluded from an empty fetch only when no operations are known, as in the first block.
  EXPECT_FALSE(valueOf(w).hasReachedEnd);
  EXPECT_EQ(valueOf(w).operations, cachedState.operations);
}

TEST_F(WalletNotifierTest, pagingOlderOperations) {
  newer = operations(30, 21);
  const WalletProvider::Watch w = watch();
  api.getOperationListBeforeIdOp.hold();
  api.getOperationListBeforeIdOp.answer = [](const qint64& id) {
    // The server's history stops at 16. The first page is asked with 21, the oldest known id, and
    // returns 20 to 16, as max(11, 16) is 16. Together with 30 to 21 that makes the 15 saved
    // operations.
    return vcapp::GetOperationListBeforeIdResponse{.operations = operations(id - 1, std::max<qint64>(id - 10, 16))};
  };
  // The coroutine runs up to the held request before it returns, so loadingMore is already set.
  // The task is kept in a variable so it can be finished after the release.
  QCoro::Task<> page = w.notifier().loadOlderOperations();
  EXPECT_TRUE(valueOf(w).loadingMore);
  QCoro::Task<> twice = w.notifier().loadOlderOperations();  // one page at a time
  EXPECT_EQ(api.getOperationListBeforeIdOp.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.getOperationListBeforeIdOp.calls[0]), 21);
  api.getOperationListBeforeIdOp.release();
  runTask(std::move(page));
  runTask(std::move(twice));
  EXPECT_EQ(idsOf(valueOf(w).operations), idsOf(operations(30, 16)));
  EXPECT_FALSE(valueOf(w).loadingMore);
  EXPECT_EQ(saved()->operations.size(), 15);

  // A refused page only ends the loading; nothing is saved.
  const int writes = preferences.writes;
  api.getOperationListBeforeIdOp.answer = [](const qint64&) {
    return vcapp::GetOperationListBeforeIdResponse{.result = 3};
  };
  runTask(w.notifier().loadOlderOperations());
  EXPECT_FALSE(valueOf(w).loadingMore);
  EXPECT_FALSE(valueOf(w).hasReachedEnd);
  settleSaves();
  EXPECT_EQ(preferences.writes, writes);

  // A page with nothing new is the end; it is saved too.
  api.getOperationListBeforeIdOp.answer = [](const qint64&) {
    return vcapp::GetOperationListBeforeIdResponse{.operations = operations(16, 16)};
  };
  runTask(w.notifier().loadOlderOperations());
  EXPECT_TRUE(valueOf(w).hasReachedEnd);
  EXPECT_TRUE(saved()->hasReachedEnd);
  runTask(w.notifier().loadOlderOperations());
  // Three calls: the first page, the refused one and the repeated 16. The fourth attempt makes
  // none because the end is already reached.
  EXPECT_EQ(api.getOperationListBeforeIdOp.calls.size(), 3u);

  // A thrown failure is a console line and ends the loading.
  WalletState open = valueOf(w);
  // The end was reached above, which would stop paging before any request. A second provider
  // started from this reopened cache can ask again and meet the failure.
  open.hasReachedEnd = false;
  cache(open);
  api.getOperationListBeforeIdOp.answer = [](const qint64&) -> vcapp::GetOperationListBeforeIdResponse {
    throw ApiError::createSystemError("offline");
  };
  WalletProvider other(deps);
  const WalletProvider::Watch again = other.watch();
  runTask(again.notifier().loadOlderOperations());
  EXPECT_FALSE(valueOf(again).loadingMore);
  ASSERT_FALSE(console.isEmpty());
  EXPECT_TRUE(console[0].startsWith("[WalletNotifier.loadOlderOperations] error: ")) << console[0].toStdString();
}

TEST_F(WalletNotifierTest, readMarks) {
  // Ids 4 and 2 are unread incoming, 3 is already read, and 1 is unread outgoing.
  newer = {operation(4, true), operation(3, false), operation(2, true), operation(1, true, vcapp::OperationDirection::out)};
  const WalletProvider::Watch w = watch();
  EXPECT_EQ(idsOf(valueOf(w).unreadIncoming()), (QList<qint64>{4, 2}));
  EXPECT_EQ(idsOf(valueOf(w).unreadOutgoing()), (QList<qint64>{1}));
  // One answer covers three outcomes: 2 throws, 4 is refused with code 7, and other ids are
  // accepted.
  api.markOperationAsReadOp.answer = [](const qint64& id) -> vcapp::MarkOperationAsReadResponse {
    if (id == 2) throw ApiError::createSystemError("offline");
    return {.result = id == 4 ? 7 : 0};
  };
  // Read or missing operations make no call.
  runTask(w.notifier().markOperationRead(3));
  runTask(w.notifier().markOperationRead(99));
  EXPECT_TRUE(api.markOperationAsReadOp.calls.empty());
  runTask(w.notifier().markOperationRead(1));
  EXPECT_TRUE(valueOf(w).unreadOutgoing().isEmpty());
  EXPECT_TRUE(saved()->unreadOutgoing().isEmpty());

  // The bulk mark: distinct ids in turn; only the accepted ones are cleared.
  api.markOperationAsReadOp.calls.clear();
  WalletState before = valueOf(w);
  // The repeated 4 is dropped, leaving 4, 2 and 3. Unlike the single mark, the bulk mark does ask
  // for 3 although it is read. 4 is refused, 2 throws and 3 was read before, so the state ends up
  // unchanged.
  runTask(w.notifier().markOperationsRead({4, 2, 4, 3}));
  EXPECT_EQ(api.markOperationAsReadOp.calls.size(), 3u);
  EXPECT_EQ(idsOf(valueOf(w).unreadIncoming()), (QList<qint64>{4, 2}));  // 3 was read already
  EXPECT_EQ(valueOf(w), before);
  ASSERT_EQ(console.size(), 2);
  EXPECT_TRUE(console[0].startsWith("[WalletNotifier.markOperationsRead] id=2 error: "));
  // Now 2 is accepted and 4 refused. A partial success must still be applied and saved, for the
  // accepted id alone.
  api.markOperationAsReadOp.answer = [](const qint64& id) { return vcapp::MarkOperationAsReadResponse{.result = id == 2 ? 0 : 7}; };
  runTask(w.notifier().markOperationsRead({4, 2}));
  EXPECT_EQ(idsOf(valueOf(w).unreadIncoming()), (QList<qint64>{4}));
  EXPECT_EQ(idsOf(saved()->unreadIncoming()), (QList<qint64>{4}));
}

TEST_F(WalletNotifierTest, purseErrorsFollowTheFailureTable) {
  WalletState cachedState;
  cachedState.purses = purses;
  cachedState.operations = {operation(1)};
  cache(cachedState);
  // The scripted answer reads this field at each call, so both the build and the later refresh get
  // code 7.
  pursesCode = 7;
  const WalletProvider::Watch w = watch();
  // Over a cache: the cached state stays and the console has the line.
  EXPECT_EQ(valueOf(w), cachedState);
  ASSERT_FALSE(console.isEmpty());
  EXPECT_EQ(console[0], "[WalletNotifier] background refresh over cache failed: Exception: server text 7");
  // A manual refresh shows the failed form.
  runTask(w.notifier().refresh());
  // The same failure is treated differently by origin: behind a cache it leaves the value in
  // place, but a refresh asked for by the caller replaces it with the error.
  ASSERT_TRUE(w.state().hasError());
  EXPECT_EQ(errorTextForm(w.state().error()), "Exception: server text 7");
  EXPECT_EQ(clock.pendingTimers(), 0u);  // no retries after a refresh
}

TEST_F(WalletNotifierTest, failedBuildIsRetriedOnASchedule) {
  api.getPursesExtOp.answer = []() -> vcapp::GetPursesExtResponse { throw ApiError::createSystemError("offline"); };
  const WalletProvider::Watch w = watch();
  EXPECT_TRUE(w.state().hasError());
  // The wait doubles from 200 ms and stops growing at 6400, which is 200 times 32. The ten waits
  // add up to 38.2 seconds.
  const int waits[] = {200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
  for (size_t attempt = 0; attempt < std::size(waits); ++attempt) {
    SCOPED_TRACE(attempt);
    // Stopping one millisecond short proves that the attempt does not come early; the last
    // millisecond then triggers exactly one more call.
    clock.advance(std::chrono::milliseconds(waits[attempt] - 1));
    EXPECT_EQ(api.getPursesExtOp.calls.size(), attempt + 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(api.getPursesExtOp.calls.size(), attempt + 2);
    EXPECT_TRUE(w.state().hasError());
  }
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(api.getPursesExtOp.calls.size(), 11u);  // ten more attempts at most
}

TEST_F(WalletNotifierTest, retrySucceedsAndFaultsAreNotRetried) {
  int failures = 1;
  // The counter is checked and lowered on each call, so the build fails once and the retry
  // succeeds.
  api.getPursesExtOp.answer = [&failures]() -> vcapp::GetPursesExtResponse {
    if (failures-- > 0) throw ApiError::createSystemError("offline");
    return {.purses = QList<vcapp::PurseDescExt>{purse(FxCurrencyType::fxe)}};
  };
  {
    const WalletProvider::Watch w = watch();
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(valueOf(w).purses.size(), 1);
  }
  provider.reset();
  // The successful retry has left a saved wallet. With a cache the next failure would stay in the
  // background and the state would keep its value, so the error checked below would never show.
  runTask(clearWalletCache(preferences));
  // A programming fault (an unscripted call here) is not a failed request.
  api.getUnpaidInvoiceListOp.answer = nullptr;
  api.getUnpaidInvoiceListOp.calls.clear();
  const WalletProvider::Watch w = watch();
  EXPECT_TRUE(w.state().hasError());
  // Sixty seconds is longer than the whole 38.2 second retry schedule, so a single call means that
  // no retry was planned at all.
  clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(api.getUnpaidInvoiceListOp.calls.size(), 1u);
}

// Without the fetch generation the older refresh, ending last, published its
// paid invoice again and saved it.
TEST_F(WalletNotifierTest, aLateRefreshAfterANewerOneIsDropped) {
  invoiceReplies = {{invoice(8)}};
  const WalletProvider::Watch w = watch();
  ASSERT_EQ(valueOf(w).unpaidInvoices.size(), 1);

  api.getUnpaidInvoiceListOp.hold();
  // This refresh stops at the held invoice request. stopHolding() then lets the newer refresh pass
  // while this one goes on waiting.
  QCoro::Task<> older = w.notifier().refresh();
  api.getUnpaidInvoiceListOp.stopHolding();
  // The newer refresh takes the empty list from the front. The older one ends with invoice 8 still
  // unpaid, and that outdated answer must be neither shown nor saved.
  invoiceReplies = {{}, {invoice(8)}};  // the newer refresh sees it paid; the older one did not
  runTask(w.notifier().refresh());
  EXPECT_TRUE(valueOf(w).unpaidInvoices.isEmpty());
  api.getUnpaidInvoiceListOp.release();
  runTask(std::move(older));
  EXPECT_TRUE(valueOf(w).unpaidInvoices.isEmpty());
  EXPECT_TRUE(saved()->unpaidInvoices.isEmpty());
}

// Without merging into the current value, the page published its base and
// threw away the operation the newer refresh had brought.
TEST_F(WalletNotifierTest, aLatePageMergesIntoTheNewerRefresh) {
  newer = operations(20, 11);
  const WalletProvider::Watch w = watch();
  api.getOperationListBeforeIdOp.hold();
  api.getOperationListBeforeIdOp.answer = [](const qint64&) {
    return vcapp::GetOperationListBeforeIdResponse{.operations = operations(10, 1)};
  };
  QCoro::Task<> page = w.notifier().loadOlderOperations();
  // The refresh adds 21 while the page for 10 to 1 is held. The page started from 20 to 11, so it
  // has to be merged into the list as it is when it arrives: 21 to 1 without a gap.
  newer = {operation(21, true)};
  runTask(w.notifier().refresh());
  EXPECT_TRUE(valueOf(w).loadingMore);  // the page is still on its way
  api.getOperationListBeforeIdOp.release();
  runTask(std::move(page));
  EXPECT_EQ(idsOf(valueOf(w).operations), idsOf(operations(21, 1)));
  EXPECT_FALSE(valueOf(w).loadingMore);
  EXPECT_EQ(saved()->operations.size(), 21);
}

TEST_F(WalletNotifierTest, resyncSignInAndDisposal) {
  const WalletProvider::Watch w = watch();
  EXPECT_EQ(api.getPursesExtOp.calls.size(), 1u);
  epoch.set(1);
  EXPECT_EQ(api.getPursesExtOp.calls.size(), 2u);

  // Signing out gives the empty state without a call; signing in builds again.
  signedIn.set(false);
  EXPECT_EQ(valueOf(w), WalletState{});
  // A resync while signed out must not reach the server, so the number of purse calls stays at
  // two.
  epoch.set(2);
  EXPECT_EQ(api.getPursesExtOp.calls.size(), 2u);
  signedIn.set(true);
  EXPECT_EQ(valueOf(w).purses.size(), 1);
}

TEST_F(WalletNotifierTest, anUnwatchedHolderPublishesNothingMore) {
  api.getPursesExtOp.hold();
  {
    const WalletProvider::Watch w = watch();
    EXPECT_TRUE(w.state().isLoading());
    // The listeners belong to the watch, not to the provider: one on the epoch while somebody
    // watches, and none once the watch is gone, although the provider lives on.
    EXPECT_EQ(epoch.listenerCount(), 1);
  }
  EXPECT_EQ(epoch.listenerCount(), 0);
  EXPECT_EQ(signedIn.listenerCount(), 0);
  // Compared with a count taken here and not with zero, because the watch may have been told of a
  // state before it ended.
  const qsizetype before = published.size();
  api.getPursesExtOp.release();
  EXPECT_EQ(published.size(), before);
  EXPECT_FALSE(saved());
  // The next watcher builds again.
  const WalletProvider::Watch w = watch();
  EXPECT_EQ(valueOf(w).purses.size(), 1);
}

// The service client raises nonzero result codes; they count as codes here.
TEST_F(WalletNotifierTest, raisedResultCodesCountAsCodes) {
  newer = {operation(2, true)};
  invoiceReplies = {{invoice(1)}};
  const WalletProvider::Watch w = watch();
  // Code 5 for the invoices empties the list, so the earlier invoice 1 goes, but it does not fail
  // the refresh. A code for the purses does, as the end of this test shows.
  api.getUnpaidInvoiceListOp.answer = []() -> vcapp::GetUnpaidInvoiceListResponse {
    throw BusinessApiError(5, "no invoices today");
  };
  api.markOperationAsReadOp.answer = [](const qint64&) -> vcapp::MarkOperationAsReadResponse {
    throw BusinessApiError(20, "unknown operation");
  };
  runTask(w.notifier().refresh());
  EXPECT_TRUE(valueOf(w).unpaidInvoices.isEmpty());
  runTask(w.notifier().markOperationRead(2));
  EXPECT_TRUE(console.isEmpty());  // silently ended
  EXPECT_EQ(valueOf(w).unreadIncoming().size(), 1);
  // A raised code brings its own message, and that is shown in place of the text from
  // deps.errorText, which would read "server text 7".
  api.getPursesExtOp.answer = []() -> vcapp::GetPursesExtResponse { throw BusinessApiError(7, "purses are asleep"); };
  runTask(w.notifier().refresh());
  ASSERT_TRUE(w.state().hasError());
  EXPECT_EQ(errorTextForm(w.state().error()), "Exception: purses are asleep");
}

TEST_F(WalletNotifierTest, rejectingInvoicesThenRefreshing) {
  invoiceReplies = {{invoice(1), invoice(2)}};
  const WalletProvider::Watch w = watch();
  // Rejecting 1 changes what the server lists next, and 2 fails. The failure must not stop the
  // refresh that follows, which brings back invoice 2 alone.
  api.rejectInvoiceOp.answer = [this](const qint64& id) -> vcapp::RejectInvoiceResponse {
    if (id == 2) throw ApiError::createSystemError("offline");
    invoiceReplies = {{invoice(2)}};
    return {.result = 0};
  };
  runTask(w.notifier().rejectInvoices({1, 2, 1}));
  ASSERT_EQ(api.rejectInvoiceOp.calls.size(), 2u);
  ASSERT_FALSE(console.isEmpty());
  EXPECT_TRUE(console[0].startsWith("[WalletNotifier.rejectInvoices] id=2 error: "));
  ASSERT_EQ(valueOf(w).unpaidInvoices.size(), 1);  // the refresh shows what is left
  EXPECT_EQ(valueOf(w).unpaidInvoices[0].id, 2);
  // An empty list makes neither a reject call nor a refresh. The two purse calls are the build and
  // the refresh after the rejections above.
  runTask(w.notifier().rejectInvoices({}));
  EXPECT_EQ(api.getPursesExtOp.calls.size(), 2u);
}

TEST_F(WalletNotifierTest, anUnreadableCacheStartsWithAFullFetch) {
  runTask(preferences.setString(walletCacheKey(),
                                "<WalletCache><Purses><PurseDescExt><Currency>fxe</Currency><Amount>1</Amount>"
                                "<LastTranDate>2024-01-01T00:00:00</LastTranDate></PurseDescExt></Purses>"
                                "<PurseArt><Art><Currency>fxe</Currency><M><N>bg-color</N></M></Art></PurseArt>"
                                "</WalletCache>"));
  // The purses are held so that the moment before the first answer can be seen. A readable cache
  // would already show its value there.
  api.getPursesExtOp.hold();
  const WalletProvider::Watch w = watch();
  EXPECT_TRUE(w.state().isLoading());  // not the cached purse
  ASSERT_FALSE(console.isEmpty());
  EXPECT_TRUE(console[0].startsWith("[WalletCache] load error: ")) << console[0].toStdString();
  api.getPursesExtOp.release();
  EXPECT_EQ(valueOf(w).purses, purses);
  // Anchor 0 shows that nothing from the unreadable document was used for the request either.
  EXPECT_EQ(std::get<0>(api.getOperationListAfterIdOp.calls.at(0)), 0);
}

TEST(WalletUserByFxid, lookUpsAreKeptAndFailedOnesTriedAgain) {
  testing_support::ensureCoreApp();
  vcapp::test::FakeVcAppApi api;
  testing_support::FakeClock clock;
  int failures = 1;
  api.findUserOp.answer = [&failures](const QString& search) -> vcapp::FindUserResponse {
    // The order of the conditions matters: the counter is lowered only for FX-OFF, so lookups of
    // other ids do not use up its single failure.
    if (search == "FX-OFF" && failures-- > 0) throw ApiError::createSystemError("offline");
    if (search == "FX-NONE") return {.result = 4};
    return {.info = vcapp::UserInfo{.id = search}};
  };
  WalletUserByFxidProvider users(api, clock);
  // There are two levels here: the state has data, and that data is an optional without a user. A
  // refused lookup, such as FX-NONE with code 4, ends the same way and is not an error.
  EXPECT_EQ(users.watch("  ").dataOrNull()->has_value(), false);  // blank: no user, no call
  EXPECT_TRUE(api.findUserOp.calls.empty());

  EXPECT_EQ(users.watch(" FX1 ").dataOrNull()->value().id, QString("FX1"));
  EXPECT_EQ(std::get<0>(api.findUserOp.calls.at(0)), "FX1");
  EXPECT_FALSE(users.watch("FX-NONE").dataOrNull()->has_value());
  users.watch("FX1");
  // One call for FX1 and one for FX-NONE. The second watch of FX1 adds none, and finds the entry
  // made for " FX1 " because the id is trimmed first.
  EXPECT_EQ(api.findUserOp.calls.size(), 2u);  // kept

  QStringList told;
  users.listen([&told](const QString& fxid, const WalletUserByFxidProvider::State& state) {
    if (state.hasData()) told << fxid;
  });
  EXPECT_TRUE(users.watch("FX-OFF").hasError());
  // The failed lookup is tried again after 200 ms without a new watch. The listener hears of it
  // once, as its hasData() check skips the error.
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(users.watch("FX-OFF").dataOrNull()->value().id, QString("FX-OFF"));
  EXPECT_EQ(told, QStringList{"FX-OFF"});
}

}  // namespace
}  // namespace app
