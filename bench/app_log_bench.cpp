// Cost of appLog on the calling thread with the file sinks on. The calling
// thread stamps each entry and queues it; masking, the store, the console
// queue, formatting and writing the lines run on the log's own threads and
// finish after the timed loop (flushBlocking). The timed value is the loop's
// wall time, so any waiting of the calling thread counts; cpu_per_entry is
// its CPU time alone.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "thread_cpu_time.h"

namespace {

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times one loop of 100,000 entries: wall time for the benchmark, CPU time
// added to cpuSeconds.
template <typename F>
double timeLoop(F&& logOne, double& cpuSeconds) {
  const double cpuStartMs = threadCpuMs();
  const double start = wallSeconds();
  for (int i = 0; i < 100000; ++i) logOne(i);
  const double wall = wallSeconds() - start;
  cpuSeconds += (threadCpuMs() - cpuStartMs) / 1e3;
  return wall;
}

void setCounters(benchmark::State& state, double cpuSeconds) {
  const double entries = double(state.iterations()) * 100000;
  state.SetItemsProcessed(state.iterations() * 100000);
  state.counters["time_per_entry"] =
      benchmark::Counter(entries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_per_entry_ns"] = benchmark::Counter(cpuSeconds * 1e9 / entries);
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
  const QString app = QStringLiteral("app");
  const QString activation = QStringLiteral("activation");
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(timeLoop([&](int i) { logger.log(i % 10 == 0 ? activation : app, title, details); }, cpu));
    logger.flushBlocking();
  }
  setCounters(state, cpu);
}
BENCHMARK(BM_AppLog100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same through the process-wide entry point (its files go to the
// temporary data folder that main() sets).
void BM_AppLogEntryPoint100k(benchmark::State& state) {
  const QString title = QStringLiteral("chat-message-action.handle");
  const QString details = QStringLiteral("swap own echo chatId=4711 id=99812 localId=local-1712345678901 type=Text");
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(timeLoop(
        [&](int i) { app::appLog(i % 10 == 0 ? app::LogLabel::activation : app::LogLabel::app, title, details); },
        cpu));
    app::appLogFlushBlocking();
  }
  setCounters(state, cpu);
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
