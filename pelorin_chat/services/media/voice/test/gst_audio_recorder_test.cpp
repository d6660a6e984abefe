// Real recordings through the GStreamer recorder from the test sources: the
// file read back with libavformat, the published levels of a sine of a known
// peak level and of silence, and a source that fails to start.
#include <gst/gst.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "services/gst/audio_sources.h"
#include "services/media/voice/gst_audio_recorder.h"
#include "services/media/voice/recording_session.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using gst::AudioTestSource;
using testing_support::runTask;

// Runs an event loop instead of sleeping, so the recorder's levels and the elapsed ticks are
// delivered while the test waits.
void wait(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Recorded {
  QString error;
  int streams = 0;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int profile = -1;
  int sampleRate = 0;
  int channels = 0;
  qint64 bitRate = 0;
  double seconds = 0;
  QString format;
};

// Describes the first stream and counts them all. The values are copied into the result, as
// closing the input frees the context they were read from. When the file can't be opened, the
// error is set and the other fields keep their defaults.
Recorded readBack(const QString& path) {
  Recorded r;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
    r.error = "cannot open";
    return r;
  }
  avformat_find_stream_info(context, nullptr);
  r.format = QString::fromLatin1(context->iformat->name);
  r.streams = int(context->nb_streams);
  if (r.streams > 0) {
    const AVCodecParameters* p = context->streams[0]->codecpar;
    r.codec = p->codec_id;
    r.profile = p->profile;
    r.sampleRate = p->sample_rate;
    r.channels = p->ch_layout.nb_channels;
    r.bitRate = p->bit_rate;
  }
  // The container's duration counts in units of 1/AV_TIME_BASE second: 3,000,000 becomes 3.0.
  r.seconds = double(context->duration) / AV_TIME_BASE;
  avformat_close_input(&context);
  return r;
}

class GstRecorder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::ensureCoreApp(); }
  // The test source is set outside the fixture, so it is cleared here or a later recorder would
  // inherit it.
  void TearDown() override { gst::setAudioTestSource(std::nullopt); }

  // The source is chosen before the recorder is made. The slots capture the fixture and have no
  // context object, so a session must not emit after the fixture is gone.
  std::shared_ptr<VoiceRecordingSession> newSession(AudioTestSource source) {
    gst::setAudioTestSource(source);
    auto session = std::make_shared<VoiceRecordingSession>(std::make_unique<GstAudioRecorder>(clock), clock,
                                                           [this] { return dir.path(); });
    QObject::connect(session.get(), &kit::RecordingSession::amplitude, [this](double a) { amplitudes << a; });
    QObject::connect(session.get(), &kit::RecordingSession::elapsedChanged,
                     [this](std::chrono::milliseconds e) { elapsed << e.count(); });
    return session;
  }

  RealClock clock;
  QTemporaryDir dir;
  QList<double> amplitudes;
  QList<qint64> elapsed;
};

// In a fresh process (the death test's own start of this program): a recorder
// made to ask for the permission, as the composer does, leaves GStreamer alone
// until a recording starts.
TEST_F(GstRecorder, GStreamerStartsWithTheFirstRecordingNotWithTheRecorder) {
  // This style starts the program anew for the child; a plain fork would carry over a GStreamer
  // that an earlier test had initialised.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 2 means no permission or GStreamer already up after the question, 3 that it was
  // still down after the start. _Exit skips destructors and exit handlers, so no teardown can
  // change the code.
  EXPECT_EXIT(
      {
        GstAudioRecorder asked(clock);
        if (!runTask(asked.hasPermission()) || gst_is_initialized()) std::_Exit(2);
        auto session = newSession({.kind = AudioTestSource::Kind::sine});
        runTask(session->start());
        if (!gst_is_initialized()) std::_Exit(3);
        session->cancel();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GstRecorder, AThreeSecondNoteIsOneMonoAacLcStreamAt44kAnd96kbit) {
  auto session = newSession({.kind = AudioTestSource::Kind::sine, .levelDb = -10});
  runTask(session->start());
  wait(3000ms);
  const kit::RecordingResult result = runTask(session->stop());
  EXPECT_TRUE(QFileInfo(result.filePath).fileName().startsWith("voice_"));
  EXPECT_TRUE(result.filePath.endsWith(".m4a"));
  const Recorded r = readBack(result.filePath);
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_TRUE(r.format.contains("mp4")) << r.format.toStdString();
  EXPECT_EQ(r.streams, 1);
  EXPECT_EQ(r.codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(r.profile, FF_PROFILE_AAC_LOW);
  EXPECT_EQ(r.sampleRate, 44100);
  EXPECT_EQ(r.channels, 1);
  // Ten percent either way: 86,400 to 105,600 bit/s.
  EXPECT_NEAR(double(r.bitRate), 96000.0, 9600.0);
  EXPECT_NEAR(r.seconds, 3.0, 0.25);
  // The peak of a -10 dB sine: (-10 + 45) / 45 on every level event after the first.
  ASSERT_GE(amplitudes.size(), 25);
  for (double a : amplitudes.mid(1)) EXPECT_NEAR(a, 35.0 / 45.0, 0.01);
  EXPECT_EQ(elapsed.first(), 0);
  // A tick every 100 ms gives 0 to 3000, 31 values; 28 leaves room for late timers.
  EXPECT_GE(elapsed.size(), 28);
}

TEST_F(GstRecorder, SilenceReadsZero) {
  auto session = newSession({.kind = AudioTestSource::Kind::silentAfter, .levelDb = -20, .silentAfter = 600ms});
  runTask(session->start());
  wait(1500ms);
  runTask(session->stop());
  ASSERT_GE(amplitudes.size(), 12);
  // The third event, about 300 ms in, is still before the cut at 600 ms: (-20 + 45) / 45 is about
  // 0.556.
  EXPECT_NEAR(amplitudes[2], 25.0 / 45.0, 0.01);
  // The ninth event comes about 900 ms in, well after the cut. Levels at or below -45 dB are
  // clamped, so the match with zero is exact.
  for (double a : amplitudes.mid(8)) EXPECT_EQ(a, 0.0);
}

TEST_F(GstRecorder, ASourceThatFailsToStartIsStartFailedWithItsCause) {
  auto session = newSession({.kind = AudioTestSource::Kind::failsToStart});
  bool ended = false;
  QObject::connect(session.get(), &RecordingSession::amplitudeEnded, [&ended] { ended = true; });
  try {
    runTask(session->start());
    // FAIL returns from the test, so the checks after the block run only when the expected error
    // was caught.
    FAIL() << "the start went through";
  } catch (const VoiceRecorderError& e) {
    EXPECT_EQ(e.kind(), VoiceRecorderError::Kind::startFailed);
    ASSERT_TRUE(e.cause());
    EXPECT_TRUE(e.cause()->contains("pelorin-test-microphone")) << e.cause()->toStdString();
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(GstRecorder, CancelDeletesTheRecording) {
  auto session = newSession({.kind = AudioTestSource::Kind::sine});
  runTask(session->start());
  wait(300ms);
  ASSERT_TRUE(session->filePath());
  runTask(session->cancelRecording());
  // The session still answers its path after the cancel, which makes this check possible.
  EXPECT_FALSE(QFile::exists(*session->filePath()));
}

}  // namespace
}  // namespace app
