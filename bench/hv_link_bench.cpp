// The companion link service: reconnecting once the companion touches its
// start marker (under 300 ms from the touch to the greeted session), an
// avatar of 4000 x 3000 prepared for the companion on the worker (under
// 250 ms), a cached secret text shown (under 1 us), 1,000 distinct texts
// decrypted through the test companion (under 2 s), and a 100 MiB file
// encrypted and staged for upload (under 3 s).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "domain/hv/hv_helpers.h"
#include "domain/hv/hv_link_service.h"
#include "hv_link_test_setup.h"
#include "memory_secrets.h"
#include "peer_process.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

// The link's places in the folder, paired with "tok-bench".
HvLinkSetup benchSetup(const QTemporaryDir& folder, testing_support::FakeClock& clock, MemorySecrets& secrets) {
  // The same token string goes to the test companion after `--issued` in benchPeer and into
  // hello() in armoredTexts. The three must be changed together.
  secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-bench");
  HvLinkSetup setup = hvTestLinkSetup(folder.path(), secrets, clock);
  // The companion gets the same folder as its sharedFolder, so both sides of the link work under
  // one temporary directory that goes away with the benchmark.
  setup.exchangeDir = folder.path() + QStringLiteral("/.hv_ipc/ipc_exchange");
  setup.tempDir = folder.path() + QStringLiteral("/temp");
  setup.connectLimit = std::chrono::milliseconds(100);
  return setup;
}

std::unique_ptr<PeerProcess> benchPeer(const QTemporaryDir& folder) {
  PeerProcess::Start start;
  start.sharedFolder = folder.path();
  start.flags = {QStringLiteral("--issued"), QStringLiteral("tok-bench")};
  return std::make_unique<PeerProcess>(start);
}

