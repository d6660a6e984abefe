// The voice playback on the real player (Qt Multimedia on GStreamer) with
// audio going to the PulseAudio fixture's null sink: the recorder's m4a and
// ogg/opus, mp3 and wav notes made by ffmpeg report their durations (through
// measureFileDuration and the probe queue) and play at 2× (the position
// moving twice as fast as the clock).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "services/gst/audio_sources.h"
#include "services/media/voice/audio_playback_controller.h"
#include "services/media/voice/gst_audio_recorder.h"
#include "services/media/voice/recording_session.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing_support::runTask;

void wait(milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

// The file's length as ffprobe reads it, in milliseconds.
double probedMs(const QString& path) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
  probe.waitForFinished();
  return probe.readAllStandardOutput().trimmed().toDouble() * 1000.0;
}

class RealPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::ensureCoreApp();
    dir = new QTemporaryDir;
    // 6 s notes in the formats voice messages come in.
    for (const auto& [name, codec] : {std::pair("note.ogg", "libopus"), std::pair("note.mp3", "libmp3lame"),
                                      std::pair("note.wav", "pcm_s16le")}) {
      ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=6",
                                             "-ac", "1", "-c:a", codec, dir->path() + "/" + name}),
                0)
          << name;
    }
    // The recorder's own note, about 6 s of the test sine.
    RealClock clock;
    gst::setAudioTestSource(gst::AudioTestSource{});
    auto session = std::make_shared<VoiceRecordingSession>(std::make_unique<GstAudioRecorder>(clock), clock,
                                                           [] { return dir->path(); });
    runTask(session->start());
    wait(6000ms);
    recorded = new QString(runTask(session->stop()).filePath);
    gst::setAudioTestSource(std::nullopt);
  }
  static void TearDownTestSuite() {
    delete recorded;
    delete dir;
  }
  static QStringList notes() {
    return {*recorded, dir->path() + "/note.ogg", dir->path() + "/note.mp3", dir->path() + "/note.wav"};
  }

  std::unique_ptr<AudioPlaybackController> controller() {
    return std::make_unique<AudioPlaybackController>(AudioPlaybackDeps{.makePlayer = makeMediaAudioPlayer, .clock = &clock});
  }

  static inline QTemporaryDir* dir = nullptr;
  static inline QString* recorded = nullptr;
  RealClock clock;
};

TEST_F(RealPlayback, EveryFormatReportsItsDuration) {
  auto c = controller();
  for (const QString& note : notes()) {
    const std::optional<milliseconds> measured = runTask(c->measureFileDuration(note));
    ASSERT_TRUE(measured) << note.toStdString();
    EXPECT_NEAR(double(measured->count()), probedMs(note), 100.0) << note.toStdString();
    EXPECT_NEAR(double(measured->count()), 6000.0, 500.0) << note.toStdString();
  }
  // The probe queue finds the same durations, one file after another.
  for (int i = 0; i < notes().size(); ++i) c->ensureDurationProbed(notes()[i], 100 + i);
  QElapsedTimer waited;
  waited.start();
  while (c->state().value().probedDurations.size() < notes().size() && waited.elapsed() < 20000) wait(50ms);
  for (int i = 0; i < notes().size(); ++i)
    EXPECT_NEAR(double(c->state().value().probedDurations.value(100 + i).count()), probedMs(notes()[i]), 100.0) << i;
}

// The reported position stands still for up to a second and a half while the
// output starts, then catches up, so the speed is read from the whole note:
// a note of about 6 s plays to its end in about half its length of clock time.
TEST_F(RealPlayback, EveryFormatPlaysAtTwiceTheSpeed) {
  auto c = controller();
  runTask(c->setSpeed(2.0));
  qint64 id = 1;
  for (const QString& note : notes()) {
    const std::string name = QFileInfo(note).fileName().toStdString();
    QElapsedTimer clockTime;
    clockTime.start();
    runTask(c->playFile(note, id));
    EXPECT_TRUE(c->state().value().isPlaying) << name;
    milliseconds lastPosition{0};
    while (c->state().value().isPlaying && clockTime.elapsed() < 9000) {
      lastPosition = std::max(lastPosition, c->state().value().position);
      wait(20ms);
    }
    const double played = double(clockTime.elapsed());
    const double length = probedMs(note);
    EXPECT_NEAR(length / played, 2.0, 0.35) << name << ": " << length << " ms in " << played << " ms";
    EXPECT_GT(double(lastPosition.count()), length - 600.0) << name;
    EXPECT_NEAR(double(c->state().value().duration.value_or(0ms).count()), length, 100.0) << name;
    // At the end: rewound, not playing, still the current message.
    EXPECT_FALSE(c->state().value().isPlaying) << name;
    EXPECT_EQ(c->state().value().currentUploadId, id) << name;
    EXPECT_EQ(c->state().value().position, 0ms) << name;
    ++id;
  }
}

}  // namespace
}  // namespace app
