// The wallet's state: loading the cached document before the first paint
// (10 purses, 25 currencies, 100 operations), merging a page of 20 older
// operations into 2,000, and what a save costs the UI thread (the text is
// built on a worker).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "state/wallet/wallet_cache.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using vcapp::FxCurrencyType;

// Builds the same operation for the same id, so runs are comparable and an id identifies its
// record across lists. Texts, amount and time all derive from the id.
vcapp::OperationDescEx benchOperation(qint64 id) {
  vcapp::OperationDescEx op;
  op.id = id;
  // Stays within 1 to 24 (id 24 gives 1, id 23 gives 24), so benchState(), which describes types 0
  // to 24, has an entry for each operation's currency.
  op.currency = FxCurrencyType(1 + id % 24);
  op.purseSrc = QStringLiteral("Z%1").arg(10010000 + id);
  op.purseDest = QStringLiteral("Z%1").arg(20020000 + id);
  op.fxidDest = QStringLiteral("FX%1").arg(1000 + id % 50);
  op.amount = 12.5 + double(id) / 100;
  op.commission = 0.1;
  op.desc = QStringLiteral("Payment number %1 for dinner & drinks").arg(id);
  op.unread = id % 5 == 0;
  // Grows strictly with the id, so descending ids are also newest first; the lists below rely on
  // that.
  op.created = ApiDateTime::utc(1'700'000'000'000'000 + id * 60'000'123);
  op.updated = op.created;
  op.refType = 1;
  op.refId = id;
  op.direction = id % 2 ? vcapp::OperationDirection::in : vcapp::OperationDirection::out;
  return op;
}

WalletState benchState() {
  WalletState state;
  for (int i = 0; i < 10; ++i) {
    vcapp::PurseDescExt purse;
    // Ten different currencies, 1 to 10, so no purse overwrites another's entry in purseArt, which
    // is keyed by currency.
    purse.currency = FxCurrencyType(1 + i);
    purse.number = QStringLiteral("Z%1").arg(10010000 + i);
    purse.amount = 1250.5 * (i + 1);
    purse.lastTranDate = ApiDateTime::utc(1'700'000'000'000'000 + i);
    purse.meta = vcapp::NameAndValueList{{.name = QString("kind"), .value = QString("main")}};
    purse.properties = QList<vcapp::Property>{{.id = QString("fxid"), .name = QString("FXID"),
                                               .value = QString("FX1001"), .visible = true}};
    purse.logoIconUrl = QStringLiteral("https://cdn.example/currency/%1.png").arg(i);
    purse.currencyName = QStringLiteral("Currency %1").arg(i);
    state.purses.append(purse);
    state.purseArt[purse.currency] = {{"bg-color", "#326AFB"}, {"fg-color", "#FFFFFF"}};
  }
  for (int i = 0; i < 25; ++i) {
    const auto type = FxCurrencyType(i);
    state.currencies[type] = {.id = i, .type = type, .name = QStringLiteral("Currency %1").arg(i),
                              .alias = QStringLiteral("C%1").arg(i), .commissionPercent = 0.5,
                              .minCommission = 0.01, .maxCommission = 100, .weight = i, .minAmountToSend = 0.01};
  }
  // Ids 100 down to 1: newest first, with the 20 ids divisible by five unread.
  for (qint64 id = 100; id >= 1; --id) state.operations.append(benchOperation(id));
  state.unpaidInvoices = {{.id = 1, .amount = 12.5, .desc = QString("Pizza"), .direction = vcapp::InvoiceDirection::in}};
  return state;
}

void BM_LoadWalletCache(benchmark::State& state) {
  testing_support::InMemoryPreferenceStore preferences;
  // Written once, before the loop, so building and storing the document stay out of the measured
  // time.
  testing_support::runTask(preferences.setString(walletCacheKey(), writeWalletCacheDocument(benchState())));
  const auto quiet = [](const QString&) {};
  for (auto _ : state) {
    QCoro::Task<std::optional<WalletState>> loading = loadWalletCache(preferences, quiet);
    benchmark::DoNotOptimize(testing_support::runTask(std::move(loading)));
  }
  state.SetLabel("target: under 1.5 ms");
}
BENCHMARK(BM_LoadWalletCache)->Unit(benchmark::kMillisecond);

void BM_MergeOlderPage(benchmark::State& state) {
  WalletState base;
  // Ids 2020 down to 21 make 2,000 operations, and the page below continues with 20 down to 1. The
  // two share no id, so this measures a purely older page, without duplicates.
  for (qint64 id = 2020; id > 20; --id) base.operations.append(benchOperation(id));
  QList<vcapp::OperationDescEx> page;
  for (qint64 id = 20; id >= 1; --id) page.append(benchOperation(id));
  for (auto _ : state) {
    // The result goes into a new state and base stays as it was, so each round merges into 2,000
    // operations again. The copy of the state is part of the measured time.
    WalletState next = base.copyWith(mergeOperations(base.operations, page), std::nullopt, false);
    benchmark::DoNotOptimize(next);
  }
  state.SetLabel("target: under 0.3 ms");
}
BENCHMARK(BM_MergeOlderPage)->Unit(benchmark::kMicrosecond);

// What starting a save costs the UI thread: the text is built on a worker,
// so only the copy of the state is paid here.
void BM_StartWalletCacheSave(benchmark::State& state) {
  testing_support::ensureCoreApp();
  testing_support::InMemoryPreferenceStore preferences;
  const WalletState wallet = benchState();
  const auto quiet = [](const QString&) {};
  for (auto _ : state) {
    // A QCoro task starts at once and runs on this thread until it first suspends; that stretch is
    // what gets timed.
    QCoro::Task<> saving = saveWalletCache(preferences, wallet, quiet);
    // The rest of the save is finished untimed. The pool is drained first, then the task is run to
    // its end, so no worker from this round competes with the next one.
    state.PauseTiming();
    QThreadPool::globalInstance()->waitForDone();
    testing_support::runTask(std::move(saving));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartWalletCacheSave)->Unit(benchmark::kMicrosecond);

}  // namespace
