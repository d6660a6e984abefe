#pragma once
// The floating in-app call card: its layout and parts (which the incoming and
// outgoing call screens also use for their card form), the running call as a
// card and as a pill, and the card host that the presenter puts in the
// window's overlay: it shows the presenter's current card stage in a floating
// host with the panel's appear and leave motion.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/theme.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_video_view.h"
#include "ui/calls/small_video.h"
#include "ui/video_chat/call_animations.h"
#include "ui/video_chat/call_floating_host.h"
#include "ui/video_chat/call_presenter.h"

namespace app {
class CallSession;
}

namespace app::calls {

class CallAvatar;
class CallCardRings;

inline constexpr QRgb kCallRed = 0xFFDE3B3B;

// The theme's small body text in white at 70 %: the status line of the card and the pill.
kit::TextStyle callCardStatusStyle(const QWidget* context);

// The session's duration as a clock (00:00 before it connects), with figures
// of one width; it shows the duration of its last refresh.
class CallTimerText : public QWidget {
  Q_OBJECT
 public:
  explicit CallTimerText(std::shared_ptr<CallSession> session, std::optional<kit::TextStyle> style = std::nullopt,
                         QWidget* parent = nullptr);
  QString text() const { return _text; }
  void refresh();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::TextStyle style() const;
  std::shared_ptr<CallSession> _session;
  std::optional<kit::TextStyle> _style;
  QString _text;
};

// The text on one line followed by the animated status dots.
class CallCardStatusText : public QWidget {
  Q_OBJECT
 public:
  explicit CallCardStatusText(QString text, QWidget* parent = nullptr);
  QString text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _text;
  QWidget* _dots;
};

// A one-line text in the status style (the call-ended label).
class CallCardStatusLabel : public QWidget {
  Q_OBJECT
 public:
  explicit CallCardStatusLabel(QString text, QWidget* parent = nullptr);
  void setText(QString text);
  QString text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
};

// The white-70 % spinner with a stroke of 2: 14 × 14 at the start of the
// card's status line, 22 × 22 in the tile of a call not yet joined.
class CallCardSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit CallCardSpinner(int size = 14, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(_size, _size); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _size;
  qreal _phase = 0;
};

// The red end button of the pill and the tile: "Cancel" (cancelWaiting) while
// the peer is rung, else "End call" (hangup); enabled while live.
VideoRoomControlButton::Options callEndButtonOptions(const std::shared_ptr<CallSession>& session, int iconSize, int padding);

// The microphone toggle of a session.
class CallMicButton : public VideoRoomControlButton {
  Q_OBJECT
 public:
  CallMicButton(std::shared_ptr<CallSession> session, bool enabled, bool compact, QWidget* parent = nullptr);
  void refresh(bool enabled);

 private:
  std::shared_ptr<CallSession> _session;
  bool _compact;
};

// The card's filled action: the icon, 8 and the label, red when destructive;
// disabled without an action, busy while an asynchronous one runs.
class CallCardAction : public kit::BusyButton {
  Q_OBJECT
 public:
  struct Options {
    kit::Icon icon = kit::Icon::none;
    QString label;
    std::function<QCoro::Task<>()> action;  // none: disabled
    bool destructive = false;
  };
  explicit CallCardAction(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return _o; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Options _o;
};

// The card's three standard controls: microphone, invite and share; without a
// session shown but disabled.
QList<QWidget*> callCardControls(QWidget* context, std::shared_ptr<CallSession> session);

struct CallCardLayoutInputs {
  CallCardMotion motion = CallCardMotion::idle;
  QWidget* status = nullptr;  // taken over
  QString name;
  QString avatarUrl;
  std::optional<QString> subtitle;
  bool farewell = false;
  QList<QWidget*> controls;  // taken over; may be empty
  QList<QWidget*> actions;   // taken over
  std::function<void()> onMinimize;  // none: no minimise button
};

// The card: 344 wide on a call surface with corner radius 16: the status
// header, the avatar with its rings (or the farewell), the name, the
// subtitle, the controls with the waiting path and the actions. Views given
// again (the same pointers) stay; others replace the old ones.
class CallCardLayout : public CallSurface {
  Q_OBJECT
 public:
  static constexpr int kWidth = 344;
  static constexpr qreal kAvatar = 64;
  // The centre of the avatar in the card (the leave motion after a farewell shrinks into it).
  static constexpr QPointF kAvatarCentre{172, 84};

