// The openable copy of a 200 MiB download (the copy an open or share hands to
// another program): how long it takes, and the longest pause of the UI
// thread's event loop meanwhile (a 1 ms timer records the gaps between its
// ticks). Each run copies to a fresh name, so nothing is reused.
//
//   build/linux/bin/file_actions_bench [--runs N] [--mib M]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "testing/qt_test_support.h"
#include "ui/file_actions/file_preparation.h"
#include "bench_stats.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const auto option = [&](const char* name, int fallback) {
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
  };
  const int runs = option("--runs", 5);
  const qint64 size = qint64(option("--mib", 200)) * 1024 * 1024;

  QTemporaryDir dir(QDir::currentPath() + "/file_actions_bench_XXXXXX");
  const QString source = dir.filePath("download.bin");
  {
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(1024 * 1024, 'x');
    for (qint64 done = 0; done < size; done += block.size()) f.write(block);
  }
  app::FilePreparationPorts ports;
  ports.tempFolder = dir.path();
  std::vector<double> copyMs, worstGapMs;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer ticks;
    double worst = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      worst = std::max(worst, ticks.nsecsElapsed() / 1e6);
      ticks.restart();
    });
    app::FileMessageMeta meta;
    meta.uploadId = 1000 + run;
    meta.filename = "movie.mp4";
    meta.contentType = "video/mp4";
    QElapsedTimer took;
    took.start();
    ticks.start();
    timer.start();
    const QString copy =
        testing_support::runTask(app::ensureOpenableFile(ports, {source, "video/mp4", {}}, meta));
    timer.stop();
    copyMs.push_back(took.nsecsElapsed() / 1e6);
    worstGapMs.push_back(worst);
    QFile::remove(copy);
  }
  std::printf("openable copy of %lld MiB, %d runs: copy median %.0f ms; longest event-loop pause median %.2f ms, max %.2f ms\n",
              size / (1024 * 1024), runs, median(copyMs), median(worstGapMs),
              percentile(worstGapMs, 1.0));
  return 0;
}
