// The update installer's download of a 200 MB installer over loopback TLS from
// a devserver this bench starts: throughput from the first byte to the
// verified file (hashed and written as it arrives), and the longest step of
// the event loop meanwhile; then the manifest rule on a typical manifest.
//
//   build/linux/bin/update_installer_bench [--runs N]   (from the checkout; needs the build tree's test-ca)
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app_core_kit/clock.h"
#include "app_update_kit/update_check.h"
#include "app_update_kit/update_installer_log.h"
#include "app_update_kit/update_installer_windows.h"
#include "app_update_kit/update_manifest.h"
#include "bench_devserver.h"
#include "bench_stats.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;

// Decimal megabytes, so kSize / 1e6 is exactly 200. The scripted reply, the expected size and the
// expected hash all use this one number and must agree.
constexpr int kSize = 200 * 1000 * 1000;

// The devserver's installer pattern: byte i is (i * 7 + 3) mod 251.
QString patternSha256(int size) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // The length is a multiple of the pattern's period of 251, so every block starts at the same
  // place in the pattern and one buffer serves for the whole hash. With kSize that is 194 full
  // blocks of 1,028,096 bytes and a last piece of 549,376.
  QByteArray block(251 * 4096, Qt::Uninitialized);
  // Byte 0 is 3, byte 35 is 248, and byte 36 wraps to 4 (255 mod 251).
  for (int i = 0; i < block.size(); ++i) block[i] = char((i * 7 + 3) % 251);
  int left = size;
  while (left > 0) {
    const int n = std::min(left, int(block.size()));
    hash.addData(QByteArrayView(block.constData(), n));
    left -= n;
  }
  return QString::fromLatin1(hash.result().toHex());
}

