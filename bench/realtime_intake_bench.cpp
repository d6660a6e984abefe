// 10,000 incoming socket events (new messages into 200 chats) through the
// socket message pipeline and the chat store's realtime intake. Measured on
// the UI thread: the pipeline alone per payload, and the stream handler per
// event up to its first wait (pipeline, typing clear, the merge's publish);
// the burst of 10,000 events is applied in one turn, so the counters
// published_in_burst and published_after_burst tell how many states observers
// were told of during and right after it (one, by the held publish), and
// flush_turn_ms what that next turn cost (telling observers, starting the one
// save). The saves and delivered marks run after the measured part.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "domain/realtime/socket_io_service.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "thread_cpu_time.h"

using namespace app;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kChats = 200;
constexpr int kEvents = 10000;

AppData store() {
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  data.accountInternalId = 1001;
  for (int c = 0; c < kChats; ++c) {
    ChatFields f;
    f.id = QStringLiteral("chat-%1").arg(c);
    f.title = QStringLiteral("Chat %1").arg(c);
    f.participantIds = {QStringLiteral("me"), QStringLiteral("user-%1").arg(c)};
    f.type = ChatType::p2P;
    data.chats.append(Chat(f));
  }
  return data;
}

nlohmann::json payload(int n) {
  const int chat = n % kChats;
  return {{"action", "created"},
          {"chat_id", QStringLiteral("chat-%1").arg(chat).toStdString()},
          {"_id", QStringLiteral("msg-%1").arg(n).toStdString()},
          {"message_id", QStringLiteral("msg-%1").arg(n).toStdString()},
          {"user_id", QStringLiteral("user-%1").arg(chat).toStdString()},
          {"type", "Text"},
          {"text", QStringLiteral("An incoming message of ordinary length, number %1").arg(n).toStdString()},
          {"sent_at", DateTime::utc(1'768'478'400'000'000LL + qint64(n) * 1000).toIso8601().toStdString()},
          {"status", "Undefined"}};
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type >= QtWarningMsg && !text.startsWith(QLatin1Char('['))) fprintf(stderr, "%s\n", qPrintable(text));
}

void BM_PipelineOnly(benchmark::State& state) {
  QList<PelorinContact> contacts;
  SocketPayloadContext ctx;
  ctx.accountQrId = "me";
  ctx.contacts = &contacts;
  SocketChatMessagePipeline pipeline([&ctx]() -> const SocketPayloadContext& { return ctx; }, {}, {});
  std::vector<nlohmann::json> events;
  for (int i = 0; i < kEvents; ++i) events.push_back(payload(i));
  size_t i = 0;
  for (auto _ : state) {
    auto r = pipeline.applyChatMessageAction(events[i++ % events.size()]);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PipelineOnly)->Unit(benchmark::kMicrosecond);

void BM_TenThousandEventsThroughTheStore(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir dir;
    testing_support::InMemoryPreferenceStore prefs;
    AtomicFileWriter writer;
    AppRepository repository(prefs, nullptr, dir.path(), writer);
    vcapp::test::FakeVcAppApi api;
    PresentActivation auth;
    testing_support::FakeClock clock;
    testing_support::runTask(repository.saveCache(store()));
    AppControllerDeps deps;
    deps.api = &api;
    deps.repository = &repository;
    deps.clock = &clock;
    deps.auth = &auth;
    SocketIoService::Deps sd;
    sd.clock = &clock;
    SocketIoService socket(sd);
    RealtimeChatHandlers::Deps hd;
    hd.socket = &socket;
    hd.clock = &clock;
    RealtimeChatHandlers handlers(hd);
    deps.realtime = &handlers;
    AppController controller(deps);
    handlers.attach(&controller);
    testing_support::runTask(controller.init());
    int published = 0;
    QObject::connect(&controller, &AppController::stateChanged, [&published] { ++published; });
    std::vector<nlohmann::json> events;
    for (int i = 0; i < kEvents; ++i) events.push_back(payload(i));
    double busy = 0;
    const double cpu0 = threadCpuUs();
    for (const auto& e : events) {
      const auto t0 = Steady::now();
      handlers.onChatMessageAction(e);
      busy += std::chrono::duration<double, std::micro>(Steady::now() - t0).count();
    }
    const double cpu = threadCpuUs() - cpu0;
    const int publishedInBurst = published;
    // The turn after the burst: the held publish tells the observers once and
    // the one save of the newest state starts.
    const auto f0 = Steady::now();
    QCoreApplication::sendPostedEvents();
    const double flush = std::chrono::duration<double, std::micro>(Steady::now() - f0).count();
    state.SetIterationTime(busy / 1e6);
    state.counters["ui_us_per_event"] = busy / kEvents;
    // The UI thread's own processor time: steadier than the wall time on a busy machine.
    state.counters["ui_cpu_us_per_event"] = cpu / kEvents;
    state.counters["published_in_burst"] = publishedInBurst;
    state.counters["published_after_burst"] = published - publishedInBurst;
    state.counters["flush_turn_ms"] = flush / 1000;
    int stored = 0;
    for (const Chat& c : controller.data().chats) stored += int(controller.data().messages.chat(c->id).size());
    state.counters["messages_in_store"] = stored;
  }
}
BENCHMARK(BM_TenThousandEventsThroughTheStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  testing_support::ensureCoreApp();
  qInstallMessageHandler(quiet);
  setFireAndForgetReporter([](const QString&, std::exception_ptr) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
