#pragma once
// A scriptable voice recording session: a start that fails with a kind or
// succeeds, elapsed steps played on the clock every 100 ms, a stop that
// yields a file or fails; a second stop is alreadyStopped.

#include <QStringList>
#include <chrono>
#include <optional>

#include "app_core_kit/clock.h"
#include "services/media/voice_recording.h"

namespace app::test {

class FakeRecordingSession : public RecordingSession {
  Q_OBJECT
 public:
  explicit FakeRecordingSession(Clock& clock) : _clock(clock), _tick(clock) {}
  std::optional<VoiceRecorderError::Kind> startFails;
  std::optional<VoiceRecorderError::Kind> stopFails;
  int elapsedSteps = 3;  // ticks of 100 ms after the zero
  QString file = QStringLiteral("/tmp/voice_1.m4a");
  QStringList events;

  QCoro::Task<> start() override;
  QCoro::Task<kit::RecordingResult> stop() override;
  void cancel() override;

 private:
  void tick(int step);
  Clock& _clock;
  ScopedTimer _tick;
  bool _stopped = false;
  std::chrono::milliseconds _elapsed{0};
};

}  // namespace app::test
