// Uploads and downloads of 100 MiB over loopback TLS against a devserver this
// bench starts (throughput and resident-memory growth of each), and 50
// picture loads at once from the media cache (time until all are ready and
// the longest pause of the event loop meanwhile).
//
//   build/linux/bin/file_transfer_bench [--runs N]   (from the checkout; needs build/test-ca)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "data/file_transfer/transfer_support.h"
#include "resident_memory.h"
#include "vc_app_devserver_fixture.h"
#include "bench_devserver.h"
#include "bench_stats.h"
#include "server_settings.h"

namespace {

using namespace app;
using devtest::await;

}  // namespace

// Kept apart from main so that main holds the server process: whether measure returns or throws,
// its uploader, downloader and cache are gone before main stops the server. It returns 0 after the
// figures are printed and 2 when the server gives no port; an exception leaves main's 1.
int measure(int argc, char** argv, QProcess& server);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QProcess server;
  int rc = 1;
  try {
    rc = measure(argc, argv, server);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
  }
  server.terminate();
  server.waitForFinished(3000);
  registry::reset();
  return rc;
}

int measure(int argc, char** argv, QProcess& server) {
  int runs = 3;
  // The bound keeps argv[i + 1] inside the arguments, so a closing --runs without a value is
  // ignored. A value that is no number reads as 0 and becomes 1, which leaves each median at least
  // one sample.
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
  }
  const QString tls = benchTestCaDir();
  const QByteArray port = startBenchDevserver(server, tls);
  if (port.isEmpty()) return 2;
  QTemporaryDir work;
  QFile portFile(work.filePath("port"));
  portFile.open(QIODevice::WriteOnly);
  portFile.write(port);
  portFile.close();
  qputenv("PELORIN_DEVSERVER_PORT_FILE", work.filePath("port").toUtf8());
  // A settings file the caller has already named wins, while the certificate path below is
  // overwritten on each start.
  if (qEnvironmentVariableIsEmpty("PELORIN_SETTINGS_FILE")) {
    qputenv("PELORIN_SETTINGS_FILE", QDir::current().absoluteFilePath("devserver/settings.json").toUtf8());
  }
  qputenv("PELORIN_CA_FILE", QDir::current().absoluteFilePath(tls + "/ca.pem").toUtf8());

  auto settings = devtest::devserverSettings(QStringLiteral("bench"));
  auto clock = std::make_shared<RealClock>();
  registry::put<ServerSettings>(settings);
  registry::put<Clock>(clock);
  registry::put<ServerClientLog>(std::make_shared<devtest::QuietLog>());
  registry::put<SoapClient>(std::make_shared<SoapClient>(*clock, settings->caFile));
  vcapp::SoapVcAppApi api;
  registry::put<SessionProvider>(std::make_shared<vcapp::test::DevSessions>(api));
  const QSslConfiguration ssl = settings->ssl();
  FileUploaderService uploader(api, *clock, ssl);
  FileDownloaderService downloader(api, *clock, ssl);

  const qint64 size = 100 * 1024 * 1024;
  const QString source = work.filePath("source.bin");
  {
    QFile f(source);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Gives the bytes 0 to 250 in a scrambled order that repeats after 251 bytes: index 1 gives
    // 31, index 9 gives 279 % 251 = 28.
    for (int i = 0; i < block.size(); ++i) block[i] = char(i * 31 % 251);
    // 100 blocks of 1 MiB make up size, which the throughput below is computed from; change both
    // together.
    for (int i = 0; i < 100; ++i) f.write(block);
  }
  std::vector<double> up, down;
  qint64 upGrowth = 0, downGrowth = 0;
  for (int r = 0; r < runs; ++r) {
    // The peak is reset in front of each transfer, so that VmHWM later holds this transfer's
    // high-water mark and not that of the setup or of an earlier one.
    test::resetPeakResident();
    qint64 before = test::residentKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const UploadedFile file = await(uploader.uploadFile(source, std::nullopt, std::nullopt, {}));
    // MB here means 10^6 bytes: 104.86 MB in 2000 ms gives 52.4 MB/s, not 50.
    up.push_back(size / 1e6 / (t.elapsed() / 1000.0));
    // Memory keeps the worst run, unlike the speed, which is reported as a median.
    upGrowth = std::max(upGrowth, test::residentKb("VmHWM:") - before);

    const QString target = work.filePath("download.bin");
    test::resetPeakResident();
    before = test::residentKb("VmRSS:");
    t.restart();
    await(downloader.downloadByUploadId(*file.uploadIdAsInt(), target, {}));
    down.push_back(size / 1e6 / (t.elapsed() / 1000.0));
    downGrowth = std::max(downGrowth, test::residentKb("VmHWM:") - before);
    QFile::remove(target);
  }
  std::printf("upload 100 MiB:   median %.0f MB/s over %d runs, peak resident growth %lld KiB\n", median(up), runs,
              (long long)upGrowth);
  std::printf("download 100 MiB: median %.0f MB/s over %d runs, peak resident growth %lld KiB\n", median(down), runs,
              (long long)downGrowth);

  // 50 pictures of 1600 x 1200 in the cache, loaded at once by a fresh state.
  MediaPersistentCache cache(work.filePath("media-cache"));
  QImage picture(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  }
  picture.save(work.filePath("picture.jpg"), "JPEG", 85);
  for (int id = 1; id <= 50; ++id) {
    await(cache.writeFromFile(work.filePath("picture.jpg"), "image/jpeg", std::nullopt, std::nullopt, "p.jpg", id));
  }
  std::vector<double> loads, stalls;
  for (int r = 0; r < runs; ++r) {
    // A new controller each round carries over no states from the round before, so the 50 pictures
    // have to be loaded again.
    DownloadedFilesController files(cache, downloader);
    qint64 last = clock->monotonicMs();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    // Ticks at 10, 11 and 43 ms make the longest pause 32 ms. The slot refers to last and longest,
    // which outlive the timer because they are declared before it.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock->monotonicMs();
      longest = std::max(longest, now - last);
      last = now;
    });
    tick.start();
    QElapsedTimer t;
    t.start();
    // None is waited for before the next is asked for; the wait for all 50 comes after.
    for (int id = 1; id <= 50; ++id) files.ensureLoaded(id, {}, "p.jpg");
    devtest::spinUntil([&] {
      for (int id = 1; id <= 50; ++id) {
        // Any other state, a failure included, keeps the wait going.
        if (!std::holds_alternative<DownloadedFileReady>(*files.stateOf(id))) return false;
      }
      return true;
    });
    loads.push_back(t.elapsed());
    stalls.push_back(longest);
    for (int id = 1; id <= 50; ++id) cache.updateNaturalSize(id, 0, 0);
  }
  std::printf("50 cached pictures: ready in median %.0f ms, longest event-loop pause %.0f ms (median over %d runs)\n",
              median(loads), median(stalls), runs);
  return 0;
}
