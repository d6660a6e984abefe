/*
 * Plays a recording on the given clock: start() reports zero and arms a timer whose callback arms
 * the next, until the steps run out or stop() or cancel() sets the shared flag.
 */
#include "fake_recording_session.h"

namespace app::test {

using namespace std::chrono_literals;

QCoro::Task<> FakeRecordingSession::start() {
  events << "start";
  if (startFails) throw VoiceRecorderError(*startFails, *startFails == VoiceRecorderError::Kind::startFailed
                                                             ? std::optional<QString>(QStringLiteral("no device"))
                                                             : std::nullopt);
  emit elapsedChanged(0ms);
  tick(1);
  co_return;
}

void FakeRecordingSession::tick(int step) {
  // With elapsedSteps 3 the reports are 0, 100, 200 and 300 ms; step 4 arms nothing.
  if (step > elapsedSteps || _stopped) return;
  _tick.start(100ms, [this, step] {
    _elapsed = std::chrono::milliseconds(100 * step);
    emit elapsedChanged(_elapsed);
    emit amplitude(0.1 * step);
    tick(step + 1);
  });
}

QCoro::Task<kit::RecordingResult> FakeRecordingSession::stop() {
  events << "stop";
  if (_stopped) throw VoiceRecorderError(VoiceRecorderError::Kind::alreadyStopped);
  // Set before the stopFails check, so even a failed stop ends the session.
  _stopped = true;
  _tick.cancel();
  if (stopFails) throw VoiceRecorderError(*stopFails);
  co_return kit::RecordingResult{file, _elapsed};
}

void FakeRecordingSession::cancel() {
  events << "cancel";
  _stopped = true;
  _tick.cancel();
}

}  // namespace app::test
