// Voice notes: a long recording from the test sine through the real
// recorder (UI-thread CPU share, resident-memory growth, the spacing of the
// level events as they reach the UI thread), and 200 duration probes through
// the voice player's probe queue on the real player.
//
//   build/linux/bin/voice_bench [--minutes M] [--probes N] [--microphone]
//   (default 1 minute from the test sine; --minutes 10 for the full run; --microphone: PulseAudio's default source)
//
// The probes need an audio output: run it under a PulseAudio daemon, e.g.
//   testing/pulseaudio_fixture.sh start /tmp/voice-bench-pulse
//   PULSE_SERVER=unix:/tmp/voice-bench-pulse/native build/linux/bin/voice_bench
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "pelorin_chat/data/file_transfer/test/resident_memory.h"
#include "services/gst/audio_sources.h"
#include "services/media/voice/audio_playback_controller.h"
#include "services/media/voice/gst_audio_recorder.h"
#include "services/media/voice/recording_session.h"
#include "testing/qt_test_support.h"
#include "bench_stats.h"
#include "thread_cpu_time.h"

namespace {

using namespace app;
using namespace std::chrono_literals;

void wait(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

int record(double minutes, bool microphone, const QString& folder) {
  RealClock clock;
  if (!microphone) gst::setAudioTestSource(gst::AudioTestSource{.levelDb = -12});
  auto session = std::make_shared<VoiceRecordingSession>(std::make_unique<GstAudioRecorder>(clock), clock,
                                                         [folder] { return folder; });
  QElapsedTimer since;
  std::vector<double> arrivals;
  QObject::connect(session.get(), &kit::RecordingSession::amplitude,
                   [&](double) { arrivals.push_back(double(since.nsecsElapsed()) / 1e6); });
  since.start();
  testing_support::runTask(session->start());
  wait(5s);  // warmed up: the pipeline and the encoder have their buffers
  const qint64 rssBefore = test::residentKb("VmRSS:");
  const double cpuBefore = threadCpuMs();
  const double wallBefore = double(since.nsecsElapsed()) / 1e6;
  const auto length = std::chrono::milliseconds(qint64(minutes * 60'000));
  for (auto left = length; left > 0ms; left -= 1000ms) wait(std::min(left, 1000ms));
  const double cpu = threadCpuMs() - cpuBefore;
  const double wall = double(since.nsecsElapsed()) / 1e6 - wallBefore;
  const qint64 rssAfter = test::residentKb("VmRSS:");
  const kit::RecordingResult result = testing_support::runTask(session->stop());
  gst::setAudioTestSource(std::nullopt);

  std::vector<double> gaps;
  for (size_t i = 2; i < arrivals.size(); ++i) gaps.push_back(arrivals[i] - arrivals[i - 1]);
  const double within = double(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g >= 85 && g <= 115; }));
  std::printf("recording of %.1f min from the %s (+5 s warm-up): file %.1f MiB\n", minutes, microphone ? "microphone" : "test sine",
              double(QFileInfo(result.filePath).size()) / 1048576.0);
  std::printf("  UI thread busy: %.3f %% (%.0f ms CPU in %.0f ms)\n", 100.0 * cpu / wall, cpu, wall);
  std::printf("  resident memory growth: %.2f MiB (%lld -> %lld KiB)\n", double(rssAfter - rssBefore) / 1024.0,
              rssBefore, rssAfter);
  std::printf("  level events: %zu, gap median %.1f ms, p1 %.1f, p99 %.1f, min %.1f, max %.1f; %.2f %% within 100 +- 15 ms\n",
              arrivals.size(), percentile(gaps, 0.5), percentile(gaps, 0.01), percentile(gaps, 0.99),
              gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end()),
              gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()), gaps.empty() ? 0 : 100.0 * within / gaps.size());
  return 0;
}

int probe(int count, const QString& folder) {
  // Ten notes of 2 to 11 s in the four formats, probed under 200 ids.
  QStringList notes;
  const char* codecs[][2] = {{"ogg", "libopus"}, {"mp3", "libmp3lame"}, {"wav", "pcm_s16le"}, {"m4a", "aac"}};
  for (int i = 0; i < 10; ++i) {
    const QString path = folder + QStringLiteral("/note%1.%2").arg(i).arg(QLatin1String(codecs[i % 4][0]));
    QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(2 + i),
                                 "-ac", "1", "-c:a", QLatin1String(codecs[i % 4][1]), path});
    notes << path;
  }
  RealClock clock;
  AudioPlaybackController controller(AudioPlaybackDeps{.makePlayer = makeMediaAudioPlayer, .clock = &clock});
  QElapsedTimer since;
  since.start();
  for (int i = 0; i < count; ++i) controller.ensureDurationProbed(notes[i % notes.size()], 1000 + i);
  while (controller.draining() && since.elapsed() < 120'000) wait(10ms);
  const qint64 found = controller.state().value().probedDurations.size();
  std::printf("%d duration probes: %.2f s, %lld with a duration\n", count, double(since.elapsed()) / 1000.0, found);
  return found == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  double minutes = 1.0;
  int probes = 200;
  const QStringList args = app.arguments();
  const bool microphone = args.contains("--microphone");
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--minutes") minutes = args[i + 1].toDouble();
    if (args[i] == "--probes") probes = args[i + 1].toInt();
  }
  QTemporaryDir folder;
  int failed = 0;
  if (minutes > 0) failed |= record(minutes, microphone, folder.path());
  if (probes > 0) failed |= probe(probes, folder.path());
  return failed;
}