  explicit CallCardLayout(CallCardLayoutInputs inputs, QWidget* parent = nullptr);
  void setInputs(CallCardLayoutInputs inputs);
  QString shownName() const;
  std::optional<QString> shownSubtitle() const;
  QWidget* status() const { return _status; }
  QWidget* minimizeButton() const { return _minimize; }
  CallCardRings* rings() const { return _rings; }
  CallFarewell* farewell() const { return _farewell; }
  CallCardPath* path() const { return _path; }
  const QList<QPointer<QWidget>>& controls() const { return _controls; }
  const QList<QPointer<QWidget>>& actions() const { return _actions; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void placeFarewell();
  CallCardLayoutInputs _in;
  QWidget* _body;
  QPointer<QWidget> _status;
  QWidget* _statusSlot;
  VideoRoomControlButton* _minimize = nullptr;
  QWidget* _avatarSlot;
  QPointer<CallCardRings> _rings;
  QPointer<CallFarewell> _farewell;
  QWidget* _name;
  QWidget* _subtitle;
  QWidget* _controlsRow;
  CallCardPath* _path;
  QWidget* _actionsRow;
  QList<QPointer<QWidget>> _controls;
  QList<QPointer<QWidget>> _actions;
};

// The running call as a card, rebuilt on every session notification.
class CallRoomCard : public QWidget {
  Q_OBJECT
 public:
  explicit CallRoomCard(std::shared_ptr<CallSession> session, QWidget* parent = nullptr);
  CallCardLayout* layout() const { return _layout; }
  CallCardAction* endAction() const { return _end; }
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  std::shared_ptr<CallSession> _session;
  CallCardLayout* _layout = nullptr;
  CallCardAction* _end = nullptr;
  enum class StatusKind { none, farewell, spinner, calling, timer } _statusKind = StatusKind::none;
  std::optional<bool> _controlsLive;
};

// The running call minimised to a pill: avatar, name and status, microphone,
// end and expand.
class CallPill : public CallSurface {
  Q_OBJECT
 public:
  explicit CallPill(std::shared_ptr<CallSession> session, QWidget* parent = nullptr);
  QString shownName() const { return _nameText; }
  QWidget* status() const { return _status; }
  CallMicButton* micButton() const { return _mic; }
  VideoRoomControlButton* endButton() const { return _end; }
  VideoRoomControlButton* expandButton() const { return _expand; }
  QSize sizeHint() const override;

 private:
  void rebuild();
  std::shared_ptr<CallSession> _session;
  QWidget* _row;
  QWidget* _avatar;
  QWidget* _name;
  QString _nameText;
  QPointer<QWidget> _status;
  QWidget* _statusSlot;
  bool _statusWaiting = false;
  CallMicButton* _mic;
  VideoRoomControlButton* _end;
  VideoRoomControlButton* _expand;
};

// What the card reaches outside the calls: the screens of the stages that
// others own (the incoming and outgoing call screens in their card form) and
// the room-link sharing. Empty members show nothing and do nothing.
struct CallCardPorts {
  std::function<QWidget*(QWidget* parent, std::shared_ptr<OutgoingCardStage> stage, std::function<void()> close)> outgoing;
  std::function<QWidget*(QWidget* parent, std::shared_ptr<IncomingCardStage> stage, std::function<void()> close,
                         std::function<void()> accepted)>
      incoming;
  std::function<QCoro::Task<>(QWidget* context, qint64 room)> shareRoomLink;
};

// The content of the presenter's card entry: the current stage (or the one
// leaving) in a floating host that does not snap, with the panel motion.
class CallCardHost : public CallFloatingHost {
  Q_OBJECT
 public:
  static void setPorts(CallCardPorts ports);
  static const CallCardPorts& ports();
  explicit CallCardHost(QWidget* parent = nullptr);
  ~CallCardHost() override;
  CallPanelMotion* motion() const { return _motion; }
  // The stage's view inside the motion (a CallRoomCard, CallPill or screen).
  QWidget* content() const;

 private:
  void rebuild();
  QPointer<CallPanelMotion> _motion;
  CallCardStagePtr _shownStage;
  bool _shownMinimized = false;
  LeavingCardPtr _shownLeaving;
  int _cardListener = 0, _leavingListener = 0, _minimizedListener = 0;
};

}  // namespace app::calls
