#pragma once
// Small visual effects: the digital-rain wallpaper (the same picture on every
// paint of a size), the pulsing dot, the decaying shake that draws the eye to
// a field in error, and the pull-to-refresh state a screen's title shows.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"

#include <QVariantAnimation>

namespace kit {

// The wallpaper's 64-bit multiply-with-carry generator.
class MatrixRandom {
 public:
  explicit MatrixRandom(quint64 seed) : _s(seed) {}
  quint32 nextBelow(quint32 n);

 private:
  void step();
  quint64 _s;
};

// One glyph of the wallpaper: its cell and brightness level (1..7 or 10).
struct MatrixGlyph {
  int column = 0, row = 0;
  bool one = false;
  int level = 0;
};
// The glyphs of a w x h wallpaper, seeded with 1999.
QList<MatrixGlyph> matrixGlyphs(int width, int height);

class MatrixWallpaper : public QWidget {
  Q_OBJECT
 public:
  explicit MatrixWallpaper(QWidget* parent = nullptr);
  // The picture of a size and brightness, as painted.
  static QImage render(QSize size, bool dark);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// An 8 px dot in the primary colour, with a 1.5 px border outside it in the
// border colour when one is given, and a ring behind it that grows from 8 to
// 20 px while it fades out over the first 55 % of every 2.4 s (the update
// row's marker). Under reduced motion it is a still dot. The widget is 20 px
// square with the dot at its centre; the ring pauses while the window is hidden.
class PulsingDot : public QWidget {
  Q_OBJECT
 public:
  explicit PulsingDot(std::optional<QColor> borderColor = std::nullopt, QWidget* parent = nullptr);
  static constexpr int kPeriodMs = 2400;
  struct Ring {
    qreal diameter = 0;
    qreal alpha = 0;
  };
  // The ring at the value v (0..1) of the period; none while it is absent.
  static std::optional<Ring> ringAt(qreal v);
  // The ring's animation runs (not under reduced motion).
  bool pulsing() const { return _loop != nullptr; }

 protected:
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void followMotion();
  std::optional<QColor> _border;
  QPointer<QVariantAnimation> _loop;
  qreal _value = 0;
};

// A short horizontal shake of the child: (1 - t) * 8 * sin(t * 3 * 2 pi) over
// 420 ms, run when it turns active or its trigger changes while active.
class AttentionShake : public QWidget {
  Q_OBJECT
 public:
  explicit AttentionShake(QWidget* child, QWidget* parent = nullptr);
  ~AttentionShake() override;
  void setState(bool active, int trigger);
  static qreal offsetAt(qreal t);
  qreal offset() const { return _offset; }
  bool shaking() const { return _timer != 0; }

  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void start();
  void frame();
  void place();
  QWidget* _child;
  bool _active = false;
  int _trigger = 0;
  qreal _offset = 0;
  qint64 _startedMs = 0;
  app::TimerId _timer = 0;
};

struct PullToTitleState {
  qreal pull = 0;
  bool busy = false;
  friend bool operator==(const PullToTitleState&, const PullToTitleState&) = default;
};

// The pull distance and busy state of a refresh, for the screen's title; the
// busy state lasts at least 600 ms.
class PullToTitleController : public QObject {
  Q_OBJECT
 public:
  const PullToTitleState& state() const { return _state; }
  void publishPull(qreal pull);
  QCoro::Task<> run(std::function<QCoro::Task<>()> task);

 signals:
  void changed(const PullToTitleState& state);

 private:
  void set(PullToTitleState s);
  PullToTitleState _state;
};

// What the spinner beside a screen title shows: while refreshing the busy
// spinner; while pulled a ring filled to pull / fullPull (at least 0.05) and
// turned against the clock by that fraction of a turn; else, when busy, the
// busy spinner; else nothing.
struct TitlePullLook {
  enum class Kind { nothing, ring, busy } kind = Kind::nothing;
  qreal fill = 0;      // ring only
  qreal rotation = 0;  // ring only, radians
  friend bool operator==(const TitlePullLook&, const TitlePullLook&) = default;
};
TitlePullLook titlePullLook(const PullToTitleState& state, bool busy, qreal fullPull);

// The title's pull spinner: the look above after a gap; no width at all while
// it shows nothing.
class AppBarTitlePullSpinner : public QWidget {
  Q_OBJECT
 public:
  AppBarTitlePullSpinner(int gap, qreal fullPull, QWidget* parent = nullptr);
  void setState(const PullToTitleState& state);
  void setBusy(bool busy);
  TitlePullLook look() const { return titlePullLook(_state, _busy, _fullPull); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();
  int _gap;
  qreal _fullPull;
  PullToTitleState _state;
  bool _busy = false;
  qreal _phase = 0;
  QVariantAnimation* _spin = nullptr;
};

// The gesture: scroll start, updates with the distance beyond the top, and
// the end, which refreshes when the peak reached 80 px.
class PullToTitleGesture {
 public:
  PullToTitleGesture(PullToTitleController* controller, std::function<QCoro::Task<>()> onRefresh)
      : _controller(controller), _onRefresh(std::move(onRefresh)) {}
  void scrollStarted();
  void pulledTo(qreal pull);       // how far the list is dragged beyond its top
  void overscrolled(qreal amount); // negative: pulling down at the top
  void scrollEnded();

 private:
  PullToTitleController* _controller;
  std::function<QCoro::Task<>()> _onRefresh;
  qreal _pull = 0, _peak = 0;
};

}  // namespace kit
