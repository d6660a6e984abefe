// Cost of appLog on the calling thread with the file sinks on: the entry, its
// redaction, the store, the console queue and the pending batch; formatting
// and writing the lines run on the log's worker thread.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <ctime>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"

namespace {

// CPU time of the calling thread only: the worker's writes are not its cost.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_AppLog100k(benchmark::State& state) {
  QTemporaryDir dir;
  app::RealClock clock;
  app::AppLoggerOptions options;
  options.clock = &clock;
  const QString folder = dir.path();
  options.folderResolver = [folder] { return std::optional<QString>(folder); };
  options.labelFiles[QStringLiteral("activation")] = {QStringLiteral("activation.log"), 1048576};
  app::AppLogger logger(std::move(options));
  const QString title = QStringLiteral("chat-message-action.handle");
  const QString details = QStringLiteral("swap own echo chatId=4711 id=99812 localId=local-1712345678901 type=Text");
  for (auto _ : state) {
    const double start = threadSeconds();
    for (int i = 0; i < 100000; ++i) {
      logger.log(i % 10 == 0 ? QStringLiteral("activation") : QStringLiteral("app"), title, details);
    }
    state.SetIterationTime(threadSeconds() - start);
    logger.flushBlocking();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.counters["time_per_entry"] =
      benchmark::Counter(double(state.iterations()) * 100000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppLog100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same through the process-wide entry point (its files go to the
// temporary data folder that main() sets).
void BM_AppLogEntryPoint100k(benchmark::State& state) {
  const QString title = QStringLiteral("chat-message-action.handle");
  const QString details = QStringLiteral("swap own echo chatId=4711 id=99812 localId=local-1712345678901 type=Text");
  for (auto _ : state) {
    const double start = threadSeconds();
    for (int i = 0; i < 100000; ++i) {
      app::appLog(i % 10 == 0 ? app::LogLabel::activation : app::LogLabel::app, title, details);
    }
    state.SetIterationTime(threadSeconds() - start);
    app::appLogFlushBlocking();
  }
  state.counters["time_per_entry"] =
      benchmark::Counter(double(state.iterations()) * 100000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppLogEntryPoint100k)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
