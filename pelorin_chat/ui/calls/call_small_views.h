#pragma once
// The small views the call screens share: the animated status dots, the plain
// and the ringing call avatar, the name pill, the card that stands in for a
// camera that is off and the full-screen progress box. Each takes its inputs
// as values and keeps no call state beyond its own animation or timer.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "app_core_kit/clock.h"
#include "app_ui_kit/theme.h"

class QVariantAnimation;

namespace app::calls {

// "", ".", ".." and "..." in turn, the next one every 450 ms on the kit clock,
// cross-faded over 200 ms, in a box 24 wide whatever the text.
class CallStatusDots : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStepMs = 450;
  static constexpr int kWidth = 24;
  explicit CallStatusDots(kit::TextStyle style, QWidget* parent = nullptr);
  ~CallStatusDots() override;
  QString text() const;
  int step() const { return _step; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void tick();
  kit::TextStyle _style;
  int _step = 0;
  qreal _fade = 1;  // 0..1: the share of the new text in the cross-fade
  app::TimerId _timer = 0;
  QPointer<QVariantAnimation> _fadeAnimation;
};

// The picture of a call avatar: the URL's picture when it is not blank and
// has loaded, else the placeholder (the primary colour with the first
// grapheme of the name in on-primary, semi-bold, at half the size).
struct CallAvatarLook {
  bool picture = false;
  QString initial;
};
CallAvatarLook callAvatarLook(const QString& name, const QString& url, qreal size);
// Paints the circle of the given size at topLeft, clipped, with the 2-point
// primary border; withShadow adds the 20 % shadow (blur 10, spread 2).
CallAvatarLook paintCallAvatar(QPainter& p, QPointF topLeft, qreal size, const QString& name, const QString& url,
                               const kit::ColorScheme& colors, bool withShadow = true);

// A circle of the given size; it repaints when its picture arrives or fails.
class CallAvatar : public QWidget {
  Q_OBJECT
 public:
  CallAvatar(QString name, QString url, qreal size, std::optional<kit::ColorScheme> scheme = std::nullopt,
             QWidget* parent = nullptr);
  CallAvatarLook look() const;
  qreal avatarSize() const { return _size; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name, _url;
  qreal _size;
  std::optional<kit::ColorScheme> _scheme;
};

// How the ringing avatar fits the height it is given (unbounded: none).
struct WaitingAvatarFit {
  qreal avatar = 120;
  qreal boxHeight = 340;
  qreal topPadding = 30;
  qreal rings = 280;
  friend bool operator==(const WaitingAvatarFit&, const WaitingAvatarFit&) = default;
};
WaitingAvatarFit waitingAvatarFit(std::optional<qreal> maxHeight, qreal avatarSize = 120, qreal waveSize = 280);
// Ring k (0..2) at the animation value: its diameter and opacity.
struct WaitingRing {
  qreal diameter = 0;
  qreal opacity = 0;
};
WaitingRing waitingRing(int k, qreal animationValue, qreal avatar, qreal rings);

// The call avatar with three expanding rings behind it, as wide as the ring
// size; the screen that shows it owns the 2 s repeating wave and sets its value.
class WaitingCallAvatar : public QWidget {
  Q_OBJECT
 public:
  WaitingCallAvatar(QString name, QString url, std::optional<kit::ColorScheme> scheme = std::nullopt,
                    QWidget* parent = nullptr);
  void setWaveValue(qreal value);
  // The fit for the widget's current height (the layout's maximum).
  WaitingAvatarFit fit() const;
  QRectF avatarRect() const;
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name, _url;
  std::optional<kit::ColorScheme> _scheme;
  qreal _wave = 0;
};

// A translucent stadium in the inverse surface colours with the name on one
// line, ended by an ellipsis when too long; at most 220 wide.
class ClientNamePill : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 220;
  explicit ClientNamePill(QString name, QWidget* parent = nullptr);
  QString shownText() const;  // the name as drawn, elided when it does not fit
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  kit::TextStyle style() const;
  QString _name;
};
// The cornered placement inside a tile: 8 from the top, 8 + leading from the
// left, 8 from the right, aligned left.
QRect corneredPillRect(QSize tile, QSize pill, int leading = 0);

// The stand-in of a camera that is off: white at 8 %, the avatar centred, the
// cornered name pill and, with the badge, the camera-off mark at the bottom right.
class CameraOffCard : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString name;
    QString avatarUrl;
    QSizeF size;
    qreal radius = 12;
    qreal avatarSize = 64;
    bool showBadge = false;
  };
  explicit CameraOffCard(Options options, QWidget* parent = nullptr);
  void setCardSize(QSizeF size);
  const Options& options() const { return _o; }
  ClientNamePill* pill() const { return _pill; }
  QRectF badgeRect() const;
  QSize sizeHint() const override { return _o.size.toSize(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  Options _o;
  ClientNamePill* _pill = nullptr;
};

// Grey 900 with a 75 × 75 blue-accent spinner (stroke 6) in the middle.
class ProgressBox : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBox(QWidget* parent = nullptr);
  QRectF spinnerRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal _phase = 0;
};

}  // namespace app::calls
