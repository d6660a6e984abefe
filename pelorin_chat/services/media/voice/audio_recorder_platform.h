#pragma once
// The audio recorder component a recording session drives: asked for the
// microphone permission, started into a file with the recording settings,
// stopped (answering the written path or none), cancelled (discarding the
// output) and disposed; while it records it reports the input level in dBFS
// at the interval asked for. GstAudioRecorder is the real one; tests script
// their own.

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <qcorotask.h>

namespace app {

// What a recording asks of the recorder.
struct RecordConfig {
  enum class Encoder { aacLc };
  Encoder encoder = Encoder::aacLc;
  int bitRate = 96'000;
  int sampleRate = 44'100;
  int numChannels = 1;
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
  // Pause when the platform reports an audio interruption (none is reported here).
  bool pauseOnInterruption = true;
};

class AudioRecorderPlatform : public QObject {
  Q_OBJECT
 public:
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Completes once recording has begun; fails with the recorder's error.
  virtual QCoro::Task<> start(RecordConfig config, QString path) = 0;
  // The written file's path, or none.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  virtual QCoro::Task<> cancel() = 0;
  virtual QCoro::Task<> dispose() = 0;
  // Level events (levelChanged) every `interval` while recording.
  virtual void setLevelInterval(std::chrono::milliseconds interval) = 0;

 signals:
  // The current input level in dBFS (0 = full scale, negative below; minus infinity for silence).
  void levelChanged(double current);
};

}  // namespace app
