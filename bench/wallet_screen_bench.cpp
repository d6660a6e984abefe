// The wallet tab offscreen at 560x900 over a wallet of 2,000 operations (and
// two purses, three unpaid invoices):
// - StateChangeRebuild: one operation marked read (a new state published by
//   the wallet's holder) up to the painted frame (what changed), the grouping by day of all
//   2,000 operations included. Must stay under 3 ms. group_p50_us is the
//   grouping alone, screen_p50_us the screen's rebuild and frame alone.
// - ScrollFrame: the history scrolled by 24 px and its viewport painted, one
//   frame per step down the whole list and back. Every frame under 8.3 ms:
//   max_us is the slowest.
// - FirstPaintFromCache: a new tab over a wallet holder nobody watched (it
//   reads the cached document of the same wallet) up to its first painted
//   frame with the cards and the history. Must stay within 50 ms.
// In the first two the server's replies give the whole wallet; in the last
// they are held, so only the cached document (its newest 100 operations) shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <vector>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "widget_frame.h"
#include "fake_vc_app_api.h"
#include "offscreen_application.h"
#include "state/wallet/wallet_cache.h"
#include "state/wallet/wallet_notifier.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "thread_cpu_time.h"
#include "ui/wallet/wallet_lists.h"
#include "ui/wallet/wallet_screen.h"
#include "ui/wallet/wallet_ui_context.h"

using namespace app;
using vcapp::FxCurrencyType;

namespace {

constexpr int kOperations = 2000;

vcapp::OperationDescEx benchOperation(qint64 id) {
  vcapp::OperationDescEx op;
  op.id = id;
  op.currency = id % 3 ? FxCurrencyType::fxe : FxCurrencyType::fxz;
  op.fxidDest = QStringLiteral("FX%1").arg(1000 + id % 50);
  op.amount = 12.5 + double(id) / 100;
  if (id % 4) op.desc = QStringLiteral("Payment number %1 for dinner & drinks").arg(id);
  op.unread = id % 2 == 0;
  // About six operations a day, newest today.
  op.created = ApiDateTime::fromQDateTime(QDateTime::currentDateTimeUtc().addSecs(-(kOperations - id) * 4 * 3600));
  op.updated = op.created;
  op.direction = id % 2 ? vcapp::OperationDirection::in : vcapp::OperationDirection::out;
  return op;
}

WalletState benchState() {
  WalletState state;
  for (FxCurrencyType type : {FxCurrencyType::fxe, FxCurrencyType::fxz}) {
    vcapp::PurseDescExt purse;
    purse.currency = type;
    purse.number = QStringLiteral("P%1").arg(int(type));
    purse.amount = 1250.5;
    state.purses.append(purse);
    state.currencies[type] = {.type = type, .name = QStringLiteral("Currency"), .alias = QStringLiteral("C%1").arg(int(type))};
  }
  state.purseArt[FxCurrencyType::fxz] = {{"bg-color", "#2EA043"}};
  for (qint64 id = kOperations; id >= 1; --id) state.operations.append(benchOperation(id));
  for (qint64 id = 1; id <= 3; ++id) {
    state.unpaidInvoices.append({.id = id, .amount = 10.0 * id, .desc = QString("Pizza"), .destFXID = QString("FX1001"),
                                 .currency = FxCurrencyType::fxe, .direction = vcapp::InvoiceDirection::in});
  }
  return state;
}

void settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Fixture {
  vcapp::test::FakeVcAppApi api;
  testing_support::InMemoryPreferenceStore preferences;
  testing_support::FakeClock clock;
  Observable<bool> signedIn{true};
  std::unique_ptr<WalletProvider> provider;
  QWidget window;
  wallet::WalletScreen* screen = nullptr;

  // Answered: the server gives the whole wallet at once (2,000 operations);
  // else its replies are held and only the cached document shows.
  explicit Fixture(bool answered) {
    bench::offscreenApplication();
    kit::Motion::setReduced(true);
    const WalletState full = benchState();
    testing_support::runTask(preferences.setString(walletCacheKey(), writeWalletCacheDocument(full)));
    if (answered) {
      api.getPursesExtOp.answer = [full] { return vcapp::GetPursesExtResponse{.purses = full.purses}; };
      api.getCurrencyListOp.answer = [full] {
        QList<vcapp::CurrencyDesc> items;
        for (const auto& [type, desc] : full.currencies) items << desc;
        return vcapp::GetCurrencyListResponse{.items = items};
      };
      api.getPurseViewUiListOp.answer = [] {
        return vcapp::GetPurseViewUiListResponse{.list = QList<vcapp::PurseViewUi>{
            {.currency = FxCurrencyType::fxz,
             .meta = vcapp::NameAndValueList{{.name = QString("bg-color"), .value = QString("#2EA043")}}}}};
      };
      api.getOperationListAfterIdOp.answer = [full](const qint64&) {
        return vcapp::GetOperationListAfterIdResponse{.operations = full.operations};
      };
      api.getUnpaidInvoiceListOp.answer = [full] { return vcapp::GetUnpaidInvoiceListResponse{.invoices = full.unpaidInvoices}; };
      // Nothing older: the end of the history is reached once.
      api.getOperationListBeforeIdOp.answer = [](const qint64&) { return vcapp::GetOperationListBeforeIdResponse{}; };
    } else {
      api.getPursesExtOp.hold();
      api.getCurrencyListOp.hold();
      api.getPurseViewUiListOp.hold();
      api.getOperationListAfterIdOp.hold();
      api.getUnpaidInvoiceListOp.hold();
    }
    api.markOperationAsReadOp.answer = [](const qint64&) { return vcapp::MarkOperationAsReadResponse{}; };
    provider = std::make_unique<WalletProvider>(
        WalletDependencies{.api = &api, .preferences = &preferences, .clock = &clock, .signedIn = &signedIn});
    wallet::walletUiContext() = wallet::WalletUiContext{.wallet = provider.get(), .api = &api};
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(560, 900);
    window.show();
    settle();
  }
  ~Fixture() {
    // The held replies end (unanswered: the refresh fails over the cache) while the holder lives.
    api.getPursesExtOp.release();
    api.getCurrencyListOp.release();
    api.getPurseViewUiListOp.release();
    api.getOperationListAfterIdOp.release();
    api.getUnpaidInvoiceListOp.release();
    settle();
    delete screen;
    settle();
    wallet::walletUiContext() = wallet::WalletUiContext{};
  }
  wallet::WalletScreen* open() {
    screen = new wallet::WalletScreen(wallet::WalletScreen::Options{}, &window);
    screen->setGeometry(window.rect());
    screen->show();
    return screen;
  }
  // The content with that many operations in the history.
  bool shows(int operations) const {
    return screen && screen->body() == wallet::WalletScreen::Body::content &&
           screen->operationsList()->shownIds().size() == operations;
  }
  // The whole window painted now (a first frame).
  void paint() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
  }
  void frame() { bench::paintPendingFrame(window); }
};