void BM_ReconnectAfterMarker(benchmark::State& state) {
  QTemporaryDir folder;
  testing_support::FakeClock clock;
  MemorySecrets secrets;
  const HvLinkSetup setup = benchSetup(folder, clock, secrets);
  // Taken from the setup the service receives, so the file touched in the loop is at the very path
  // the service was given.
  const QString marker = setup.startMarker;
  // The companion restarted in the bench touches another marker: the touch timed is the bench's own.
  PeerProcess::Start start;
  start.sharedFolder = folder.path();
  start.flags = {QStringLiteral("--issued"), QStringLiteral("tok-bench"), QStringLiteral("--marker"),
                 folder.path() + QStringLiteral("/elsewhere/hv_up.marker")};
  auto peer = std::make_unique<PeerProcess>(start);
  HvLinkService service(setup);
  // An error set before the loop makes the library run the loop zero times, so nothing is timed
  // against a link that never came up.
  if (!spinUntil([&] { return service.hasVerifiedPeer(); }, 5000)) state.SkipWithError("no first session");
  for (auto _ : state) {
    state.PauseTiming();
    // The order matters. The socket file of the killed process is removed before the new one
    // starts, and offline() is awaited because hasVerifiedPeer() could otherwise still be true
    // from the old session and end the timed wait at once.
    peer->kill();
    QFile::remove(QString::fromStdString(setup.pipeAddress));
    spinUntil([&] { return service.offline(); }, 5000);
    // The new process is constructed before the old PeerProcess object is destroyed by the
    // assignment. By then the old one has been killed and its socket file removed, so the two
    // don't compete for the address.
    peer = std::make_unique<PeerProcess>(start);
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    QFile touch(marker);
    // Append creates the file if it is missing and otherwise adds one byte, so each round changes
    // the marker's size as well as its time.
    touch.open(QIODevice::WriteOnly | QIODevice::Append);
    touch.write("x");
    touch.close();
    const bool back = spinUntil([&] { return service.hasVerifiedPeer(); }, 5000);
    // Set even when the wait ran out. Such a round counts as about 5,000 ms and is then marked as
    // an error.
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!back) state.SkipWithError("did not reconnect");
  }
}
// With manual time the reported figure is what SetIterationTime was given, so the pause around the
// restart doesn't affect it.
BENCHMARK(BM_ReconnectAfterMarker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PrepareAvatar4000x3000(benchmark::State& state) {
  testing_support::ensureCoreApp();
  QImage photo(4000, 3000, QImage::Format_RGB32);
  // A fixed seed gives the same picture, and so the same JPEG input, on every run.
  QRandomGenerator random(3);
  for (int y = 0; y < photo.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
    // Red and green are ramps that wrap at 256 (x = 300 gives 44). Blue is random from 96 to 159,
    // which keeps the picture from compressing to almost nothing and gives the decoder real work.
    for (int x = 0; x < photo.width(); ++x) row[x] = qRgb(x % 256, y % 256, int(random.bounded(64)) + 96);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "JPEG", 90);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // The input is the encoded JPEG, so decoding it is part of the time, as is the way to the
    // worker and back, because runTask returns when the task is done.
    const std::optional<QString> avatar = runTask(hvPreparePeerAvatarBase64(jpeg));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!avatar) state.SkipWithError("no avatar");
    benchmark::DoNotOptimize(avatar);
  }
}
BENCHMARK(BM_PrepareAvatar4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A service connected to its own test companion.
struct BenchLink {
  // Members are initialised in this order and each initialiser uses the ones above it: peer needs
  // folder, service needs folder, clock and secrets, connected needs service. Destruction runs the
  // other way, so the service goes before the companion and the folder.
  QTemporaryDir folder;
  testing_support::FakeClock clock;
  MemorySecrets secrets;
  std::unique_ptr<PeerProcess> peer = benchPeer(folder);
  HvLinkService service{benchSetup(folder, clock, secrets)};
  // Constructing a BenchLink therefore blocks for up to 5 s. On a timeout this is false and the
  // benchmarks skip themselves.
  bool connected = spinUntil([this] { return service.hasVerifiedPeer(); }, 5000);
};

// Armoured texts of the companion made over a connection of their own.
QStringList armoredTexts(PeerProcess& peer, int count, const QString& tag) {
  std::unique_ptr<HvIpcClient> client = runTask(HvIpcClient::connect(peer.address()));
  runTask(client->hello(QStringLiteral("bench"), QStringLiteral("tok-bench")));
  QStringList texts;
  for (int i = 0; i < count; ++i) {
    // The number makes each text distinct within a call and the tag makes it distinct between
    // calls: tag "r2-" and i = 7 give "r2-7" followed by 200 times "t". The list keeps the order
    // of i.
    texts << runTask(client->encrypt(HvJson::object(), tag + QString::number(i) + QString(200, QLatin1Char('t')),
                                     QStringLiteral("hv-bob")));
  }
  runTask(client->close());
  return texts;
}

void BM_TextAsShownCached(benchmark::State& state) {
  BenchLink link;
  if (!link.connected) state.SkipWithError("no session");
  PeerProcess& peer = *link.peer;
  HvLinkService& service = link.service;
  const QString armored = armoredTexts(peer, 1, QStringLiteral("shown")).at(0);
  // The remembered text differs on purpose from what was encrypted ("shown0ttt..."). Seeing it
  // again after the loop proves that the answer came from the remembered entry and not from a
  // decryption.
  service.rememberPlaintext(armored, QStringLiteral("the plaintext"));
  for (auto _ : state) {
    QString shown = hvTextAsShown(&service, armored, true);
    benchmark::DoNotOptimize(shown);
  }
  if (hvTextAsShown(&service, armored, true) != QLatin1String("the plaintext")) state.SkipWithError("not cached");
}
BENCHMARK(BM_TextAsShownCached)->Unit(benchmark::kNanosecond);

// armored is taken by value so that the coroutine frame holds its own copy while it is suspended.
// The counter goes up once the call has finished, whatever result it carried.
QCoro::Task<> decryptCounting(HvLinkService* service, QString armored, int* done) {
  QCoro::Task<HvDecryptResult> decrypting = service->decrypt(armored);
  co_await std::move(decrypting);
  ++*done;
}

void BM_Decrypt1000DistinctTexts(benchmark::State& state) {
  BenchLink link;
  if (!link.connected) state.SkipWithError("no session");
  PeerProcess& peer = *link.peer;
  HvLinkService& service = link.service;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The round number in the tag gives new texts each time ("r1-0...", then "r2-0..."), so
    // nothing remembered from an earlier round can answer them.
    const QStringList texts = armoredTexts(peer, 1000, QStringLiteral("r%1-").arg(++round));
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    // As the bubbles of a long chat ask: all at once.
    int done = 0;
    std::vector<QCoro::Task<>> asking;
    asking.reserve(texts.size());
    // A QCoro task starts running when it is called, so each push_back already sends its request.
    // The vector keeps the tasks while the event loop is spun below until the count is reached.
    for (const QString& text : texts) asking.push_back(decryptCounting(&service, text, &done));
    const bool all = spinUntil([&] { return done == texts.size(); }, 20000);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!all) state.SkipWithError("not all decrypted");
  }
}
BENCHMARK(BM_Decrypt1000DistinctTexts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EncryptAndStage100MiB(benchmark::State& state) {
  BenchLink link;
  if (!link.connected) state.SkipWithError("no session");
  HvLinkService& service = link.service;
  const QTemporaryDir& folder = link.folder;
  const QString source = folder.filePath(QStringLiteral("big.bin"));
  {
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    // Blocks of 1 MiB, refilled before each write: 1,048,576 bytes are 262,144 values of 32 bits.
    // The file is random throughout and doesn't repeat a block. The enclosing braces close it, and
    // so flush it, before the encryption reads it.
    QByteArray block(1 << 20, '\0');
    QRandomGenerator random(5);
    for (int i = 0; i < 100; ++i) {
      random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
      file.write(block);
    }
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const HvEncryptedFile container =
        runTask(service.encryptFile(QStringLiteral("big.bin"), std::nullopt, source, QStringLiteral("hv-bob")));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    state.PauseTiming();
    // The shift binds tighter than the comparison, so the limit is 104,857,600 bytes, the size of
    // the source. A container smaller than that can't hold all of it.
    if (QFileInfo(container.path).size() < 100 << 20) state.SkipWithError("container too small");
    // Removes the whole directory around the container, then "out", so that rounds don't pile up
    // 100 MiB each. The time was recorded above, so the removal isn't in it.
    QDir(QFileInfo(container.path).absolutePath()).removeRecursively();
    QDir(folder.filePath(QStringLiteral("out"))).removeRecursively();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EncryptAndStage100MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace app
