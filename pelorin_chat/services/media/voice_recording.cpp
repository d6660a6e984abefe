/*
 * Builds the recorder's error text and starts a recording session. startRecordingSession() takes a
 * session from the installed factory and returns it only after its start has finished; with no
 * factory, or a null session from it, it throws startFailed.
 */
#include "services/media/voice_recording.h"

namespace app {

// _what is built from _kind and _cause, which are declared before it, so what() can return a
// pointer that lasts as long as the error.
VoiceRecorderError::VoiceRecorderError(Kind kind, std::optional<QString> cause)
    : _kind(kind), _cause(std::move(cause)), _what(toString().toStdString()) {}

const char* VoiceRecorderError::kindName(Kind kind) {
  switch (kind) {
    case Kind::permissionDenied: return "permissionDenied";
    case Kind::startFailed: return "startFailed";
    case Kind::stopFailed: return "stopFailed";
    case Kind::alreadyStopped: return "alreadyStopped";
  }
  return "startFailed";
}

QString VoiceRecorderError::toString() const {
  QString text = QStringLiteral("VoiceRecorderError(") + QLatin1String(kindName(_kind));
  if (_cause) text += QStringLiteral(", cause: ") + *_cause;
  return text + QLatin1Char(')');
}

QCoro::Task<std::shared_ptr<kit::RecordingSession>> startRecordingSession() {
  std::shared_ptr<RecordingSession> session = AudioRecorderService::newSession ? AudioRecorderService::newSession() : nullptr;
  if (!session) throw VoiceRecorderError(VoiceRecorderError::Kind::startFailed, QStringLiteral("no recorder"));
  auto starting = session->start();
  co_await starting;
  std::shared_ptr<kit::RecordingSession> started = session;
  co_return started;
}

}  // namespace app
