// The video-room controller against the real gateway of the calls'
// namespace: (1) the time from joinRoom to the first decoded frame of the
// peer already in the room (target under 1.2 s); (2) one controller receiving
// six feeds at 30 fps from six publishers of our client (test cameras of
// 640x360): the UI thread's busy share (its CPU time over the wall time, the
// publishers' own UI work included; target under 25 %) and each feed's frame
// rate at the renderer (target above 27 fps).
//
//   testing/calls_netns_fixture.sh start /tmp/calls-bench
//   testing/in_calls_netns.sh /tmp/calls-bench build/linux/bin/video_room_bench [--rounds N] [--seconds S]
//   testing/calls_netns_fixture.sh stop /tmp/calls-bench
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>

#include "bench_stats.h"
#include "services/calls/e2e_test/gateway_rooms.h"
#include "services/calls/video_room_controller.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/in_memory_preference_store.h"
#include "testing/test_real_clock.h"
#include "thread_cpu_time.h"

namespace {

using app::VideoRoomController;
using testing_support::runTask;
using Json = nlohmann::ordered_json;

// Shared by both measurements. The controllers and publishers are given the clock and the engine
// by reference, so the one Bench in main has to outlive them all.
struct Bench {
  testing_support::TestRealClock clock;
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  testing_support::InMemoryPreferenceStore preferences;

  // Picks a room number from 100000 to 899999, so rounds are unlikely to meet in the same room. A
  // failed creation is printed and the number is returned all the same.
  qint64 newRoom() {
    const qint64 room = 100000 + QRandomGenerator::global()->bounded(800000);
    if (!calls_test::createRoom(clock, *engine, room)) std::printf("room %lld not created\n", static_cast<long long>(room));
    return room;
  }

