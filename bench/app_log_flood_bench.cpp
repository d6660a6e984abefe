// Memory of the application log under a flood of warnings. One thread logs
// warnings as fast as it can (each one asks for a prompt write) into a real
// file; the resident size is sampled every 100,000 entries. The peak must not
// grow with the number of warnings: it levels off once the intake queue is at
// its bound of waiting entries (the logging thread then waits), so 1,000,000
// and 3,000,000 warnings peak alike. Every entry must reach the file
// (lines_lost 0). Run one size per process for a clean peak:
//   app_log_flood_bench --benchmark_filter='BM_WarningFlood/1000000/'

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <unistd.h>

#include "app_log_kit/app_logger.h"

namespace {

double residentMiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

qint64 countLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  qint64 lines = 0;
  while (!file.atEnd()) lines += file.read(1 << 20).count('\n');
  return lines;
}

void BM_WarningFlood(benchmark::State& state) {
  const int total = int(state.range(0));
  for (auto _ : state) {
    QTemporaryDir dir;
    app::RealClock clock;
    double first = 0, peak = 0;
    {
      const QString folder = dir.path();
      app::AppLogger logger({.clock = &clock,
                             .folderResolver = [folder] { return std::optional<QString>(folder); },
                             .documentsFolder = {},
                             .labelFiles = {},
                             .printToConsole = false});
      const QString app = QStringLiteral("app");
      const QString title = QStringLiteral("socket reconnect");
      const QString details = QStringLiteral("attempt failed: connection refused host=chat.example port=443");
      for (int i = 1; i <= total; ++i) {
        logger.log(app, title, details, app::AppLogLevel::warning);
        if (i % 100000 == 0) {
          const double rss = residentMiB();
          if (i == 100000) first = rss;
          peak = std::max(peak, rss);
        }
      }
      logger.flushBlocking();
      peak = std::max(peak, residentMiB());
    }
    state.counters["rss_first_MiB"] = first;
    state.counters["rss_peak_MiB"] = peak;
    state.counters["lines_lost"] = double(total - countLines(dir.filePath(QStringLiteral("app_log.log"))));
  }
  state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_WarningFlood)->Arg(100000)->Arg(1000000)->Arg(3000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
