// The call session over two real controllers in one room of the calls'
// namespace gateway, with the real player on a test sound server:
// (1) hang-up to ExitRoom sent (the session's exit port called after the
// controller left the gateway; target under 100 ms); (2) the peer leaves: the
// time from the session seeing the last feed go to the end tone's stream
// appearing on the sound server (target under 80 ms).
//
//   testing/calls_netns_fixture.sh start /tmp/calls-bench
//   testing/pulseaudio_fixture.sh start /tmp/pulse-bench
//   PULSE_SERVER=unix:/tmp/pulse-bench/native testing/in_calls_netns.sh /tmp/calls-bench
//     build/linux/bin/call_session_bench [--rounds N]   (one line with the one above)
//   testing/pulseaudio_fixture.sh stop /tmp/pulse-bench; testing/calls_netns_fixture.sh stop /tmp/calls-bench
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>

#include "bench_stats.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_end_sound_service.h"
#include "services/calls/call_wakelock.h"
#include "services/calls/e2e_test/gateway_rooms.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/in_memory_preference_store.h"
#include "testing/test_real_clock.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_session.h"

namespace {

using app::VideoRoomController;
using testing_support::runTask;

// A finished task for the ports below that have nothing to do.
QCoro::Task<> nothing() { co_return; }

class NoWakeLock : public app::ScreenWakeLock {
 public:
  QCoro::Task<> enable() override { co_return; }
  QCoro::Task<> disable() override { co_return; }
};

// Shared by both measurements. The order of the members matters: sounds reads preferences through
// a lambda that holds this, so preferences comes first, and a Bench must not be copied or moved.
struct Bench {
  testing_support::TestRealClock clock;
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  testing_support::InMemoryPreferenceStore preferences;
  app::CallEndSoundService sounds{[this]() -> app::PreferenceStore& { return preferences; }};
  const app::AppLocalizations l10n = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));

  std::shared_ptr<VideoRoomController> controller(qint64 room, const QString& display) {
    return calls_test::gatewayController(clock, *engine, preferences, room, display);
  }
};

// Two controllers in a new room, each seeing the other's feed; none on failure.
std::optional<std::pair<std::shared_ptr<VideoRoomController>, std::shared_ptr<VideoRoomController>>> pair(Bench& bench) {
  // Gives a number from 100000 to 899999, as the upper bound of bounded is exclusive. A new room
  // for each round keeps feeds of an earlier round from being seen.
  const qint64 room = 100000 + QRandomGenerator::global()->bounded(800000);
  if (!calls_test::createRoom(bench.clock, *bench.engine, room)) return std::nullopt;
  auto mine = bench.controller(room, QStringLiteral("mine"));
  auto peer = bench.controller(room, QStringLiteral("peer"));
  runTask(mine->joinRoom());
  runTask(peer->joinRoom());
  // Runs the event loop while it waits. Both directions are required: a controller that sees its
  // peer but isn't seen yet would leave the round half set up.
  const bool both = QTest::qWaitFor([&] { return !mine->remoteFeeds().isEmpty() && !peer->remoteFeeds().isEmpty(); }, 15000);
  if (!both) return std::nullopt;
  return std::pair{mine, peer};
}

struct Round {
  std::shared_ptr<app::CallSession> session;
  // Null until the measured hang-up begins. An exit reported before that is ignored.
  QElapsedTimer* exitClock = nullptr;
  // In milliseconds on exitClock; -1 means that the exit port hasn't been called yet, as 0 is a
  // possible result.
  qint64 exitAt = -1;
};

std::shared_ptr<app::CallSession> sessionOn(Bench& bench, std::shared_ptr<VideoRoomController> controller, Round& round) {
  app::CallSessionPlatform p;
  p.clock = &bench.clock;
  p.exitRoom = [&round](qint64) {
    // Keeps only the first exit after the clock is set, so a repeated call can't make the result
    // later.
    if (round.exitClock && round.exitAt < 0) round.exitAt = round.exitClock->elapsed();
    return nothing();
  };
  p.declineInvite = [](qint64) { return nothing(); };
  p.cancelInvite = [](qint64) { return nothing(); };
  p.releaseCallAudio = [](QString room) { return app::releaseCallAudio(room); };
  p.createEndTone = [&bench](bool audioOnly) { return std::make_shared<app::CallEndTone>(audioOnly, &bench.sounds, &bench.clock); };
  auto session = std::make_shared<app::CallSession>(controller, app::VideoRoomInitParams{true, false, "Peer", "", {}}, nullptr,
                                                    std::move(p));
  session->farewellAllowed = [] { return true; };
  // Starting isn't awaited here; one turn of the event loop moves it on, and the callers wait a
  // little longer before they measure.
  auto starting = session->start(bench.l10n);
  QCoreApplication::processEvents();
  return session;
}

// Ends a round in order: time for the session to wind down, then its disposal, then the peer.
// After lastFeedToEndTone the peer has already been told to leave, so leaveRoom is called on it a
// second time. The last pause keeps leftovers out of the next round.
void finish(Round& round, const std::shared_ptr<VideoRoomController>& peer) {
  QTest::qWait(700);
  round.session->dispose();
  runTask(peer->leaveRoom());
  peer->dispose();
  QTest::qWait(700);
}

