#pragma once
// The voice recorder sheet: it starts a recording as it opens and shows the
// elapsed time and the amplitude bars; finish ends it with the recording,
// discard (after the caller's confirmation) without. The recording session is
// behind an interface; the recorder service provides the real one.

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace kit {

struct RecordingResult {
  QString filePath;
  std::chrono::milliseconds duration{0};
};

class RecordingSession : public QObject {
  Q_OBJECT
 public:
  // Stops and returns the recording; fails when the file is missing or empty.
  virtual QCoro::Task<RecordingResult> stop() = 0;
  // Stops without a result and deletes the file; never fails.
  virtual void cancel() = 0;

 signals:
  void elapsedChanged(std::chrono::milliseconds elapsed);
  void amplitude(double value);
};

struct AudioRecorderSheetOptions {
  QString title;
  QString discardTooltip;
  std::function<QCoro::Task<std::shared_ptr<RecordingSession>>()> startSession;
  std::function<QCoro::Task<bool>(QWidget*)> confirmDiscard;
  std::function<void(QWidget*, const QString& error)> onError;
};

QCoro::Task<std::optional<RecordingResult>> showAudioRecorderSheet(QWidget* context, AudioRecorderSheetOptions options);

}  // namespace kit

Q_DECLARE_METATYPE(kit::RecordingResult)
