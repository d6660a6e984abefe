#pragma once
// The small animated views of calls: the farewell when a call ends (the
// avatar that puffs away in smoke, the video tile that collapses into a ball
// and puffs away, the "Call ended" caption and the room page's end scene) and
// the waiting animations of the call card (the rings around the avatar and the
// dotted path between the two parties). With reduced motion each shows its
// still end state or its plain content.

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "app_ui_kit/theme.h"

#include <QVariantAnimation>

namespace app {
class AppLocalizations;
class CallSession;
}  // namespace app

namespace app::calls {

class CallAvatar;

// The standard cubic curves the call animations run on.
enum class CallCurve { easeOut, easeIn, easeInCubic, easeInOutCubic };
QEasingCurve callEasingCurve(CallCurve curve);
qreal callCurve(CallCurve curve, qreal t);

// The font with figures of one width, so a running clock does not shift.
QFont callTabularFigures(QFont font);

// The card's motion, which drives its waiting animations.
enum class CallCardMotion { idle, creating, ringing, connected, incoming };

// "Call ended", and " · " with the duration as a clock when the call had connected.
QString callEndedLabel(const AppLocalizations& l10n, std::optional<std::chrono::milliseconds> connectedFor);
QString callEndedLabel(const AppLocalizations& l10n, const CallSession& session);

// The waiting accent: the primary colour blended 25 % towards white.
QColor callWaitingAccent(const kit::ColorScheme& colors);

// One process-wide stopwatch (on the kit clock), started at its first use, so
// every waiting animation is in step across cards and rebuilds.
struct CallCardClock {
  // The elapsed time modulo the period, over the period: in [0, 1).
  static qreal phase(std::chrono::milliseconds period);
  static void resetForTest();
};

// Paints the smoke of value t (0..1) centred in the canvas; the base size is
// the ball size when given, else the canvas's shortest side.
void paintCallSmoke(QPainter& p, const QRectF& canvas, qreal t, std::optional<qreal> ball = std::nullopt);

// An avatar that swells, shrinks into a cloud of smoke and is gone (800 ms,
// from the first show), centred in the widget; the smoke reaches past the
// avatar's size, so a holder gives it room (or lets it be clipped).
class CallFarewell : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMs = 800;
  struct Frame {
    qreal scale = 1;
    qreal opacity = 1;
    qreal smoke = 0;
  };
  static Frame frameAt(qreal t);

  CallFarewell(QString name, QString url, qreal size, std::optional<kit::ColorScheme> scheme = std::nullopt,
               QWidget* parent = nullptr);
  // Holds the run at t (screenshots and tests).
  void setProgress(qreal t);
  qreal progress() const { return _t; }
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name, _url;
  qreal _size;
  std::optional<kit::ColorScheme> _scheme;
  qreal _t = 0;
  bool _started = false;
  QPointer<QVariantAnimation> _run;
};

// A video tile that collapses into a ball, shrinks and puffs away (900 ms,
// from the first show); from half-way only the smoke is left.
class CallPuff : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMs = 900;
  // Half the shortest side, clamped to 56..160, never more than the shortest side.
  static qreal ballFor(QSizeF size);
  struct Frame {
    QSizeF clip;        // the rounded clip centred in the tile
    qreal clipRadius = 0;
    qreal contentScale = 1;
    qreal scale = 1;    // of the whole
    qreal opacity = 1;
    qreal smoke = 0;
    bool content = true;
  };
  static Frame frameAt(qreal t, QSizeF size);

  explicit CallPuff(QWidget* child, QWidget* parent = nullptr);
  void setProgress(qreal t);
  qreal progress() const { return _t; }
  QWidget* child() const { return _child; }
  bool contentDropped() const { return _dropped; }

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void apply();
  QPointer<QWidget> _child;
  qreal _t = 0;
  bool _started = false;
  bool _dropped = false;
  QPointer<QVariantAnimation> _run;
};

// The caption under the farewell: the call-ended label, white at 70 %.
class CallEndedCaption : public QWidget {
  Q_OBJECT
 public:
  explicit CallEndedCaption(std::shared_ptr<CallSession> session, QWidget* parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::shared_ptr<CallSession> _session;
};

// The room page's end screen: on black, the farewell avatar, the name and the
// caption; a tap skips the farewell.
class CallFarewellScene : public QWidget {
  Q_OBJECT
 public:
  CallFarewellScene(std::shared_ptr<CallSession> session, qreal size = 120, QWidget* parent = nullptr);
  CallFarewell* farewell() const { return _farewell; }
  QString shownName() const { return _name; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::shared_ptr<CallSession> _session;
  QString _name;
  qreal _avatarTop = 0;
  CallFarewell* _farewell;
  CallEndedCaption* _caption;
};

// Two expanding rings behind the avatar while active (and motion is allowed).
class CallCardRings : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kReach = 14;
  CallCardRings(QWidget* avatar, qreal avatarSize, QWidget* parent = nullptr);
  void setActive(bool active);
  bool running() const { return _ticker != nullptr; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _avatar;
  qreal _size;
  bool _active = false;
  QPointer<QVariantAnimation> _ticker;
};

// Where the path's parts go in a strip of that width (none below 72).
struct CallPathGeometry {
  qreal start = 0, middle = 0, end = 0;
  qreal leftFrom = 0, leftTo = 0, rightFrom = 0, rightTo = 0;
};
std::optional<CallPathGeometry> callPathGeometry(qreal width);
// The path's fade for the motion and the linked run's value (1: fully shown).
qreal callPathFade(CallCardMotion motion, qreal linked);

// The dotted path between the two parties on the card, lit as the call
// progresses; mirrored right to left.
class CallCardPath : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 36;
  static constexpr int kLinkMs = 900;
  explicit CallCardPath(CallCardMotion motion, QWidget* parent = nullptr);
  void setMotion(CallCardMotion motion);
  CallCardMotion motion() const { return _motion; }
  bool ticking() const { return _ticker != nullptr; }
  qreal linked() const { return _linked; }
  // Whether anything is painted now.
  bool paints() const;
  QSize sizeHint() const override { return QSize(120, kHeight); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void follow(CallCardMotion previous);
  CallCardMotion _motion;
  qreal _linked = 0;
  bool _linking = false;
  QPointer<QVariantAnimation> _ticker;
  QPointer<QVariantAnimation> _link;
};

}  // namespace app::calls
