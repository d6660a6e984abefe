#pragma once
// Voice recording as the composer uses it: a session that starts, reports
// its elapsed time and amplitude, stops with the recording or is cancelled,
// and fails with a VoiceRecorderError of a kind. The program installs the
// GStreamer recorder (voice/recording_session.h); while none is installed a
// start fails with startFailed.

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <string>

#include "app_ui_kit/audio_recorder_sheet.h"

namespace app {

class VoiceRecorderError : public std::exception {
 public:
  enum class Kind { permissionDenied, startFailed, stopFailed, alreadyStopped };
  explicit VoiceRecorderError(Kind kind, std::optional<QString> cause = std::nullopt);
  Kind kind() const { return _kind; }
  const std::optional<QString>& cause() const { return _cause; }
  // "VoiceRecorderError(kind)" or "VoiceRecorderError(kind, cause: ...)".
  QString toString() const;
  const char* what() const noexcept override { return _what.c_str(); }
  static const char* kindName(Kind kind);

 private:
  Kind _kind;
  std::optional<QString> _cause;
  std::string _what;
};

// A session the recorder sheet drives; start() before anything else.
class RecordingSession : public kit::RecordingSession {
  Q_OBJECT
 public:
  // Without microphone permission throws permissionDenied; a failing start throws startFailed.
  virtual QCoro::Task<> start() = 0;

 signals:
  // The ends of the elapsed and amplitude streams: after stop, cancel or a failed start.
  void elapsedEnded();
  void amplitudeEnded();
};

struct AudioRecorderService {
  // A new, not started session; none while no recorder is installed.
  static inline std::function<std::shared_ptr<RecordingSession>()> newSession;
  static inline std::function<QCoro::Task<bool>()> hasPermission;
};

// Makes and starts a session for the recorder sheet; the errors above pass to the caller.
QCoro::Task<std::shared_ptr<kit::RecordingSession>> startRecordingSession();

}  // namespace app
