#pragma once
// The strip that replaces the composer's input row while a voice message is
// recorded. Pressing: red dot, timer, the slide-to-cancel hint, and above the
// strip's right end the floating microphone pill with its pulse and the lock
// pill. Locked: delete, red dot, timer, the live waveform and send. It only
// draws: the composer owns the gestures and the recorder and hands in the
// inputs; the delete and send buttons call its two actions.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"
#include "ui/voice_recording_overlay/voice_overlay_clocks.h"

namespace kit {
class RecordingSession;
}

namespace app {

enum class VoiceRecordingPhase { pressing, locked };

struct VoiceRecordingOverlayInputs {
  VoiceRecordingPhase phase = VoiceRecordingPhase::pressing;
  std::chrono::milliseconds elapsed{0};
  double cancelProgress = 0;  // 0..1 of the slide-to-cancel distance
  double lockProgress = 0;    // 0..1 of the slide-up-to-lock distance
  bool sending = false;
  bool cancelling = false;
  std::function<void()> onCancel;
  std::function<void()> onSend;
  double cornerRadius = 24;
};

class VoiceRecordingOverlay : public QWidget {
  Q_OBJECT
 public:
  // Room above the strip for the lock pill and the microphone's glow.
  static constexpr int kAboveStrip = 176;

  VoiceRecordingOverlay(Clock& clock, VoiceRecordingOverlayInputs inputs, QWidget* parent = nullptr);
  ~VoiceRecordingOverlay() override;

  void setInputs(VoiceRecordingOverlayInputs inputs);
  const VoiceRecordingOverlayInputs& inputs() const { return _inputs; }
  // The recorder's level samples (its amplitude signal); none: an empty waveform.
  void setAmplitudeStream(kit::RecordingSession* stream);
  const QList<double>& amplitudes() const { return _amplitudes; }

  QRectF stripRect() const;
  QRectF deleteButtonRect() const;
  QRectF sendButtonRect() const;
  QRectF waveformRect() const;
  QPointF micCentre() const;
  // The lock pill's rectangle, none while it is hidden.
  std::optional<QRectF> lockPillRect() const;
  // The width the pulse spreads over (the window's).
  double screenWidth() const;

  // One frame as it is painted now.
  void paintFrame(QPainter& p);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void tick();
  // Schedules the next frame's repaint.
  void updateFrame();
  void paintStrip(QPainter& p);
  void paintMic(QPainter& p);
  void paintLock(QPainter& p);

  Clock& _clock;
  VoiceRecordingOverlayInputs _inputs;
  voice_overlay::OverlayClocks _clocks;
  QList<double> _amplitudes;
  QPointer<kit::RecordingSession> _stream;
  QMetaObject::Connection _subscription;
  ScopedTimer _frame;
};

}  // namespace app
