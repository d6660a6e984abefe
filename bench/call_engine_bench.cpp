// The call engine: (1) the UI-thread time of one 1280x720 frame from the
// test camera reaching the renderer's QImage (from the delivery event to the
// frame signal, and the UI thread's whole CPU time per frame); (2) getStats
// and the call reports' summary of six connected peer connections (three
// pairs sending the test audio and video to each other over host candidates).
//
// Part (2) needs the calls' network namespace (root), as the tests do:
//   testing/calls_netns_fixture.sh start /tmp/calls-bench
//   testing/in_calls_netns.sh /tmp/calls-bench build/linux/bin/call_engine_bench [--seconds S] [--rounds N]
//   testing/calls_netns_fixture.sh stop /tmp/calls-bench
// Without the namespace part (2) is skipped (libnice finds no candidates on lo).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "services/calls/call_stats_summary.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/qt_test_support.h"
#include "bench_stats.h"
#include "thread_cpu_time.h"

namespace {

using namespace app::webrtc;
using testing_support::runTask;

// Blocks the caller but keeps the UI thread's events running in a nested loop. The frame
// deliveries measured below are queued calls to this thread, so a plain sleep here would hold them
// back.
void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Starts the clock when a queued call reaches the renderer.
class DeliveryTimer : public QObject {
 public:
  // Restarted by each queued call, so a reading taken in the frame signal counts from the last
  // delivery before it.
  QElapsedTimer since;
  double cpuAtStart = 0;
  // True from a delivery until the next frame signal. It keeps a frame signal with no new delivery
  // from adding a second sample on an old start time.
  bool running = false;
  bool eventFilter(QObject*, QEvent* event) override {
    // Queued signals and invocations arrive as MetaCall events. The filter runs before the
    // renderer handles the event, so the clock includes the handling itself.
    if (event->type() == QEvent::MetaCall) {
      since.start();
      cpuAtStart = threadCpuUs();
      running = true;
    }
    // False passes the event on; returning true would swallow the delivery and no frame would
    // reach the renderer.
    return false;
  }
};

// Measures two things over one run: samples from delivery to signal, and the thread's total CPU
// time divided by the frames. The second also holds work outside the deliveries, so the two
// figures are not expected to agree.
int frames(Engine& engine, int seconds) {
  VideoConstraints video;
  StreamPtr stream = runTask(engine.mediaDevices().getUserMedia(MediaConstraints{false, video}));
  RendererPtr renderer = engine.createRenderer();
  runTask(renderer->initialize());
  DeliveryTimer timer;
  // The filter sits on the renderer because it has to see the calls queued to that object. The
  // timer is declared after the renderer's pointer and stays in scope until the end of the
  // function.
  renderer->installEventFilter(&timer);
  std::vector<double> us, cpuUs;
  int frameCount = 0;
  QObject::connect(renderer.get(), &VideoRenderer::frameChanged, renderer.get(), [&] {
    // Counts each frame signal, including one that gives no sample, so frameCount can exceed the
    // number of samples.
    ++frameCount;
    if (timer.running) {
      us.push_back(double(timer.since.nsecsElapsed()) / 1e3);
      cpuUs.push_back(threadCpuUs() - timer.cpuAtStart);
    }
    timer.running = false;
  });
  renderer->setSrcObject(stream);
  wait(2000);  // warmed up
  // Drops what the warm-up collected, so that start-up costs don't reach the percentiles or the
  // frame count. The connection stays in place and refills the same vectors.
  us.clear();
  cpuUs.clear();
  frameCount = 0;
  // Taken after the reset and read again right after the wait, so the CPU total covers the same
  // span as frameCount.
  const double cpuBefore = threadCpuMs();
  QElapsedTimer wall;
  wall.start();
  wait(seconds * 1000);
  const double cpu = threadCpuMs() - cpuBefore;
  const double elapsed = double(wall.elapsed());
  // Read before dispose; its size is printed to show that the frames really had the resolution
  // named in the heading.
  const QImage last = renderer->frame();
  std::printf("1280x720 frames to the renderer's QImage: %d frames in %.1f s (%dx%d)\n", frameCount, elapsed / 1000,
              last.width(), last.height());
  std::printf("  UI-thread time per frame, delivery to signal: wall median %.1f us, p99 %.1f us, max %.1f us; "
              "CPU median %.1f us, p99 %.1f us, max %.1f us\n",
              percentile(us, 0.5), percentile(us, 0.99), percentile(us, 1.0), percentile(cpuUs, 0.5),
              percentile(cpuUs, 0.99), percentile(cpuUs, 1.0));
  // The CPU total is in milliseconds, hence the factor 1000: 150 ms over 300 frames gives 500 us a
  // frame. With no frames it prints 0 instead of dividing by zero.
  std::printf("  UI-thread CPU per frame, all of the event loop: %.1f us (%.1f ms CPU)\n",
              frameCount ? 1000.0 * cpu / frameCount : 0.0, cpu);
  renderer->dispose();
  for (const TrackPtr& t : stream->getTracks()) t->stop();
  // No frame at all counts as a failure and becomes the program's exit code through main.
  return frameCount > 0 ? 0 : 1;
}

// Holds both ends of one call together with the streams they send, so that the tracks can be
// stopped at the end.
struct Pair {
  PeerConnectionPtr a, b;
  StreamPtr streamA, streamB;
};

// Runs the whole offer and answer exchange in process, without signalling. The order is fixed:
// each side applies its own description before the other side gets it, and b can only answer once
// it holds the offer.
QCoro::Task<> negotiate(Pair& pair) {
  QCoro::Task<SessionDescription> offering = pair.a->createOffer();
  const SessionDescription offer = co_await std::move(offering);
  QCoro::Task<> localOffer = pair.a->setLocalDescription(offer);
  co_await std::move(localOffer);
  QCoro::Task<> remoteOffer = pair.b->setRemoteDescription(offer);
  co_await std::move(remoteOffer);
  QCoro::Task<SessionDescription> answering = pair.b->createAnswer();
  const SessionDescription answer = co_await std::move(answering);
  QCoro::Task<> localAnswer = pair.b->setLocalDescription(answer);
  co_await std::move(localAnswer);
  QCoro::Task<> remoteAnswer = pair.a->setRemoteDescription(answer);
  co_await std::move(remoteAnswer);
}

int stats(Engine& engine, int rounds) {
  // Sized at once and never grown, so the references taken in the loop stay valid.
  std::vector<Pair> pairs(3);
  VideoConstraints video;
  for (Pair& pair : pairs) {
    pair.a = runTask(engine.createPeerConnection({}));
    pair.b = runTask(engine.createPeerConnection({}));
    pair.streamA = runTask(engine.mediaDevices().getUserMedia(MediaConstraints{true, video}));
    pair.streamB = runTask(engine.mediaDevices().getUserMedia(MediaConstraints{true, video}));
    // The tracks are added before negotiate, so the offer and the answer already describe the
    // media and no second negotiation is needed.
    for (const TrackPtr& t : pair.streamA->getTracks()) pair.a->addTrack(t, pair.streamA);
    for (const TrackPtr& t : pair.streamB->getTracks()) pair.b->addTrack(t, pair.streamB);
    // webrtcbin keeps candidates that come before the remote description.
    QObject::connect(pair.a.get(), &PeerConnection::iceCandidate, pair.a.get(),
                     [b = pair.b](const IceCandidate& c) { runTask(b->addCandidate(c)); });
    // Both directions are connected before negotiate starts, since candidates may appear as soon
    // as a local description is set and a signal sent earlier would be lost.
    QObject::connect(pair.b.get(), &PeerConnection::iceCandidate, pair.b.get(),
                     [a = pair.a](const IceCandidate& c) { runTask(a->addCandidate(c)); });
    runTask(negotiate(pair));
  }
  // One limit of 20 s covers all three pairs together, not 20 s for each.
  QElapsedTimer waited;
  waited.start();
  const auto connected = [&] {
    for (const Pair& p : pairs) {
      if (p.a->connectionState() != PeerConnectionState::Connected || p.b->connectionState() != PeerConnectionState::Connected)
        return false;
    }
    return true;
  };
  while (!connected() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Returns 0, so a run outside the namespace still succeeds on the strength of the frame part.
  if (!connected()) {
    std::printf("getStats of six connections: skipped, the connections did not connect (run it in the calls namespace)\n");
    return 0;
  }
  wait(3000);  // media flowing
  std::vector<PeerConnectionPtr> six;
  // Gives the order a, b, a, b, a, b. The index into this list also selects the result and the
  // counters of the same connection.
  for (const Pair& p : pairs) six.insert(six.end(), {p.a, p.b});
  // Lives across the rounds, unlike the results, so each connection's summary gets the same
  // counters object every time.
  std::vector<app::StatsCounters> counters(six.size());
  std::vector<double> wallMs, cpuMs;
  size_t reportsSeen = 0, inboundSeen = 0;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    // The six requests run at once, as the diagnostics tick would have them in flight.
    std::vector<QList<StatsReport>> results(six.size());
    // The coroutines below hold references to done, loop and results. All three belong to this
    // round, which doesn't go on until the last request has finished.
    int done = 0;
    QEventLoop loop;
    std::vector<QCoro::Task<>> asks;
    for (size_t i = 0; i < six.size(); ++i) {
      // The lambda captures nothing and takes all it needs as parameters, which are kept in the
      // coroutine's frame. Captures would belong to the temporary lambda and be gone after the
      // first suspension.
      asks.push_back([](PeerConnectionPtr pc, QList<StatsReport>& out, int& finished, QEventLoop& all) -> QCoro::Task<> {
        QCoro::Task<QList<StatsReport>> asking = pc->getStats();
        out = co_await std::move(asking);
        // The 6 must match the size of six, that is three pairs of two. With more connections the
        // loop would quit early, with fewer it would never quit.
        if (++finished == 6) all.quit();
      }(six[i], results[i], done, loop));
    }
    // Requests that all finish without suspending call quit before the loop runs, which has no
    // effect. Entering exec then would block for good, hence the check.
    if (done < int(six.size())) loop.exec();
    // Reset in each round, so the counts printed at the end are those of the last round and not a
    // sum.
    reportsSeen = inboundSeen = 0;
    for (size_t i = 0; i < six.size(); ++i) {
      const auto summary = app::summarizeStats(results[i], counters[i], QStringLiteral("pc"), QStringLiteral("connected"),
                                               QStringLiteral("connected"));
      reportsSeen += size_t(results[i].size());
      inboundSeen += summary["inbound"].size();
    }
    // Both readings are taken after the summaries and before the pause, so they cover requests and
    // summaries but not the 100 ms between rounds.
    cpuMs.push_back(threadCpuMs() - cpu);
    wallMs.push_back(double(wall.nsecsElapsed()) / 1e6);
    wait(100);
  }
  std::printf("getStats and summary of six connections (%d rounds, %zu reports and %zu inbound streams a round):\n", rounds,
              reportsSeen, inboundSeen);
  std::printf("  wall: median %.2f ms, p90 %.2f ms, max %.2f ms\n", percentile(wallMs, 0.5), percentile(wallMs, 0.9),
              percentile(wallMs, 1.0));
  std::printf("  UI-thread CPU: median %.2f ms, p90 %.2f ms, max %.2f ms\n", percentile(cpuMs, 0.5), percentile(cpuMs, 0.9),
              percentile(cpuMs, 1.0));
  // The connections are closed first, and only then are the tracks that fed them stopped.
  for (Pair& p : pairs) {
    p.a->close();
    p.b->close();
    for (const StreamPtr& s : {p.streamA, p.streamB}) {
      for (const TrackPtr& t : s->getTracks()) t->stop();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 10, rounds = 50;
  // Looks at pairs of neighbours, so a flag in last place without a value is ignored and the
  // default stays.
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--seconds") seconds = QByteArray(argv[i + 1]).toInt();
    if (QByteArray(argv[i]) == "--rounds") rounds = QByteArray(argv[i + 1]).toInt();
  }
  // The test sources are set before any getUserMedia call, so both parts capture from them and not
  // from real devices.
  app::gst::setCameraTestSources(QList<app::gst::CameraTestSource>{{.name = QStringLiteral("Bench camera")}});
  app::gst::setAudioTestSource(app::gst::AudioTestSource{.levelDb = -12});
  std::unique_ptr<Engine> engine = makeGstEngine();
  int result = frames(*engine, seconds);
  // Both parts run whatever the first returned, and a failure in either one makes the exit code
  // non-zero.
  result |= stats(*engine, rounds);
  return result;
}
