#pragma once
// The composer's action button and voice messages. The button (48 px, a
// 36 px accent circle with the mode's icon) follows one pointer by its id:
// a tap switches the mode (voice, photo, video; kept in the preference
// "composer_action_mode") and shows its hint; a press held 250 ms acts by
// mode: the camera in photo and video mode, a recording in voice mode that
// lasts while the press is held, cancels when slid 200 px left (or released
// 140 px left), locks when slid 80 px up, and sends as "audio/mp4" when
// released after at least a second. The recording strip covers the composer
// row while a recording runs. A start that completes after its press ended
// is cancelled and its file deleted.

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/attach/attach_services.h"
#include "app_ui_kit/paint.h"

namespace kit {
class RecordingSession;
struct RecordingResult;
}

namespace app {
class ComposerHost;
class VoiceRecordingOverlay;
class RecordingSession;
class VoiceRecorderError;
}

namespace app::composer {

class ChatComposer;
class ChatAttachments;

enum class ComposerActionMode { voice, photo, video };
enum class VoiceUiPhase { idle, pressing, locked };

ComposerActionMode nextComposerActionMode(ComposerActionMode mode);
QString composerActionModeName(ComposerActionMode mode);
// A stored value: a member name, else voice.
ComposerActionMode composerActionModeFromName(const QString& name);

struct PointerEvent {
  int pointer = 0;
  QPointF global;  // logical pixels
};

class ChatVoice;

// The 48 px button: raw mouse and touch input as pointer events.
class ComposerActionButton : public QWidget {
  Q_OBJECT
 public:
  ComposerActionButton(ChatVoice& voice, QWidget* parent);
  void setIcon(kit::Icon icon);
  kit::Icon icon() const { return _icon; }
  QSize sizeHint() const override { return QSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  ChatVoice& _voice;
  kit::Icon _icon = kit::Icon::mic;
};

// The strip over the composer row: while pressing the timer, the slide hint
// and the lock; while locked a delete button, the timer, the amplitude and a
// send button (a spinner while sending).
class VoiceRecordingStrip : public QWidget {
  Q_OBJECT
 public:
  VoiceRecordingStrip(ChatVoice& voice, QWidget* parent);
  QRectF deleteButton() const;
  QRectF sendButton() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  ChatVoice& _voice;
};

class ChatVoice : public QObject {
  Q_OBJECT
 public:
  ChatVoice(ChatComposer& composer, ComposerHost& host, ChatAttachments& attachments, AttachServices services,
            Clock& clock);
  ~ChatVoice() override;

  // ---- the button ----
  void _onActionPointerDown(const PointerEvent& e);
  void _onActionPointerMove(const PointerEvent& e);
  void _onActionPointerUp(const PointerEvent& e);
  void _onActionPointerCancel(const PointerEvent& e);
  void _runActionLongPress(int pointer, QPointF position);
  void _cycleActionMode();
  QString _actionModeHintText(ComposerActionMode mode) const;
  QCoro::Task<> _saveActionMode(ComposerActionMode mode);
  void _loadActionMode();

  // ---- recording ----
  void _startVoicePressFromAction(int pointer, QPointF position);
  QCoro::Task<> _startVoiceSession();
  QCoro::Task<bool> _ensureVoicePermission();
  void _onMicPointerMove(const PointerEvent& e);
  QCoro::Task<> _onMicPointerUp(PointerEvent e);
  QCoro::Task<> _onMicPointerCancel(PointerEvent e);
  QCoro::Task<> _stopAndSendVoice();
  QCoro::Task<> _sendVoiceRecording(QString file);
  QCoro::Task<> _cancelVoiceRecording();
  void _resetVoiceUi();
  QCoro::Task<> _recordVoiceViaSheet();
  // Tear-down: the session out and cancelled (its file deleted), the timers stopped.
  void endVoice();

  ComposerActionButton* button() const { return _button; }
  VoiceRecordingStrip* strip() const { return _strip; }
  VoiceRecordingOverlay* overlay() const;
  ComposerActionMode _actionMode = ComposerActionMode::voice;
  VoiceUiPhase _voicePhase = VoiceUiPhase::idle;
  std::chrono::milliseconds _voiceElapsed{0};
  double _voiceCancelProgress = 0, _voiceLockProgress = 0;
  bool _voiceCancelArmed = false, _voiceLocked = false, _voiceSending = false, _voiceExiting = false;
  std::optional<int> _actionPointer, _voicePointer;
  std::optional<QPointF> _voicePressOrigin;
  bool _actionLongPressFired = false;
  std::shared_ptr<RecordingSession> _voiceSession;
  // Screen updates (each stored change of the recording state counts one).
  int updates() const { return _updates; }

 private:
  bool mounted() const;
  bool sending() const;
  void update();
  void showError(const QString& title, const QString& message);
  void showRecorderError(const VoiceRecorderError& error);
  void placeStrip();
  bool eventFilter(QObject* watched, QEvent* event) override;
  QCoro::Task<> loadActionMode();
  QCoro::Task<> runPressStart();
  QCoro::Task<bool> prepareToRecord();

  ChatComposer& _composer;
  ComposerHost& _host;
  ChatAttachments& _attachments;
  AttachServices _services;
  Clock& _clock;
  ScopedTimer _actionLongPressTimer;
  QMetaObject::Connection _voiceElapsedSubscription;
  ComposerActionButton* _button;
  VoiceRecordingStrip* _strip;
  // What the strip shows, drawn over the window so that the floating pill and
  // the lock rise above the composer row; the strip keeps the taps.
  QPointer<VoiceRecordingOverlay> _overlay;
  void syncOverlay();
  int _updates = 0;
  bool _ended = false;
};

}  // namespace app::composer
