// The media layer over real GStreamer pipelines: the test sources read
// their level, fail or fall silent as told, and every bus message becomes a
// signal on the UI thread.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "services/gst/audio_sources.h"
#include "services/gst/gst_media.h"
#include "testing/qt_test_support.h"

namespace app::gst {
namespace {

using namespace std::chrono_literals;
using Kind = AudioTestSource::Kind;

// The test microphone into a level element (100 ms) and a sink that keeps time.
struct LevelPipeline {
  std::unique_ptr<MediaPipeline> pipeline;
  QList<LevelReading> readings;
  QStringList errors;
  // Set by either handler and never cleared, so one check after a run covers the signals of the
  // whole run.
  bool offThread = false;

  explicit LevelPipeline(AudioTestSource source) {
    // The test source is process-wide and has to be in place before the microphone source is made.
    setAudioTestSource(source);
    QString error;
    GstElement* mic = makeMicrophoneSource(&error);
    EXPECT_NE(mic, nullptr) << error.toStdString();
    GstElement* bin = gst_pipeline_new(nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* level = gst_element_factory_make("level", "meter");
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // The interval is in nanoseconds, and the cast matters: g_object_set is variadic and reads a
    // full 64 bits for this property.
    g_object_set(level, "interval", guint64(100'000'000), "post-messages", TRUE, nullptr);
    // With sync on, the sink waits for each buffer's time, so a run of 700 ms carries about 700 ms
    // of sound.
    g_object_set(sink, "sync", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(bin), mic, convert, level, sink, nullptr);
    gst_element_link_many(mic, convert, level, sink, nullptr);
    pipeline = std::make_unique<MediaPipeline>(bin);
    QObject::connect(pipeline.get(), &MediaPipeline::level, [this](const LevelReading& r) {
      offThread |= QThread::currentThread() != qApp->thread();
      readings << r;
    });
    QObject::connect(pipeline.get(), &MediaPipeline::error, [this](const QString& e) {
      offThread |= QThread::currentThread() != qApp->thread();
      errors << e;
    });
  }
  // Keeps the process-wide source from leaking into a later test; the pipeline goes afterwards,
  // with the members.
  ~LevelPipeline() { setAudioTestSource(std::nullopt); }

  // Bus messages arrive as queued calls, so an event loop has to run; a plain sleep would deliver
  // no signal.
  void runFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

class GstMedia : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::ensureCoreApp(); }
};

TEST_F(GstMedia, ASineReadsItsPeakLevelOnTheUiThread) {
  for (const double db : {-6.0, -20.0, -35.0}) {
    LevelPipeline run(AudioTestSource{.kind = Kind::sine, .levelDb = db});
    ASSERT_TRUE(run.pipeline->setPlaying());
    run.runFor(700ms);
    // At one reading per 100 ms, 700 ms give up to seven; asking for four leaves room for the
    // start.
    ASSERT_GE(run.readings.size(), 4) << db;
    EXPECT_FALSE(run.offThread);
    // The first reading is skipped. For -20 dB the peak must lie between -20.3 and -19.7 and the
    // RMS near -23.01.
    for (const LevelReading& r : run.readings.mid(1)) {
      ASSERT_EQ(r.peak.size(), 1);
      EXPECT_NEAR(r.peak[0], db, 0.3) << db;
      // A sine's RMS lies 3 dB under its peak.
      EXPECT_NEAR(r.rms[0], db - 3.01, 0.3) << db;
      EXPECT_EQ(r.element, "meter");
    }
    // The bus also carries other messages, such as state changes, so the count must exceed the
    // readings.
    EXPECT_GT(run.pipeline->handledMessages(), run.readings.size());
  }
}

TEST_F(GstMedia, ASourceThatGoesSilentReadsSilenceAfterItsTime) {
  LevelPipeline run(AudioTestSource{.kind = Kind::silentAfter, .levelDb = -10, .silentAfter = 400ms});
  ASSERT_TRUE(run.pipeline->setPlaying());
  run.runFor(1000ms);
  ASSERT_GE(run.readings.size(), 7);
  for (const LevelReading& r : run.readings) {
    // Readings between 400 and 600 ms stay unchecked, because one interval there can span the
    // change from tone to silence.
    if (r.runningTime <= 400ms) {
      EXPECT_NEAR(r.peak[0], -10, 0.3) << r.runningTime.count();
    } else if (r.runningTime >= 600ms) {
      EXPECT_LT(r.peak[0], -90) << r.runningTime.count();
    }
  }
}

TEST_F(GstMedia, ASourceThatFailsToStartReportsItsErrorOnTheBus) {
  LevelPipeline run(AudioTestSource{.kind = Kind::failsToStart});
  // The state change fails at once, but its text travels over the bus and arrives only while the
  // loop below runs.
  EXPECT_FALSE(run.pipeline->setPlaying());
  run.runFor(200ms);
  ASSERT_FALSE(run.errors.isEmpty());
  EXPECT_TRUE(run.errors.first().contains("pelorin-test-microphone")) << run.errors.first().toStdString();
  EXPECT_TRUE(run.readings.isEmpty());
  EXPECT_FALSE(run.offThread);
}

}  // namespace
}  // namespace app::gst
