// The companion link service: reconnecting once the companion touches its
// start marker (under 300 ms from the touch to the greeted session), and an
// avatar of 4000 x 3000 prepared for the companion on the worker (under 250 ms).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "domain/hv/hv_link_service.h"
#include "memory_secrets.h"
#include "peer_process.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

void BM_ReconnectAfterMarker(benchmark::State& state) {
  QTemporaryDir folder;
  testing_support::FakeClock clock;
  MemorySecrets secrets;
  secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-bench");
  const QString marker = folder.path() + QStringLiteral("/marker/hv_up.marker");
  HvLinkSetup setup;
  setup.storage = &secrets;
  setup.clock = &clock;
  setup.pipeAddress = (folder.path() + QStringLiteral("/run/hushvane")).toStdString();
  setup.statusFile = folder.path() + QStringLiteral("/.hv_ipc/hv_status.json");
  setup.startMarker = marker;
  setup.avatarFile = folder.path() + QStringLiteral("/support/hv_app_avatar.bin");
  setup.connectLimit = std::chrono::milliseconds(100);
  // The companion restarted in the bench touches another marker: the touch timed is the bench's own.
  PeerProcess::Start start;
  start.sharedFolder = folder.path();
  start.flags = {QStringLiteral("--issued"), QStringLiteral("tok-bench"), QStringLiteral("--marker"),
                 folder.path() + QStringLiteral("/elsewhere/hv_up.marker")};
  auto peer = std::make_unique<PeerProcess>(start);
  HvLinkService service(setup);
  if (!spinUntil([&] { return service.hasVerifiedPeer(); }, 5000)) state.SkipWithError("no first session");
  for (auto _ : state) {
    state.PauseTiming();
    peer->kill();
    QFile::remove(QString::fromStdString(setup.pipeAddress));
    spinUntil([&] { return service.offline(); }, 5000);
    peer = std::make_unique<PeerProcess>(start);
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    QFile touch(marker);
    touch.open(QIODevice::WriteOnly | QIODevice::Append);
    touch.write("x");
    touch.close();
    const bool back = spinUntil([&] { return service.hasVerifiedPeer(); }, 5000);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!back) state.SkipWithError("did not reconnect");
  }
}
BENCHMARK(BM_ReconnectAfterMarker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PrepareAvatar4000x3000(benchmark::State& state) {
  testing_support::ensureCoreApp();
  QImage photo(4000, 3000, QImage::Format_RGB32);
  QRandomGenerator random(3);
  for (int y = 0; y < photo.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < photo.width(); ++x) row[x] = qRgb(x % 256, y % 256, int(random.bounded(64)) + 96);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "JPEG", 90);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> avatar = runTask(hvPreparePeerAvatarBase64(jpeg));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!avatar) state.SkipWithError("no avatar");
    benchmark::DoNotOptimize(avatar);
  }
}
BENCHMARK(BM_PrepareAvatar4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace app
