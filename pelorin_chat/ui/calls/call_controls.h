#pragma once
// The controls a live call is steered with: the round call button, the room
// page's bottom row, the green return-to-call bar with its host strip, and the
// gate that disables every call-starting control while a call is live. They
// show state handed in as values or notifiers and send actions through
// callbacks, so the call presenter and session can feed them.

#include <QPointer>
#include <chrono>
#include <functional>

#include "app_core_kit/observable.h"
#include <QAbstractButton>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"

class QVariantAnimation;

namespace kit {
class TopStripHost;
}

namespace app {
class AppLocalizations;
}

namespace app::calls {

inline constexpr QRgb kCallBlueGrey = 0xFF607D8B;
inline constexpr QRgb kCallRedAccent = 0xFFFF5252;
inline constexpr QRgb kCallBarGreen = 0xFF1F8F4E;

// The colours a call button is drawn with.
struct ControlButtonLook {
  QColor circle;
  QColor icon;
  friend bool operator==(const ControlButtonLook&, const ControlButtonLook&) = default;
};

// The round icon button of every call control. While its action runs it is
// busy: it shows a spinner of the icon size and ignores presses; busy clears
// when the action ends, also after a failure (which goes on to the log). Its
// enabled state is the input's alone, so building one costs no state changes.
class VideoRoomControlButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Options {
    kit::Icon icon = kit::Icon::none;
    kit::Icon offIcon = kit::Icon::none;
    bool isOn = true;
    bool enabled = true;
    int iconSize = 20;
    QColor iconColor = Qt::white;
    QColor background = QColor(kCallBlueGrey);
    bool warnWhenOff = false;
    int padding = 16;
    bool paddingGiven = false;  // a given padding also drops the 48 minimum
    QString tooltip;
    bool active = false;
    qreal pulseRoom = 1;  // the box reserves room for the circle scaled by this
    std::function<QCoro::Task<>()> onPressed;
    std::function<void()> onPressedSync;  // for actions that finish at once
  };
  explicit VideoRoomControlButton(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);
  const Options& options() const { return _o; }
  bool isBusy() const { return _busy; }
  kit::Icon shownIcon() const;
  ControlButtonLook look() const;
  // Scales the drawn circle about its centre (the speaker hint's pulse).
  void setPulseScale(qreal scale);
  qreal pulseScale() const { return _scale; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void applyOptions();
  void handlePress();
  void setBusy(bool on);
  Options _o;
  bool _busy = false;
  qreal _phase = 0;
  qreal _scale = 1;
  QPointer<QObject> _spin;
};

enum class VideoRoomCommand { hangup, toggleMicrophone, toggleVideo };

// The row of round buttons at the bottom of the room page: hang up,
// microphone, camera (disabled in an audio-only call), invite and share.
class VideoRoomBottomControls : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool microphoneOn = true;
    bool cameraOn = true;
    bool audioOnly = false;
    std::function<QCoro::Task<>(VideoRoomCommand)> onCommand;
    std::function<void()> onInvite;
    std::function<void()> onShareLink;
  };
  explicit VideoRoomBottomControls(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  VideoRoomControlButton* hangupButton() const { return _buttons[0]; }
  VideoRoomControlButton* microphoneButton() const { return _buttons[1]; }
  VideoRoomControlButton* cameraButton() const { return _buttons[2]; }
  VideoRoomControlButton* inviteButton() const { return _buttons[3]; }
  VideoRoomControlButton* shareButton() const { return _buttons[4]; }

 private:
  void apply();
  Inputs _in;
  VideoRoomControlButton* _buttons[5] = {};
};

// What the return-to-call bar shows of the live call.
struct CallBarState {
  bool joined = false;
  bool ending = false;            // hung up, or everyone else left
  bool waitingForAnswer = false;  // this device called and no one joined yet
  std::chrono::microseconds duration{0};
  bool microphoneOn = true;
  bool canToggleSpeaker = false;
  bool speakerOutput = false;  // the current (or pending) output is the speaker
  friend bool operator==(const CallBarState&, const CallBarState&) = default;
};
// "Return to call", then " · Calling…" while waiting for the answer, " · "
// and the duration as a clock once connected, nothing while not joined or ending.
QString callBarText(const CallBarState& state, const AppLocalizations& l10n);
// The bar's semi-bold face, chosen for its figures of one width (the clock
// does not shift as it counts).
QFont callBarFont(const QWidget* context);
// The bar stands for a minimised audio call that no card shows.
bool callBarVisible(bool hasSession, bool audioCall, bool minimised, bool cardShown);

struct CallBarPorts {
  app::Observable<CallBarState>* state = nullptr;  // the session's state, notified at least every second
  std::function<void()> onTap;                      // expand the call
  std::function<QCoro::Task<>()> toggleSpeaker;
  // Reads and clears the presenter's speaker hint flag.
  std::function<bool()> takeSpeakerHint;
};

// The green strip, 36 high: phone icon, the text, the muted icon and the
// speaker button; a tap anywhere expands the call.
class CallBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 36;
  static constexpr int kPulseMs = 450;
  static constexpr int kPulseLegs = 6;
  explicit CallBar(CallBarPorts ports, QWidget* parent = nullptr);
  ~CallBar() override;
  QString text() const;
  bool showsMutedIcon() const { return !_state.microphoneOn; }
  VideoRoomControlButton* speakerButton() const { return _speaker; }
  // Legs of the speaker hint's pulse still to run (0 when none runs).
  int pulseLegsLeft() const { return _pulseLegsLeft; }
  QSize sizeHint() const override { return QSize(360, kHeight); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void onState(const CallBarState& state);
  void pulseLeg(bool outward);
  QRectF textRect() const;
  CallBarPorts _ports;
  CallBarState _state;
  int _listener = 0;
  VideoRoomControlButton* _speaker = nullptr;
  int _pulseLegsLeft = 0;
  QPointer<QVariantAnimation> _pulse;
};

// The application's content with the call bar strip above it: it hands the
// kit's top-strip host the bar it is given, or nothing.
class CallBarHost : public QWidget {
  Q_OBJECT
 public:
  explicit CallBarHost(QWidget* child, QWidget* parent = nullptr);
  void setBar(CallBar* bar);  // nullptr removes the bar
  CallBar* bar() const;
  kit::TopStripHost* strip() const { return _strip; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  kit::TopStripHost* _strip;
};

// Builds its content with a calls-allowed flag and builds it again whenever
// the call-live notifier changes: a call-starting control built through it
// is disabled while a call or call card is live.
class CallAvailabilityBuilder : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget*(QWidget* context, bool callsAllowed)>;
  CallAvailabilityBuilder(app::Observable<bool>& callLive, Builder builder, QWidget* parent = nullptr);
  ~CallAvailabilityBuilder() override;
  QWidget* content() const { return _content; }
  bool callsAllowed() const { return !_live->value(); }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void build();
  app::Observable<bool>* _live;
  Builder _builder;
  int _listener = 0;
  QWidget* _content = nullptr;
};

}  // namespace app::calls
