#pragma once
// What the caller sees from the start of a call until the room takes over:
// the permission check (the camera only for a video call), the call audio,
// the connecting beeps and the preloaded ringback, the self-camera preview of
// a video call, the room's creation (which invites the callees), ringing, and
// the hand-over to the bookkeeping's join with the ringback. Cancel works at
// every stage; a room that comes back after a cancel is cancelled on the
// server (CancelInvite). As a full-screen page or, made compact by its close
// callback, as the outgoing stage of the call card.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "services/webrtc/webrtc_engine.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_presenter.h"

class QAbstractButton;
class QVariantAnimation;

namespace app {

class CallRingback;

namespace calls {
class CallCardLayout;
class CallCardStatusText;
class CallStatusDots;
class WaitingCallAvatar;
}  // namespace calls

// The outgoing call's audio: its preparation and release and its sounds.
// Exchangeable (tests); the program's is the platform's.
class OutgoingCallAudio {
 public:
  virtual ~OutgoingCallAudio() = default;
  virtual QCoro::Task<> prepare(bool audioOnly);
  // A new ringback for the mode (the connecting beeps, then the ringing).
  virtual std::shared_ptr<CallRingback> createSounds(bool audioOnly);
  // Releases the outgoing call audio, without ending any system call.
  virtual QCoro::Task<> release();
};

class OutgoingCallScreen : public QWidget {
  Q_OBJECT
 public:

  // The single entry point that starts a call: through the call presenter
  // (which brings a live call forward instead of starting a second one).
  static QCoro::Task<> present(QWidget* context, QString avatarUrl, QString name, QStringList targetIds, bool audioOnly = false,
                               std::optional<QString> subtitle = std::nullopt);
  static OutgoingCallAudio& audio();
  // Replaces the audio (none: the platform's again).
  static void setAudio(std::shared_ptr<OutgoingCallAudio> audio);

  // With a close callback the screen takes its card form.
  OutgoingCallScreen(OutgoingCallView call, std::function<void()> close = nullptr, QWidget* parent = nullptr);
  ~OutgoingCallScreen() override;

  bool compact() const { return bool(_close); }
  bool cancelled() const { return _cancelled; }
  bool creating() const { return _creating; }
  bool joining() const { return _joining; }
  std::optional<qint64> roomId() const { return _roomId; }
  bool audioHeld() const { return _audioHeld; }
  bool previewReady() const { return _previewReady; }
  const std::shared_ptr<CallRingback>& ringback() const { return _ringback; }
  QString statusText() const;
  QString wakelockTag() const { return _wakelockTag; }
  QAbstractButton* cancelButton() const { return _cancelButton; }
  calls::CallCardLayout* card() const { return _cardView; }
  const OutgoingCallView& call() const { return _call; }

  void onCancel();

 QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> bootstrap();
  QCoro::Task<> initPreview();
  QCoro::Task<> releasePreview();
  static QCoro::Task<> disposePreviewArtifacts(webrtc::RendererPtr renderer, webrtc::StreamPtr stream);
  static QCoro::Task<> cancelInviteQuietly(qint64 room);
  void onCallCancelled(const std::optional<CallCancelledInfo>& value);
  void dismiss();
  void dropCallAudio();
  void refresh();
  void buildPage();
  void rebuildCard();

  const OutgoingCallView _call;
  const std::function<void()> _close;
  const QString _wakelockTag;
  bool _started = false;
  bool _cancelled = false;
  bool _creating = false;
  bool _joining = false;
  bool _dismissed = false;
  std::optional<qint64> _roomId;
  std::shared_ptr<CallRingback> _ringback;
  bool _audioHeld = false;
  webrtc::RendererPtr _previewRenderer;
  webrtc::StreamPtr _previewStream;
  bool _previewReady = false;
  int _cancelListener = 0;
  QPointer<QVariantAnimation> _waveAnimation;
  calls::WaitingCallAvatar* _avatar = nullptr;
  calls::CallStatusDots* _dots = nullptr;
  QAbstractButton* _cancelButton = nullptr;
  calls::CallCardLayout* _cardView = nullptr;
  QPointer<calls::CallCardStatusText> _cardStatus;
};

}  // namespace app
