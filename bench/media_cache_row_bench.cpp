// The settings' media cache row over a cache of 10,000 files, offscreen: the
// row measures the folder on a worker, and the UI thread's event loop keeps
// turning meanwhile (a 2 ms timer records its longest pause); target: no
// pause over 2 ms beyond the timer's own interval, the measurement's time
// printed beside it.
// Usage: media_cache_row_bench [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app_ui_kit/settings_rows.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "ui/settings/data_section.h"
#include "bench_stats.h"

namespace {

constexpr int kFiles = 10'000;

void measuring(const app::MediaPersistentCache& cache, int run, QList<double>& pauses) {
  app::settings::DataSectionPorts::installed().mediaCacheSize = [&cache] { return cache.totalSizeBytesOnWorker(); };
  QElapsedTimer total;
  qint64 lastTick = 0, longest = 0;  // nanoseconds
  QTimer ticker;
  ticker.setInterval(2);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = total.nsecsElapsed();
    longest = std::max(longest, now - lastTick);
    lastTick = now;
  });
  total.start();
  ticker.start();
  app::settings::MediaCacheRow row;
  const QString expected = app::settings::formatBytes(qint64(kFiles) * 100);
  while (row.row()->options().trailingText != expected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  const qint64 ms = total.elapsed();
  ticker.stop();
  // The timer's own 2 ms interval is not a pause.
  pauses << std::max(0.0, double(longest) / 1e6 - 2.0);
  std::printf("run %d: measured %d files (%s) in %lld ms; longest gap between 2 ms ticks %.2f ms, so a step of %.2f ms\n",
              run, kFiles, qPrintable(expected), qlonglong(ms), double(longest) / 1e6, pauses.last());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = QByteArray(argv[i + 1]).toInt();
  QTemporaryDir temp;
  const QByteArray bytes(100, 'x');
  for (int i = 0; i < kFiles; ++i) {
    QFile file(temp.filePath(QStringLiteral("m-%1.bin").arg(i)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
  }
  const app::MediaPersistentCache cache(temp.path());
  QList<double> pauses;
  for (int run = 1; run <= runs; ++run) measuring(cache, run, pauses);
  std::printf("longest UI-thread step: median %.2f ms, worst %.2f ms (target: none over 2 ms)\n", median(pauses),
              percentile(pauses, 1.0));
  return 0;
}