// The latency's counters and its slowest sample.
void report(benchmark::State& st, const std::vector<double>& us, const std::vector<double>& cpu) {
  bench::reportLatency(st, us, cpu);
  if (!us.empty()) st.counters["max_us"] = percentile(us, 1.0);
}

void StateChangeRebuild(benchmark::State& st) {
  Fixture f(true);
  f.open();
  for (int i = 0; i < 100 && !f.shows(kOperations); ++i) settle();
  if (!f.shows(kOperations)) {
    st.SkipWithError("the wallet of 2,000 operations is not shown");
    return;
  }
  f.paint();
  std::vector<double> us, cpu, groupUs;
  qint64 next = kOperations;  // even ids are unread
  for (auto _ : st) {
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    testing_support::runTask(f.provider->notifier()->markOperationRead(next));
    f.frame();
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    next -= 2;
    QApplication::processEvents();
  }
  // The grouping alone, over the same operations.
  const QList<vcapp::OperationDescEx> operations = f.provider->notifier()->state().dataOrNull()->operations;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(wallet::groupWalletOperationsByDate(f.screen, operations));
    groupUs.push_back(double(t.nsecsElapsed()) / 1e3);
  }
  // The screen's own rebuild and frame, without the holder's new state.
  std::vector<double> rebuildUs, paintUs;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    f.screen->rebuild();
    const double rebuilt = double(t.nsecsElapsed()) / 1e3;
    f.frame();
    rebuildUs.push_back(double(t.nsecsElapsed()) / 1e3);
    paintUs.push_back(rebuildUs.back() - rebuilt);
  }
  st.counters["paint_p50_us"] = median(paintUs);
  if (f.provider->notifier()->state().dataOrNull()->operations[1].unread) st.SkipWithError("the marks did not land");
  report(st, us, cpu);
  st.counters["group_p50_us"] = median(groupUs);
  st.counters["screen_p50_us"] = median(rebuildUs);
  st.SetLabel("target: under 3 ms");
}
BENCHMARK(StateChangeRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void ScrollFrame(benchmark::State& st) {
  Fixture f(true);
  f.open();
  for (int i = 0; i < 100 && !f.shows(kOperations); ++i) settle();
  if (!f.shows(kOperations)) {
    st.SkipWithError("the wallet of 2,000 operations is not shown");
    return;
  }
  f.paint();
  QScrollBar* bar = f.screen->operationsList()->verticalScrollBar();
  std::vector<double> us, cpu;
  int step = 24;
  for (auto _ : st) {
    if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    bar->setValue(bar->value() + step);
    f.screen->operationsList()->viewport()->repaint();
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
  }
  report(st, us, cpu);
  st.SetLabel("target: every frame under 8.3 ms");
}
BENCHMARK(ScrollFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(6000);

void FirstPaintFromCache(benchmark::State& st) {
  Fixture f(false);
  // The cached document keeps the newest 100 operations.
  const int cached = 100;
  std::vector<double> us, cpu;
  for (auto _ : st) {
    // Nobody watches: the next tab builds the holder again from the cache.
    delete f.screen;
    f.screen = nullptr;
    settle();
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    f.open();
    while (!f.shows(cached) && t.elapsed() < 1000) QApplication::processEvents();
    f.paint();
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    if (!f.shows(cached)) {
      st.SkipWithError("the cached wallet is not shown");
      break;
    }
  }
  report(st, us, cpu);
  st.SetLabel("target: within 50 ms");
}
BENCHMARK(FirstPaintFromCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  bench::offscreenApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
