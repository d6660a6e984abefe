// The call stack's two timings: (1) from an incoming-call push handed to the
// push dispatcher to the call presenter being asked to show it (target under
// 50 ms), in process; (2) from accepting an invitation to the joined
// controller (target under 1 s), against the real gateway and TURN server of
// the calls' namespace (the answer to AcceptInvite comes from an in-memory
// messenger service naming that gateway; each round a new room).
//
//   build/linux/bin/call_stack_bench --push-only [--rounds N]
//   testing/calls_netns_fixture.sh start /tmp/calls-bench
//   testing/in_calls_netns.sh /tmp/calls-bench env VARIABLES QT_QPA_PLATFORM=offscreen build/linux/bin/call_stack_bench [--rounds N]
// with VARIABLES the calls' test environment (PELORIN_CALLS_JANUS_URL,
// PELORIN_CALLS_JANUS_ADMIN_URL, PELORIN_CALLS_JANUS_ADMIN_SECRET and
// PELORIN_CALLS_TURN_URL as testing/CMakeLists.txt sets them).
//   testing/calls_netns_fixture.sh stop /tmp/calls-bench
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app_core_kit/fire_and_forget.h"
#include "bench_stats.h"
#include "domain/eventing/event_bus.h"
#include "domain/push/notification_service_impl.h"
#include "fake_vc_app_api.h"
#include "services/calls/e2e_test/gateway_rooms.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/in_memory_preference_store.h"
#include "testing/test_real_clock.h"
#include "ui/use_cases/call_stack.h"

namespace {

using namespace app;

// The messenger service as the accepting side sees it: AcceptInvite names the namespace's gateway.
class GatewayRooms : public vcapp::test::UnscriptedVcAppApi {
 public:
  // Empty during the push measurement and filled in by acceptToJoined before its first round.
  vcapp::ConnectOptions options;
  // Answers at once from memory, so the accept time holds no messenger round trip, only the work
  // with the gateway and the relay.
  QCoro::Task<vcapp::AcceptInviteResponse> acceptInvite(QString) override { co_return vcapp::AcceptInviteResponse{0, options}; }
  QCoro::Task<vcapp::ExitRoomResponse> exitRoom(QString) override { co_return vcapp::ExitRoomResponse{}; }
};

QCoro::Task<> nothing() { co_return; }

// Owns all that the call stack points at. The stack is the last member and so is destroyed first,
// while its clock, engine, events and api still exist. The lambdas hold this, so a Bench must stay
// where it was built.
struct Bench {
  testing_support::TestRealClock clock;
  std::unique_ptr<webrtc::Engine> engine = webrtc::makeGstEngine();
  testing_support::InMemoryPreferenceStore preferences;
  EventBus events{std::make_shared<EventStorageStub>()};
  GatewayRooms api;
  QWidget home;
  QElapsedTimer sinceStart;
  // In nanoseconds on sinceStart; -1 until the presenter port is called.
  qint64 shownAtNs = -1;
  std::shared_ptr<IVideoRoomController> joined;
  bool leave = false;
  std::unique_ptr<CallStack> stack;

  Bench() {
    CallStack::Deps d;
    d.api = &api;
    d.clock = &clock;
    d.engine = [this]() -> webrtc::Engine& { return *engine; };
    d.preferences = &preferences;
    d.events = &events;
    d.accountId = [] { return std::optional<QString>("bob"); };
    // Consent is given without asking, so no dialog holds up the accept path.
    d.consent = [](const QString&) { return VideoRoomServiceImpl::Consent::granted; };
    d.join.navigatorContext = [this] { return &home; };
    // Stands in for the presenter: it notes the time and returns a finished task, so no window is
    // part of the result.
    d.showIncoming = [this](QWidget*, bool, QString, QString, QString) {
      shownAtNs = sinceStart.nsecsElapsed();
      return nothing();
    };
    // Stands in for the call page. It takes the controller from the setup and stays pending like a
    // page that is still open, which keeps the call going until the round sets leave. The cast is
    // unchecked and relies on the setup being a VideoRoomControllerProvider.
    d.join.showRoom = [this](QWidget*, VideoRoomSetup& setup, VideoRoomInitParams, bool, std::shared_ptr<CallRingback>) {
      joined = static_cast<VideoRoomControllerProvider&>(setup).controller();
      return stayUntilLeft();
    };
    stack = std::make_unique<CallStack>(std::move(d));
  }

