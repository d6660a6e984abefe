#pragma once
// One voice recording: started once into "voice_<ms>.m4a" in the temporary
// folder, then stopped (the file as the result) or cancelled (the file
// deleted). While it records it publishes the elapsed time every 100 ms
// (zero at once, then measured on the clock) and the input level as
// clamp((dB + 45) / 45, 0, 1) for every level event of the recorder; both
// streams end (elapsedEnded, amplitudeEnded) when the recorder is disposed.
// installVoiceRecorder fills AudioRecorderService with these sessions.

#include <QMetaObject>
#include <functional>
#include <memory>

#include "app_core_kit/clock.h"
#include "services/media/voice/audio_recorder_platform.h"
#include "services/media/voice_recording.h"

namespace app {

using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorderPlatform>()>;

// The published level of a recorder's dBFS value; minus infinity and NaN give 0.
double amplitudeOfLevel(double dbfs);

// tempDir + "/voice_" + milliseconds since the epoch + ".m4a".
QString voiceRecordingPath(const QString& tempDir, qint64 msSinceEpoch);

class VoiceRecordingSession : public RecordingSession, public std::enable_shared_from_this<VoiceRecordingSession> {
  Q_OBJECT
 public:
  VoiceRecordingSession(std::unique_ptr<AudioRecorderPlatform> recorder, Clock& clock, std::function<QString()> tempDir);
  ~VoiceRecordingSession() override;

  QCoro::Task<> start() override;
  QCoro::Task<kit::RecordingResult> stop() override;
  // Starts cancelRecording (the session keeps itself alive until it ends).
  void cancel() override;
  QCoro::Task<> cancelRecording();

  std::chrono::milliseconds currentElapsed() const;
  bool elapsedClosed() const { return _elapsedClosed; }
  bool amplitudeClosed() const { return _amplitudeClosed; }
  const std::optional<QString>& filePath() const { return _filePath; }

  static constexpr std::chrono::milliseconds kTick{100};

 private:
  static QCoro::Task<> runCancel(std::shared_ptr<VoiceRecordingSession> session);
  QCoro::Task<> disposeQuietly();
  void endCapture();
  void tick();

  std::unique_ptr<AudioRecorderPlatform> _recorder;
  Clock& _clock;
  std::function<QString()> _tempDir;
  ScopedTimer _ticker;
  QMetaObject::Connection _amplitudeSubscription;
  std::optional<qint64> _startedAtMs;  // monotonic
  std::optional<QString> _filePath;
  bool _stopped = false;
  bool _elapsedClosed = false;
  bool _amplitudeClosed = false;
};

// Fills AudioRecorderService: sessions over recorders from the factory, and
// the permission asked of a temporary recorder that is always disposed.
void installVoiceRecorder(AudioRecorderFactory makeRecorder, Clock& clock, std::function<QString()> tempDir);
QCoro::Task<bool> recorderHasPermission(AudioRecorderFactory makeRecorder);

}  // namespace app
