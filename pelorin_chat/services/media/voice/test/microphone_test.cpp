// The real microphone path under the PulseAudio fixture: the recorder's
// pulsesrc records the monitor of a null sink of the test's own while the test
// plays a tone made by ffmpeg into that sink; the published levels follow the
// tone and the silence after it. The sink is the test's own because other
// media tests play into the fixture's default sink at the same time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "services/media/voice/gst_audio_recorder.h"
#include "services/media/voice/recording_session.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::runTask;

TEST(Microphone, LevelsFollowAToneIntoTheNullSinkAndTheSilenceAfterIt) {
  testing_support::ensureCoreApp();
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "runs under the pulseaudio fixture";
  QTemporaryDir dir;
  const QString tone = dir.path() + "/tone.wav";
  ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.5",
                                         "-af", "volume=0.5", tone}),
            0);
  QProcess pactl;
  const QString sink = QStringLiteral("microphone_test_%1").arg(QCoreApplication::applicationPid());
  pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=" + sink});
  ASSERT_TRUE(pactl.waitForFinished(5000));
  const QString module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(module.isEmpty()) << pactl.readAllStandardError().toStdString();
  const auto unload = qScopeGuard([&module] { QProcess::execute("pactl", {"unload-module", module}); });
  qputenv("PULSE_SOURCE", (sink + ".monitor").toUtf8());  // pulsesrc's default source

  RealClock clock;
  auto session = std::make_shared<VoiceRecordingSession>(std::make_unique<GstAudioRecorder>(clock), clock,
                                                         [&dir] { return dir.path(); });
  QList<std::pair<qint64, double>> levels;  // (ms since the tone started, amplitude)
  QElapsedTimer sinceTone;
  QObject::connect(session.get(), &kit::RecordingSession::amplitude, [&](double a) {
    if (sinceTone.isValid()) levels << std::pair(sinceTone.elapsed(), a);
  });
  runTask(session->start());
  QEventLoop loop;
  QTimer::singleShot(1000ms, &loop, &QEventLoop::quit);  // the source's first samples
  loop.exec();
  QProcess player;
  player.start("paplay", {"--device=" + sink, tone});
  sinceTone.start();
  QTimer::singleShot(3500ms, &loop, &QEventLoop::quit);
  loop.exec();
  player.waitForFinished(2000);
  const kit::RecordingResult result = runTask(session->stop());
  EXPECT_GT(QFileInfo(result.filePath).size(), 0);

  // Allow for the monitor's latency at both edges of the tone.
  double toneMax = 0, silenceMax = 0;
  int toneEvents = 0, silenceEvents = 0;
  for (const auto& [at, a] : levels) {
    if (at >= 700 && at <= 1400) {
      ++toneEvents;
      toneMax = std::max(toneMax, a);
      EXPECT_GT(a, 0.3) << "during the tone at " << at << " ms";
    } else if (at >= 2800) {
      ++silenceEvents;
      silenceMax = std::max(silenceMax, a);
    }
  }
  EXPECT_GE(toneEvents, 5);
  EXPECT_GE(silenceEvents, 5);
  EXPECT_GT(toneMax, 0.4);
  EXPECT_EQ(silenceMax, 0.0);
}

}  // namespace
}  // namespace app
