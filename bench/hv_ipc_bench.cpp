// The companion link over the Unix socket against the test companion:
// request/response round trips one after another (20,000 in under 2 s) and
// one 16 MiB line from the companion's write to the application's line
// (under 150 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "hv_ipc/client.h"
#include "peer_process.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

QCoro::Task<> roundTrips(HvIpcClient* client, int count) {
  for (int i = 0; i < count; ++i) {
    QCoro::Task<HvJson> calling = client->call(QStringLiteral("status"));
    HvJson result = co_await calling;
    benchmark::DoNotOptimize(result);
  }
}

void BM_RoundTrips20000(benchmark::State& state) {
  PeerProcess peer;
  std::unique_ptr<HvIpcClient> client = runTask(HvIpcClient::connect(peer.address()));
  runTask(roundTrips(client.get(), 200));  // warm up
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    runTask(roundTrips(client.get(), 20000));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  runTask(client->close());
}
BENCHMARK(BM_RoundTrips20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Line16MiB(benchmark::State& state) {
  PeerProcess peer;
  std::unique_ptr<NamedPipeChannel> channel = runTask(NamedPipeChannel::connect(peer.address()));
  std::size_t received = 0;
  QObject::connect(channel.get(), &NamedPipeChannel::lineReceived, [&](const std::string& line) { received = line.size(); });
  constexpr std::size_t kBytes = 16u * 1024 * 1024;
  for (auto _ : state) {
    received = 0;
    QElapsedTimer timer;
    timer.start();
    peer.command({{"cmd", "bigline"}, {"bytes", kBytes}});
    spinUntil([&] { return received != 0; }, 10000);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (received != kBytes) state.SkipWithError("the line did not arrive whole");
  }
  runTask(channel->close());
}
BENCHMARK(BM_Line16MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same line as an event through the client (parsed on a worker), and
// the longest turn of the main thread meanwhile.
void BM_Event16MiBThroughTheClient(benchmark::State& state) {
  PeerProcess peer;
  std::unique_ptr<HvIpcClient> client = runTask(HvIpcClient::connect(peer.address()));
  std::size_t received = 0;
  QObject::connect(client.get(), &HvIpcClient::eventReceived,
                   [&](const HvIpcEvent& event) { received = event.params.value("fill", std::string()).size(); });
  constexpr std::size_t kBytes = 16u * 1024 * 1024;
  // The longest turn of the main thread's event loop meanwhile.
  QElapsedTimer sinceTick;
  qint64 longestTurnMs = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestTurnMs = std::max(longestTurnMs, sinceTick.restart());
  });
  for (auto _ : state) {
    received = 0;
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start(1);
    peer.command({{"cmd", "bigline"}, {"bytes", kBytes}});
    spinUntil([&] { return received != 0; }, 10000);
    ticker.stop();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (received == 0) state.SkipWithError("the event did not arrive");
  }
  state.counters["longest_main_turn_ms"] = double(longestTurnMs);
  runTask(client->close());
}
BENCHMARK(BM_Event16MiBThroughTheClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace app