int hangupToExit(Bench& bench, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto controllers = pair(bench);
    if (!controllers) {
      std::printf("round %d: the two controllers did not meet\n", i);
      return 1;
    }
    Round round;
    round.session = sessionOn(bench, controllers->first, round);
    // Lets the session's start settle, so that its work doesn't fall into the hang-up time.
    QTest::qWait(300);
    QElapsedTimer timer;
    // The port can now record. Clock and pointer are both ready before hangup is called, so an
    // exit sent within the call itself is caught too.
    round.exitClock = &timer;
    timer.start();
    auto hanging = round.session->hangup();
    // The wait only has to notice the result. The time was taken inside the port, so the polling
    // interval of qWaitFor adds nothing to it.
    if (!QTest::qWaitFor([&round] { return round.exitAt >= 0; }, 5000)) {
      std::printf("round %d: no ExitRoom within 5 s\n", i);
      return 1;
    }
    ms.push_back(double(round.exitAt));
    finish(round, controllers->second);
  }
  std::printf("hang-up to ExitRoom sent: median %.0f ms, max %.0f ms over %d rounds (target < 100 ms)\n", percentile(ms, 0.5),
              percentile(ms, 1.0), rounds);
  return 0;
}

// Takes two times on one clock, the session's end and the tone's stream, and reports their
// difference. How long the peer's leaving takes to reach the session drops out.
int lastFeedToEndTone(Bench& bench, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto controllers = pair(bench);
    if (!controllers) {
      std::printf("round %d: the two controllers did not meet\n", i);
      return 1;
    }
    Round round;
    round.session = sessionOn(bench, controllers->first, round);
    // The sound server's stream events as they come.
    QProcess events;
    // Prints a line for each change on the sound server for as long as it runs, so the stream is
    // seen from outside the program.
    events.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    events.waitForStarted(5000);
    // Time for the subscription to take effect and for the session to settle before the clock
    // starts.
    QTest::qWait(500);
    QElapsedTimer timer;
    timer.start();
    qint64 lastFeedGone = -1, toneStream = -1;
    QObject::connect(round.session.get(), &app::CallSession::changed, round.session.get(), [&] {
      // The changed signal may come many times; only the first one with the session ended sets the
      // time.
      if (lastFeedGone < 0 && round.session->ended()) lastFeedGone = timer.elapsed();
    });
    QObject::connect(&events, &QProcess::readyReadStandardOutput, &events, [&] {
      // Reads whole lines only. Output may arrive cut in the middle, and the rest then stays
      // buffered until the next signal.
      while (events.canReadLine()) {
        const QByteArray line = events.readLine();
        // A stream that appears before the session has ended isn't the end tone and is passed
        // over. After that the first new stream counts, so nothing else may start playing on this
        // sound server.
        if (lastFeedGone >= 0 && toneStream < 0 && line.contains("'new' on sink-input")) toneStream = timer.elapsed();
      }
    });
    auto leaving = controllers->second->leaveRoom();
    const bool sounded = QTest::qWaitFor([&] { return toneStream >= 0; }, 5000);
    // The process is stopped and waited for before the round goes on, so its output handler has no
    // more lines to deal with.
    events.kill();
    events.waitForFinished(2000);
    // Either time may be missing, and the message shows -1 for the one that never came.
    if (lastFeedGone < 0 || !sounded) {
      std::printf("round %d: the end (%lld) or the tone's stream (%lld) never came\n", i, static_cast<long long>(lastFeedGone),
                  static_cast<long long>(toneStream));
      return 1;
    }
    // With the end seen at 1200 ms and the stream at 1245 ms the sample is 45 ms.
    ms.push_back(double(toneStream - lastFeedGone));
    finish(round, controllers->second);
  }
  std::printf("last feed gone to the end tone's stream on the sound server: median %.0f ms, max %.0f ms over %d rounds "
              "(target < 80 ms)\n",
              percentile(ms, 0.5), percentile(ms, 1.0), rounds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A platform chosen by the caller is kept; offscreen is only the default and must be set before
  // the application object is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--rounds") rounds = std::atoi(argv[i + 1]);
  }
  // Only the first variable is tested. If it is empty all three are set, so that the address and
  // the admin access belong to the same gateway.
  if (qEnvironmentVariableIsEmpty("PELORIN_CALLS_JANUS_URL")) {
    qputenv("PELORIN_CALLS_JANUS_URL", "ws://127.0.0.2:8188");
    qputenv("PELORIN_CALLS_JANUS_ADMIN_URL", "ws://127.0.0.2:7188");
    qputenv("PELORIN_CALLS_JANUS_ADMIN_SECRET", "pelorin-janus-admin");
  }
  app::gst::setCameraTestSources(QList<app::gst::CameraTestSource>{
      app::gst::CameraTestSource{.name = QStringLiteral("Pattern one"), .size = QSize(640, 360)},
      app::gst::CameraTestSource{.name = QStringLiteral("Pattern two"), .size = QSize(640, 360)}});
  app::gst::setAudioTestSource(app::gst::AudioTestSource{});
  // Tried before anything is measured, as it is the first call that needs the gateway, and a
  // failure here tells the user where to run the program.
  if (!calls_test::addRoomToken()) {
    std::printf("the gateway did not take the room token: run inside the calls' namespace (see the header)\n");
    return 1;
  }
  app::CallWakelock::setPlatform(std::make_unique<NoWakeLock>());
  app::videoRoomEnvironment().clock = nullptr;
  Bench bench;
  // Points into bench, which lives to the end of main. The line before its construction leaves the
  // clock null until there is one to use.
  app::videoRoomEnvironment().clock = &bench.clock;
  int failed = hangupToExit(bench, rounds);
  // Runs even if the first measurement failed, and either failure gives a non-zero exit code.
  failed |= lastFeedToEndTone(bench, rounds);
  app::CallWakelock::setPlatform(nullptr);
  return failed;
}
