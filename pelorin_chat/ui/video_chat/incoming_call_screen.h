#pragma once
// The screen that rings for a call another user placed to this account: as a
// full-screen page, or (audio calls with a card host) as the incoming stage
// of the call card, made compact by its two callbacks. It registers with the
// call bookkeeping as the current call screen (anyone may close it through
// `dismissCurrentCallScreen`), loops the ringtone once the call audio is
// prepared, rings for 30 s and then declines (DeclineInvite) as unanswered;
// Decline sends RejectInvite; Accept silences it, releases the call audio and
// hands the call to the bookkeeping's join. Timers run on the call screens' clock.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "ui/video_chat/call_presenter.h"

class QAbstractButton;
class QVariantAnimation;

namespace app {

namespace calls {
class CallCardAction;
class CallCardLayout;
class CallCardStatusLabel;
class CallStatusDots;
}  // namespace calls

class MediaPlayer;

// The card form's callbacks: closing removes the card, accepted completes its stage.
struct IncomingCardCallbacks {
  std::function<void()> close;
  std::function<void()> accepted;
};

// The asset path an avatar text names inside the program's bundled resources
// (":/…"), or none: only a relative path without ".." that exists there.
std::optional<QString> bundledAvatarAsset(const QString& text);

class IncomingCallScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kRing{30};
  static constexpr const char* kRingtoneAsset = "assets/sounds/vci.mp3";

  IncomingCallScreen(IncomingCallView call, std::optional<IncomingCardCallbacks> card = std::nullopt, QWidget* parent = nullptr);
  ~IncomingCallScreen() override;

  bool compact() const { return _card.has_value(); }
  bool accepting() const { return _accepting; }
  bool timedOut() const { return _timedOut; }
  // The page's animated dots ("", ".", "..", "..." every 450 ms).
  QString dotsText() const;
  QString shownName() const;
  QString statusText() const;
  // The ringing avatar's picture: "network", "asset" or "placeholder".
  QString avatarKind() const;
  QAbstractButton* acceptButton() const { return _accept; }
  QAbstractButton* declineButton() const { return _decline; }
  calls::CallCardLayout* card() const { return _cardView; }
  qreal waveValue() const { return _wave; }

  // The actions (the controls call them).
  QCoro::Task<> onAccept();
  QCoro::Task<> onDecline();

 QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void onRingTimeout();
  void popSelf();
  QCoro::Task<> startRingtone();
  QCoro::Task<> stopRingtone();
  void cancelRing();
  void buildPage();
  void rebuildCard();
  void loadAssetAvatar();
  QRectF avatarBox() const;

  const IncomingCallView _call;
  const std::optional<IncomingCardCallbacks> _card;
  Clock& _clock;
  TimerId _ringTimer = 0;
  calls::CallStatusDots* _dots = nullptr;
  QPointer<QVariantAnimation> _waveAnimation;
  qreal _wave = 0;
  std::shared_ptr<MediaPlayer> _ringtone;
  bool _ringtoneStopped = false;
  bool _timedOut = false;
  bool _accepting = false;
  bool _popped = false;
  QImage _assetAvatar;
  QAbstractButton* _accept = nullptr;
  QAbstractButton* _decline = nullptr;
  calls::CallCardLayout* _cardView = nullptr;
  calls::CallCardStatusLabel* _cardStatus = nullptr;
  QWidget* _panel = nullptr;
};

}  // namespace app