  std::shared_ptr<VideoRoomController> controller(qint64 room, const QString& display) {
    return calls_test::gatewayController(clock, *engine, preferences, room, display);
  }
};

// False while there is no publisher connection yet, as well as while it is still connecting, so it
// can be polled right after joinRoom.
bool publishing(const VideoRoomController& c) {
  const app::webrtc::PeerConnectionPtr pc = c.publisherConnection();
  return pc && pc->connectionState() == app::webrtc::PeerConnectionState::Connected;
}

// Each round uses a new room and two new controllers. The first must be publishing before the
// second starts to join, so the time holds only the second one's work. Returns 0, or 1 as soon as
// a round fails.
int joinToFirstFrame(Bench& bench, int rounds) {
  std::vector<double> ms;
  for (int round = 0; round < rounds; ++round) {
    const qint64 room = bench.newRoom();
    auto first = bench.controller(room, QStringLiteral("first"));
    runTask(first->joinRoom());
    // qWaitFor keeps handling events between checks, which the connection needs in order to
    // progress on this thread.
    if (!QTest::qWaitFor([&] { return publishing(*first); }, 15000)) {
      std::printf("round %d: the first peer does not publish\n", round);
      return 1;
    }
    auto second = bench.controller(room, QStringLiteral("second"));
    QElapsedTimer timer;
    // Started before joinRoom, so the signalling counts as well as the media.
    timer.start();
    runTask(second->joinRoom());
    const bool decoded = QTest::qWaitFor([&] {
      const auto feeds = second->remoteFeeds();
      // The first peer is the only other one in the room, so the first feed is the one to watch. A
      // frame that is not null means a picture has been decoded.
      return !feeds.isEmpty() && !feeds.first()->source->renderer().frame().isNull();
    }, 15000);
    // The time is read before the two peers leave, so closing down is not counted. A failed round
    // is closed down as well before it returns.
    if (decoded) ms.push_back(double(timer.elapsed()));
    runTask(second->leaveRoom());
    runTask(first->leaveRoom());
    first->dispose();
    second->dispose();
    if (!decoded) {
      std::printf("round %d: no remote frame within 15 s\n", round);
      return 1;
    }
  }
  std::printf("join to the first decoded remote frame: median %.0f ms, max %.0f ms over %d rounds (target < 1200 ms)\n",
              percentile(ms, 0.5), percentile(ms, 1.0), rounds);
  return 0;
}

// A publisher of our client only: joins, publishes its camera, applies the answer.
struct Publisher {
  // The three pointers keep the connection, its session and the plugin handle alive for as long as
  // the Publisher exists; sixFeeds holds them until the measurement is over.
  std::shared_ptr<app::janus::JanusClient> client;
  std::shared_ptr<app::janus::JanusSession> session;
  std::shared_ptr<app::janus::JanusPluginHandle> handle;
};

// The parameters are taken by value, so the coroutine's frame owns the handle and the description.
// The signal's event is gone by the time the awaited work finishes.
QCoro::Task<> applyAnswer(std::shared_ptr<app::janus::JanusPluginHandle> handle, app::webrtc::SessionDescription jsep) {
  QCoro::Task<> applying = handle->handleRemoteJsep(jsep);
  co_await std::move(applying);
}

// The order matters: listen for messages, join as a publisher, open the camera, make the offer,
// then send it with configure. It returns without waiting for media to flow, which sixFeeds checks
// for all publishers together.
Publisher publish(Bench& bench, qint64 room, int index) {
  app::janus::JanusClientOptions options;
  options.url = QUrl(qEnvironmentVariable("PELORIN_CALLS_JANUS_URL"));
  options.token = calls_test::kRoomToken;
  Publisher p;
  p.client = std::make_shared<app::janus::JanusClient>(bench.clock, *bench.engine, options);
  p.session = runTask(p.client->createSession(std::chrono::seconds(10)));
  p.handle = runTask(p.session->attach(QStringLiteral("janus.plugin.videoroom")));
  // The slot is stored with the handle's own connection. A shared pointer captured there would
  // keep the handle alive for ever, so it holds a weak one and takes a strong one for each event.
  std::weak_ptr<app::janus::JanusPluginHandle> weak = p.handle;
  QObject::connect(p.handle.get(), &app::janus::JanusPluginHandle::message, p.handle.get(), [weak](const app::janus::JanusEvent& e) {
    // Events without a description, or with an empty one, are passed over. A slot cannot await, so
    // the answer is applied in the background.
    if (auto h = weak.lock(); h && e.jsep && !e.jsep->sdp.isEmpty()) app::fireAndForget(applyAnswer(h, *e.jsep), "bench answer");
  });
  // The ids run from 9000 to 9005 for the six publishers, so none of them clash within the room.
  runTask(p.handle->send({{"request", "join"}, {"ptype", "publisher"}, {"room", room}, {"id", 9000 + index},
                          {"display", "publisher-" + std::to_string(index)}}));
  app::webrtc::VideoConstraints video;
  video.width = 640;
  video.height = 360;
  // Gives each publisher a source of its own, test:0 to test:5, matching the six test cameras set
  // up in main.
  video.sourceId = QStringLiteral("test:%1").arg(index);
  runTask(p.handle->initializeMediaDevices(app::webrtc::MediaConstraints{false, video}));
  // Made after the camera is open, so that the offer has its video to describe.
  const app::webrtc::SessionDescription offer = runTask(p.handle->createOffer({}));
  runTask(p.handle->send({{"request", "configure"}, {"bitrate", 1500000}}, offer));
  return p;
}

int sixFeeds(Bench& bench, int seconds) {
  const qint64 room = bench.newRoom();
  auto viewer = bench.controller(room, QStringLiteral("viewer"));
  runTask(viewer->joinRoom());
  std::vector<Publisher> publishers;
  for (int i = 0; i < 6; ++i) publishers.push_back(publish(bench, room, i));
  // Waits for exactly six feeds with a picture in each, so the measurement does not start while
  // some of them are still connecting.
  const bool all = QTest::qWaitFor([&] {
    const auto feeds = viewer->remoteFeeds();
    if (feeds.size() != 6) return false;
    for (const auto& feed : feeds) {
      if (feed->source->renderer().frame().isNull()) return false;
    }
    return true;
  }, 30000);
  if (!all) {
    std::printf("six feeds: only %lld feeds show frames\n", static_cast<long long>(viewer->remoteFeeds().size()));
    return 1;
  }
  QTest::qWait(3000);  // warmed up
  std::vector<int> counts(6, 0);
  // This copy of the list fixes which feed belongs to which counter and keeps the feeds alive
  // while they are counted.
  QList<app::RemoteFeedPtr> feeds = viewer->remoteFeeds();
  std::vector<QMetaObject::Connection> connections;
  for (int i = 0; i < 6; ++i) {
    connections.push_back(QObject::connect(feeds[i]->source->rendererPtr().get(), &app::webrtc::VideoRenderer::frameChanged,
                                           [&counts, i] { ++counts[i]; }));
  }
  // Reads the CPU time of the calling thread only, so both readings must be made on this thread.
  // With 2,000 ms of CPU over 10,000 ms of wall time, busy is 0.2 and prints as 20.0 %.
  const double cpuBefore = threadCpuMs();
  QElapsedTimer wall;
  wall.start();
  QTest::qWait(seconds * 1000);
  const double busy = (threadCpuMs() - cpuBefore) / double(wall.elapsed());
  // The slots refer to the local counts, and frames can still arrive while the viewer leaves.
  for (auto& c : connections) QObject::disconnect(c);
  std::vector<double> fps;
  // 295 frames in 10,000 ms give 29.5 fps.
  for (int count : counts) fps.push_back(count * 1000.0 / double(wall.elapsed()));
  std::printf("six feeds at 30 fps (640x360): UI thread %.1f %% busy (target < 25 %%); feed frame rates min %.1f, "
              "median %.1f, max %.1f fps (target > 27)\n",
              100 * busy, percentile(fps, 0.0), percentile(fps, 0.5), percentile(fps, 1.0));
  runTask(viewer->leaveRoom());
  viewer->dispose();
  for (Publisher& p : publishers) {
    // Closed in the reverse order of their creation, the handle before its session.
    runTask(p.handle->dispose());
    runTask(p.session->dispose());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rounds = 5;
  int seconds = 10;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (QByteArray(argv[i]) == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  // The fixture's addresses when the environment does not name them.
  if (qEnvironmentVariableIsEmpty("PELORIN_CALLS_JANUS_URL")) {
    // All three are set together, and only when the gateway's URL is missing, so an environment
    // that names its own gateway is left as it is. publish() reads the URL from here.
    qputenv("PELORIN_CALLS_JANUS_URL", "ws://127.0.0.2:8188");
    qputenv("PELORIN_CALLS_JANUS_ADMIN_URL", "ws://127.0.0.2:7188");
    qputenv("PELORIN_CALLS_JANUS_ADMIN_SECRET", "pelorin-janus-admin");
  }
  QList<app::gst::CameraTestSource> cameras;
  for (int i = 0; i < 6; ++i) cameras << app::gst::CameraTestSource{.name = QStringLiteral("Pattern %1").arg(i), .size = QSize(640, 360)};
  // Installed before the engine is made and before any publisher opens its camera.
  app::gst::setCameraTestSources(cameras);
  app::gst::setAudioTestSource(app::gst::AudioTestSource{});
  // Comes before any room is joined, so a missing gateway ends the run at once instead of after
  // long waits.
  if (!calls_test::addRoomToken()) {
    std::printf("the gateway did not take the room token: run inside the calls' namespace (see the header)\n");
    return 1;
  }
  Bench bench;
  int failed = joinToFirstFrame(bench, rounds);
  // Runs even when the first measurement failed; the exit code is 1 if either did.
  failed |= sixFeeds(bench, seconds);
  return failed;
}