// Sends the body and runs a local event loop until the reply has finished, so the caller goes on
// only after the server has answered or the request has failed. The reply is declared after its
// manager and so is freed first.
void post(const QString& url, const QSslConfiguration& ssl, const QByteArray& body) {
  QNetworkAccessManager nam;
  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(ssl);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(nam.post(request, body));
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qapp(argc, argv);
  int runs = 3;
  // Stops one short of the end so that argv[i + 1] exists. A value that is not a number reads as 0
  // and is raised to 1, so the median has at least one rate.
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));
  const QString tls = benchTestCaDir();
  QProcess server;
  const QByteArray port = startBenchDevserver(server, tls);
  if (port.isEmpty()) return 2;
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  // Replaces the default CA list: the control requests and the installer's services check the
  // server against the bench's own CA alone.
  ssl.setCaCertificates(QSslCertificate::fromPath(tls + QStringLiteral("/ca.pem")));
  const QString base = QStringLiteral("https://127.0.0.1:%1/__scope/bench").arg(QString::fromLatin1(port));
  QTemporaryDir folder;
  RealClock realClock;
  testing_support::InMemoryPreferenceStore prefs;
  UpdateCheckServices services;
  // The services keep plain pointers to locals of main, which must outlive every installer made
  // below.
  services.clock = &realClock;
  services.prefs = &prefs;
  services.ssl = ssl;
  services.downloadFolder = folder.path();
  UpdateCheckConfig config;
  config.manifestUrl = QUrl(base + QStringLiteral("/pelorin-downloads.json"));
  // This hook and the installer log below do nothing, so no log output falls into the timed
  // download.
  config.onLog = [](const QString&, const std::optional<QString>&) {};
  UpdateCheck::configure(config, services);
  setUpdateInstallerLog([](const QString&) {});

  UpdateInfo update;
  update.version = QStringLiteral("9.9");
  update.build = 999;
  update.url = QUrl(base + QStringLiteral("/downloads/big.exe"));
  update.size = kSize;
  // Computed here, before any timer runs; the download is checked against it.
  update.sha256 = patternSha256(kSize);

  std::vector<double> rates;
  qint64 longestStepUs = 0;
  for (int r = 0; r < runs; ++r) {
    // Tells the server, before each run, to answer with an installer of kSize bytes. The scope
    // named here has to match the one in base.
    post(QStringLiteral("https://127.0.0.1:%1/__control/script?scope=bench").arg(QString::fromLatin1(port)), ssl,
         QJsonDocument(QJsonObject{{QStringLiteral("operation"), QStringLiteral("DownloadsInstaller")},
                                   {QStringLiteral("bytes"), kSize}})
             .toJson());
    UpdateInstallerWindows installer(update, {});
    // A file left at the target path cannot stand in for a fresh download; removing one that is
    // not there does nothing.
    QFile::remove(installer.targetFile());
    QElapsedTimer sinceFirstByte;
    QObject::connect(&installer, &UpdateInstallerWindows::progressChanged, &installer, [&] {
      // The timer doubles as a flag: it is invalid until the first bytes arrive and is started
      // once. Connecting and the TLS handshake therefore stay out of the rate.
      if (!sinceFirstByte.isValid() && installer.receivedBytes() > 0) sinceFirstByte.start();
    });
    // The longest gap between turns of the event loop while bytes arrive.
    QElapsedTimer beat;
    beat.start();
    QTimer heartbeat;
    // An interval of 0 fires once per turn of the event loop, so the time between two timeouts is
    // the length of one step.
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const qint64 gap = beat.nsecsElapsed() / 1000;
      // Steps before the first byte are ignored, and the maximum carries over from run to run.
      if (sinceFirstByte.isValid()) longestStepUs = std::max(longestStepUs, gap);
      beat.restart();
    });
    heartbeat.start();
    const bool ok = testing_support::runTask(installer.download());
    heartbeat.stop();
    if (!ok || !sinceFirstByte.isValid()) {
      std::fprintf(stderr, "the download failed\n");
      return 1;
    }
    // Megabytes over seconds: 200 MB in 0.5 s gives 400. The time runs until download() has
    // returned, not just until the last byte.
    rates.push_back(kSize / 1e6 / (sinceFirstByte.nsecsElapsed() / 1e9));
    QFile::remove(installer.targetFile());
  }
  std::printf("installer 200 MB: median %.0f MB/s over %d runs (target 300), longest event-loop step %.2f ms (target 2)\n",
              median(rates), runs, longestStepUs / 1000.0);

  // Holds a release of build 700 and a beta of build 705, whose artifact has neither size nor
  // hash. The %1 takes the hash computed above.
  const QByteArray manifest = QStringLiteral(R"({"page":"https://d.example/download","version":"1.7.0","build":700,
    "date":"2026-12-04","notes":["One","Two","Three"],"notesByLocale":{"ru":["Один","Два"],"en":["One","Two"]},
    "artifacts":{"windows":{"url":"https://d.example/PelorinChat-1.7.0-700.exe","size":104857600,
    "sha256":"%1"},"mac":{"url":"https://d.example/x.dmg"}},
    "beta":{"version":"1.8.0","build":705,"artifacts":{"windows":{"url":"https://d.example/b.exe"}}}})")
                                 .arg(update.sha256.value())
                                 .toUtf8();
  std::vector<double> parseUs;
  for (int i = 0; i < 2000; ++i) {
    QElapsedTimer t;
    t.start();
    // Build 650 is older than both builds in the manifest, so there is an update to find. An empty
    // result ends the bench, so the printed times come from successful parses only.
    const auto found = parseUpdateManifest(manifest, 650, true, QUrl(QStringLiteral("https://d.example/download")));
    parseUs.push_back(t.nsecsElapsed() / 1000.0);
    if (!found) return 1;
  }
  std::printf("manifest rule: median %.1f us, 99th percentile %.1f us (target 200)\n", median(parseUs),
              percentile(parseUs, 0.99));
  server.terminate();
  // Allows three seconds for a clean exit; QProcess's destructor kills a server that is still
  // running then.
  server.waitForFinished(3000);
  return 0;
}
