/*
 * Runs a single voice recording from the permission question to the finished or deleted file.
 * start asks, starts the recorder, then begins the clock, the ticker and the level forwarding;
 * stop and cancelRecording both end the capture first, then settle the recorder, then dispose it
 * through disposeQuietly, which also ends the two published streams. _stopped lets only one of the
 * two take effect. Every method that awaits checks afterwards whether the session still exists
 * before it touches a member.
 */
#include "services/media/voice/recording_session.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"

namespace app {

using Kind = VoiceRecorderError::Kind;

// Maps -45 dBFS and below to 0 and full scale to 1, linearly in decibels: -22.5 gives 0.5, and +3
// is cut to 1. NaN needs its own check because clamp would pass it through.
double amplitudeOfLevel(double dbfs) {
  if (std::isnan(dbfs)) return 0.0;
  return std::clamp((dbfs + 45.0) / 45.0, 0.0, 1.0);
}

QString voiceRecordingPath(const QString& tempDir, qint64 msSinceEpoch) {
  return tempDir + QStringLiteral("/voice_") + QString::number(msSinceEpoch) + QStringLiteral(".m4a");
}

VoiceRecordingSession::VoiceRecordingSession(std::unique_ptr<AudioRecorderPlatform> recorder, Clock& clock,
                                             std::function<QString()> tempDir)
    : _recorder(std::move(recorder)), _clock(clock), _tempDir(std::move(tempDir)), _ticker(clock) {}

VoiceRecordingSession::~VoiceRecordingSession() { disconnect(_amplitudeSubscription); }

// Measured on the monotonic clock, so a change of the system time during a recording does not
// distort the length. Before the start it is zero.
std::chrono::milliseconds VoiceRecordingSession::currentElapsed() const {
  if (!_startedAtMs) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(_clock.monotonicMs() - *_startedAtMs);
}

QCoro::Task<> VoiceRecordingSession::start() {
  QPointer<VoiceRecordingSession> self(this);
  bool granted = false;
  std::optional<QString> failure;
  try {
    QCoro::Task<bool> asking = _recorder->hasPermission();
    granted = co_await std::move(asking);
  } catch (...) {
    // The failure is kept as text because a coroutine cannot await inside a catch block, and the
    // recorder still has to be disposed below.
    failure = describeException(std::current_exception());
  }
  if (!self) throw VoiceRecorderError(Kind::startFailed, QStringLiteral("the session went away"));
  if (!granted) {
    // A refused start also disposes the recorder before throwing, so listeners see both streams
    // end and the session cannot be started again with it.
    QCoro::Task<> disposing = disposeQuietly();
    co_await std::move(disposing);
    // A permission question that failed is a failed start.
    if (failure) throw VoiceRecorderError(Kind::startFailed, failure);
    throw VoiceRecorderError(Kind::permissionDenied);
  }
  // The clock gives microseconds while the file name uses milliseconds: 1234567 becomes 1234.
  const QString path = voiceRecordingPath(_tempDir(), _clock.nowMicros() / 1000);
  try {
    QCoro::Task<> starting = _recorder->start(RecordConfig{}, path);
    co_await std::move(starting);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!self) throw VoiceRecorderError(Kind::startFailed, QStringLiteral("the session went away"));
  if (failure) {
    qWarning().noquote() << QStringLiteral("[AudioRecorderService] start failed: ") + *failure + QLatin1Char('\n') +
                                currentStackTrace();
    QCoro::Task<> disposing = disposeQuietly();
    co_await std::move(disposing);
    throw VoiceRecorderError(Kind::startFailed, failure);
  }
  // Path and start time are set only once the recorder runs. The time spent on permission and
  // start-up is thus not counted, and cancelRecording has no path to delete if the start failed.
  _filePath = path;
  _startedAtMs = _clock.monotonicMs();
  // The moment the capture runs (a test holds the button from here).
  printConsoleLine(QStringLiteral("[AudioRecorderService] recording started"));
  emit elapsedChanged(std::chrono::milliseconds(0));
  _ticker.start(kTick, [this] { tick(); });
  _recorder->setLevelInterval(kTick);
  _amplitudeSubscription = connect(_recorder.get(), &AudioRecorderPlatform::levelChanged, this, [this](double current) {
    if (!_amplitudeClosed) emit amplitude(amplitudeOfLevel(current));
  });
}

// The timer is armed again after each tick. Since the elapsed time is read from the clock instead
// of adding up ticks, a late tick does not make later values drift.
void VoiceRecordingSession::tick() {
  if (_elapsedClosed) return;
  emit elapsedChanged(currentElapsed());
  _ticker.start(kTick, [this] { tick(); });
}

// Runs before the recorder is awaited, so a second stop or a cancel arriving during that wait
// already sees _stopped. No tick or level is published after this point.
void VoiceRecordingSession::endCapture() {
  _stopped = true;
  _ticker.cancel();
  disconnect(_amplitudeSubscription);
}

QCoro::Task<kit::RecordingResult> VoiceRecordingSession::stop() {
  QPointer<VoiceRecordingSession> self(this);
  if (_stopped) throw VoiceRecorderError(Kind::alreadyStopped);
  // Taken before the recorder is asked to finish, so the time needed to complete the file does not
  // lengthen the reported duration.
  const std::chrono::milliseconds elapsed = currentElapsed();
  endCapture();
  std::optional<QString> answer;
  std::optional<QString> failure;
  try {
    QCoro::Task<std::optional<QString>> stopping = _recorder->stop();
    answer = co_await std::move(stopping);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!self) throw VoiceRecorderError(Kind::stopFailed, QStringLiteral("the session went away"));
  if (failure) {
    qWarning().noquote() << QStringLiteral("[AudioRecorderService] stop failed: ") + *failure + QLatin1Char('\n') +
                                currentStackTrace();
  }
  // The recorder is disposed whether or not stopping worked; only then is the failure thrown.
  QCoro::Task<> disposing = disposeQuietly();
  co_await std::move(disposing);
  if (failure) throw VoiceRecorderError(Kind::stopFailed, failure);
  // A recorder that answers no path leaves the one chosen in start as the fallback. The file must
  // exist and hold at least one byte, otherwise the stop counts as failed.
  const QString path = answer ? *answer : _filePath.value_or(QString());
  const QFileInfo file(path);
  if (path.isEmpty() || !file.isFile() || file.size() == 0) throw VoiceRecorderError(Kind::stopFailed);
  co_return kit::RecordingResult{path, elapsed};
}

void VoiceRecordingSession::cancel() {
  // shared_from_this requires the session to be owned by a shared_ptr. The pointer passed to
  // runCancel lives in that coroutine's frame, so the caller may drop its own at once.
  fireAndForget(runCancel(shared_from_this()), QStringLiteral("[AudioRecorderService] cancel"));
}

QCoro::Task<> VoiceRecordingSession::runCancel(std::shared_ptr<VoiceRecordingSession> session) {
  QCoro::Task<> cancelling = session->cancelRecording();
  co_await std::move(cancelling);
}

QCoro::Task<> VoiceRecordingSession::cancelRecording() {
  QPointer<VoiceRecordingSession> self(this);
  // After a stop or an earlier cancel this does nothing, so a finished recording's file is not
  // deleted.
  if (_stopped) co_return;
  endCapture();
  std::optional<QString> failure;
  try {
    QCoro::Task<> cancelling = _recorder->cancel();
    co_await std::move(cancelling);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!self) co_return;
  // A failed cancel is only logged; disposal and the deletion of the file still follow.
  if (failure) qWarning().noquote() << QStringLiteral("[AudioRecorderService] cancel failed: ") + *failure;
  QCoro::Task<> disposing = disposeQuietly();
  co_await std::move(disposing);
  // The recorder may already have removed its output, hence the check. This covers a recorder
  // whose cancel failed or left the file behind.
  if (_filePath && QFileInfo::exists(*_filePath)) QFile::remove(*_filePath);
}

// Errors from the recorder are swallowed so they cannot hide the caller's own outcome. The two
// flags make each end signal go out once, however often this runs.
QCoro::Task<> VoiceRecordingSession::disposeQuietly() {
  QPointer<VoiceRecordingSession> self(this);
  disconnect(_amplitudeSubscription);
  try {
    QCoro::Task<> disposing = _recorder->dispose();
    co_await std::move(disposing);
  } catch (...) {
  }
  if (!self) co_return;
  if (!_elapsedClosed) {
    _elapsedClosed = true;
    emit elapsedEnded();
  }
  if (!_amplitudeClosed) {
    _amplitudeClosed = true;
    emit amplitudeEnded();
  }
}

// The question's failure is held back until the temporary recorder is disposed and then rethrown
// unchanged; a failing disposal is ignored and does not alter the answer.
QCoro::Task<bool> recorderHasPermission(AudioRecorderFactory makeRecorder) {
  std::unique_ptr<AudioRecorderPlatform> recorder = makeRecorder();
  bool granted = false;
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> asking = recorder->hasPermission();
    granted = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    QCoro::Task<> disposing = recorder->dispose();
    co_await std::move(disposing);
  } catch (...) {
  }
  if (failure) std::rethrow_exception(failure);
  co_return granted;
}

// The clock is captured by reference and must outlive the installed functions and every session
// they make. The factory runs once per session, so no two sessions are handed the same recorder
// object.
void installVoiceRecorder(AudioRecorderFactory makeRecorder, Clock& clock, std::function<QString()> tempDir) {
  AudioRecorderService::newSession = [makeRecorder, &clock, tempDir]() -> std::shared_ptr<RecordingSession> {
    return std::make_shared<VoiceRecordingSession>(makeRecorder(), clock, tempDir);
  };
  AudioRecorderService::hasPermission = [makeRecorder] { return recorderHasPermission(makeRecorder); };
}

}  // namespace app