  QCoro::Task<> stayUntilLeft() {
    while (!leave) {
      // Looks at the flag every 5 ms. The wait goes through the event loop, so joining can proceed
      // meanwhile.
      auto sleeping = clock.sleep(std::chrono::milliseconds(5));
      co_await std::move(sleeping);
    }
  }
};

// Builds the push as the dispatcher receives it. The room goes in twice, as text in RefNo and as a
// number in RefId, and FxidTo has to match the account that the deps report.
PushNotification invitation(qint64 room) {
  PushNotification push;
  push.declaredType = QStringLiteral("pel_vci");
  push.payload = nlohmann::json{{"RefNo", QString::number(room).toStdString()}, {"RefId", room}, {"Sound", "pel_vci.wav"},
                             {"Icon", ""}, {"FxidTo", "bob"}, {"FxidFrom", "alice"}, {"Tag", "pel_vci"},
                             {"Meta", nlohmann::json::array({{{"Name", "title"}, {"Value", "Alice Archer"}},
                                                             {{"Name", "media"}, {"Value", "video"}}})}};
  push.callerTag = QStringLiteral("signalr");
  return push;
}

void pushToPresenter(Bench& bench, int rounds) {
  NotificationServiceImpl::Deps nd;
  nd.clock = &bench.clock;
  nd.accountId = [] { return std::optional<QString>("bob"); };
  nd.isMe = [](const QString& id) { return id == QLatin1String("bob"); };
  nd.calls = &bench.stack->pushHandling();
  NotificationServiceImpl dispatcher(nd);
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    // Clears the state left by the round before, so each push is handled as if no other call had
    // come in.
    resetVideoRoomState();
    bench.shownAtNs = -1;
    bench.sinceStart.start();
    // Each round uses another room number, from 500000 up, so no push repeats an earlier one.
    fireAndForget(dispatcher.processNotification(invitation(500000 + i)), QStringLiteral("push"));
    // A push that isn't shown within 5 s adds no sample. The count at the end of the printed line
    // then falls below the number of rounds.
    if (QTest::qWaitFor([&] { return bench.shownAtNs >= 0; }, 5000)) ms.push_back(bench.shownAtNs / 1e6);
  }
  std::printf("pel_vci push -> presenter asked to show: median %.2f ms, p95 %.2f ms, max %.2f ms over %zu (target < 50 ms)\n",
              median(ms), percentile(ms, 0.95), percentile(ms, 1.0), ms.size());
}

void acceptToJoined(Bench& bench, int rounds) {
  if (!calls_test::addRoomToken()) {
    std::printf("the gateway took no room token: run inside the calls namespace\n");
    return;
  }
  const QUrl turn(qEnvironmentVariable("PELORIN_CALLS_TURN_URL"));
  // Set before the first round, because acceptInvite hands out these options as they are at that
  // moment.
  bench.api.options.wssServer = vcapp::WssServer{qEnvironmentVariable("PELORIN_CALLS_JANUS_URL"), calls_test::kRoomToken};
  vcapp::IceServer relay;
  // Host and port come from the TURN address in the environment, so that address has to name its
  // port; QUrl gives -1 when there is none.
  relay.url = QStringLiteral("turn:%1:%2?transport=udp").arg(turn.host()).arg(turn.port());
  relay.userName = turn.userName();
  relay.credential = turn.password();
  bench.api.options.iceServers = QList<vcapp::IceServer>{relay};
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    resetVideoRoomState();
    const qint64 room = 100000 + QRandomGenerator::global()->bounded(800000);
    // A room that can't be made skips the round without ending the run.
    if (!calls_test::createRoom(bench.clock, *bench.engine, room)) continue;
    bench.joined.reset();
    bench.leave = false;
    QElapsedTimer timer;
    timer.start();
    fireAndForget(bench.stack->answerToVideoCall(false, room, &bench.home, VideoRoomInitParams{}), QStringLiteral("answer"));
    if (QTest::qWaitFor([&] { return bench.joined && bench.joined->joined(); }, 10000)) ms.push_back(timer.nsecsElapsed() / 1e6);
    // Runs also when the join timed out, so that a late controller doesn't stay in its room.
    if (bench.joined) testing_support::runTask(bench.joined->leaveRoom());
    bench.leave = true;
    // Long enough for the 5 ms poll to see the raised flag and end the page before the next round
    // lowers it again.
    QTest::qWait(200);
  }
  std::printf("accept -> joined in the namespace: median %.1f ms, p95 %.1f ms, max %.1f ms over %zu (target < 1000 ms)\n",
              median(ms), percentile(ms, 0.95), percentile(ms, 1.0), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int rounds = 20;
  bool pushOnly = false;
  for (int i = 1; i < argc; ++i) {
    // Steps over the value as well, so it isn't read as a flag in the next turn.
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--push-only") == 0) pushOnly = true;
  }
  gst::setCameraTestSources(QList<gst::CameraTestSource>{gst::CameraTestSource{.name = QStringLiteral("Pattern"), .size = QSize(640, 360)}});
  gst::setAudioTestSource(gst::AudioTestSource{.levelDb = -20});
  Bench bench;
  // Push rounds are cheap and run in process, so there are five for each accept round: 100 against
  // 20 by default.
  pushToPresenter(bench, rounds * 5);
  if (!pushOnly) acceptToJoined(bench, rounds);
  return 0;
}
