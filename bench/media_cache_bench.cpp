// The media cache on disk:
// - commitPart of a 2 GiB partial file (sparse): a rename, sidecar included;
//   must stay under 5 ms.
// - read of one entry (its sidecar only): under 50 µs.
// - totalSizeBytes over a folder of 20,000 files: under 60 ms.
// Each figure is the median of its runs. The machine's load shows in the
// wall times, so the CPU time of the total is printed next to it, and
// commitPart is split into the partial file's flush, its rename and the
// sidecar's write.
//
//   build/linux/bin/media_cache_bench [--runs N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/file_replace.h"
#include "app_ui_kit/files/file_helpers.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "testing/qt_test_support.h"
#include "thread_cpu_time.h"
#include "bench_stats.h"

namespace {

using namespace app;

void line(const char* what, double value, const char* unit, double limit) {
  std::printf("%-44s median %9.3f %s (limit %.0f %s) %s\n", what, value, unit, limit, unit, value < limit ? "ok" : "OVER");
}

void reference(const char* what, double value, const char* unit) {
  std::printf("  %-42s median %9.3f %s\n", what, value, unit);
}


}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
  }
  QTemporaryDir work;
  MediaPersistentCache cache(work.filePath("media-cache"));

  // A sparse 2 GiB partial file per run, committed under a new id each time.
  constexpr qint64 kPartSize = qint64(2) * 1024 * 1024 * 1024;
  std::vector<double> commits;
  for (int r = 0; r < runs; ++r) {
    const qint64 id = 1000 + r;
    const QString part = cache.partFile(id);
    {
      QFile f(part);
      if (!f.open(QIODevice::WriteOnly) || !f.resize(kPartSize)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(part));
        return 2;
      }
    }
    QElapsedTimer t;
    t.start();
    const CachedMediaFile entry =
        testing_support::runTask(cache.commitPart(part, "video/mp4", 1920, 1080, "clip.mp4", id));
    commits.push_back(t.nsecsElapsed() / 1e6);
    if (QFileInfo(entry.file).size() != kPartSize) {
      std::fprintf(stderr, "the committed file lost its size\n");
      return 2;
    }
    QFile::remove(entry.file);
  }
  line("commitPart of a 2 GiB partial file", median(commits), "ms", 5);

  std::vector<double> flushes, renames, sidecars;
  for (int r = 0; r < runs; ++r) {
    const QString part = cache.partFile(3000 + r);
    {
      QFile f(part);
      f.open(QIODevice::WriteOnly);
      f.resize(kPartSize);
    }
    const QString target = work.filePath("media-cache/moved.mp4");
    QElapsedTimer t;
    t.start();
    fileReplaceSteps().flushFile(part.toStdString());
    flushes.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    kit::moveFileTo(part, target);
    renames.push_back(t.nsecsElapsed() / 1e6);
    QFile::remove(target);
    t.restart();
    testing_support::runTask(AtomicFileWriter::shared().write(work.filePath("media-cache/side.json"),
                                                              R"({"contentType":"video/mp4","ext":".mp4"})",
                                                              AtomicFileWriter::Durability::replacedOnly));
    sidecars.push_back(t.nsecsElapsed() / 1e6);
  }
  reference("of which the partial file's flush", median(flushes), "ms");
  reference("of which the rename", median(renames), "ms");
  reference("of which the sidecar's write (not flushed)", median(sidecars), "ms");

  testing_support::runTask(cache.write("picture bytes", "image/jpeg", 640, 480, "p.jpg", 7));
  std::vector<double> reads;
  for (int r = 0; r < runs; ++r) {
    constexpr int kReads = 2000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kReads; ++i) {
      if (!cache.read(7)) {
        std::fprintf(stderr, "the entry is not found\n");
        return 2;
      }
    }
    reads.push_back(t.nsecsElapsed() / 1e3 / kReads);
  }
  line("read of one entry", median(reads), "us", 50);

  // 5,000 entries of data file, sidecar, partial file and poster.
  const QString many = work.filePath("many");
  MediaPersistentCache big(many);
  QDir().mkpath(many);
  const QByteArray bytes(100, 'x');
  for (int id = 1; id <= 5000; ++id) {
    for (const QString& name : {QStringLiteral("m-%1.jpg"), QStringLiteral("m-%1.json"), QStringLiteral("m-%1.part"),
                                QStringLiteral("p-%1.jpg")}) {
      QFile f(many + QLatin1Char('/') + name.arg(id));
      f.open(QIODevice::WriteOnly);
      f.write(bytes);
    }
  }
  std::vector<double> totals, totalsCpu;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    t.start();
    const double cpu = processCpuMs();
    const qint64 total = big.totalSizeBytes();
    totalsCpu.push_back(processCpuMs() - cpu);
    totals.push_back(t.nsecsElapsed() / 1e6);
    if (total != 20000 * 100) {
      std::fprintf(stderr, "total %lld, not %d\n", (long long)total, 20000 * 100);
      return 2;
    }
  }
  line("totalSizeBytes over 20,000 files", median(totals), "ms", 60);
  reference("on CPUs (its helper threads too)", median(totalsCpu), "ms");
  return 0;
}
