#pragma once
// The audio recorder on GStreamer: the microphone source, audioconvert and
// audioresample to the asked rate and channels, a `level` element posting the
// peak level, AAC-LC by avenc_aac at the asked bit rate and mp4mux into the
// file. Bus and level messages arrive on the UI thread (MediaPipeline).
// Linux reports no microphone permission and no audio interruptions, so the
// permission is always given and nothing pauses.

#include <memory>

#include "services/gst/completion.h"

#include "app_core_kit/clock.h"
#include "services/media/voice/audio_recorder_platform.h"

namespace app {

namespace gst {
class MediaPipeline;
}

class GstAudioRecorder : public AudioRecorderPlatform {
  Q_OBJECT
 public:
  explicit GstAudioRecorder(Clock& clock);
  ~GstAudioRecorder() override;

  QCoro::Task<bool> hasPermission() override;
  QCoro::Task<> start(RecordConfig config, QString path) override;
  QCoro::Task<std::optional<QString>> stop() override;
  QCoro::Task<> cancel() override;
  QCoro::Task<> dispose() override;
  void setLevelInterval(std::chrono::milliseconds interval) override;

  // How long start and stop wait for the pipeline before failing.
  static constexpr std::chrono::milliseconds kSettleLimit{5000};

 private:
  // Completes on the pipeline's `done` signal, its first error or, after kSettleLimit, with `lateText`.
  std::shared_ptr<Completion<std::optional<QString>>> settlement(void (gst::MediaPipeline::*done)(), const QString& lateText);
  void release();
  Clock& _clock;
  ScopedTimer _limit;
  std::unique_ptr<gst::MediaPipeline> _pipeline;
  QString _path;
  std::optional<QString> _failure;  // an error while recording
  std::chrono::milliseconds _levelInterval{100};
  bool _disposed = false;
};

}  // namespace app
