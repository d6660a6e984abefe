/*
 * Draws and times small visual effects: a seeded glyph wallpaper, a shake around a child widget,
 * pull-to-refresh with its spinner, and a pulsing dot. The wallpaper depends only on size and
 * theme, so a repaint gives the same picture. For pull-to-refresh, the gesture feeds distances to
 * the controller, which announces each new state through changed(), and the spinner turns such a
 * state into a look. Gesture input is ignored while the controller is busy. The shake runs on the
 * kit clock; the spinner and the dot use loopPhase and respect Motion::reduced().
 */
#include "app_ui_kit/effects.h"

#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>
#include <QStaticText>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace kit {

// ---- the wallpaper ----

void MatrixRandom::step() { _s = (_s & 0xFFFFFFFFull) * 0xFFFFDA61ull + (_s >> 32); }

// Returns an evenly spread value in 0..n-1; n must be at least 1. A power of two just masks the
// low bits. Other values reject draws from the incomplete last block of the 32-bit range: for n =
// 10, r = 4294967290 gives v = 0, and 4294967290 + 10 exceeds 2^32, so it draws again, while
// 4294967289 is accepted as 9.
quint32 MatrixRandom::nextBelow(quint32 n) {
  if ((n & (n - 1)) == 0) {
    step();
    return quint32(_s) & (n - 1);
  }
  while (true) {
    step();
    const quint64 r = quint32(_s);
    const quint64 v = r % n;
    if (r - v + n <= (1ull << 32)) return quint32(v);
  }
}

// The fixed seed and the order of draws make the pattern repeatable: per column the head and the
// tail, then per cell the digit and, beyond the tail, one more draw. Adding or moving a draw
// changes the glyphs that follow.
QList<MatrixGlyph> matrixGlyphs(int width, int height) {
  QList<MatrixGlyph> out;
  const int columns = int(std::ceil(width / 14.0));
  const int rows = int(std::ceil(height / 16.0));
  if (columns <= 0 || rows <= 0) return out;
  MatrixRandom random(1999);
  out.reserve(columns * rows);
  for (int i = 0; i < columns; ++i) {
    const int head = int(random.nextBelow(quint32(rows)));
    const int tail = int(random.nextBelow(10)) + 4;
    for (int j = 0; j < rows; ++j) {
      MatrixGlyph g{i, j, random.nextBelow(2) == 0, 0};
      // Distance above the head, wrapping round the column. % keeps the sign, hence the added
      // rows: head 2, j 5 and 10 rows give -3, then 7.
      const int d = ((head - j) % rows + rows) % rows;
      if (d == 0) {
        g.level = 10;
      } else if (d > tail) {
        g.level = random.nextBelow(10) == 0 ? 3 : 1;
      } else {
        // Fades to level 1 at the tail's end: with tail 4, d = 1 gives round(5.5) = 6 and d = 4
        // gives 1.
        g.level = std::clamp(int(std::round(7.0 - d * 6.0 / tail)), 1, 7);
      }
      out << g;
    }
  }
  return out;
}

// Qt may skip clearing the background, which holds only while render() fills the whole widget with
// an opaque colour.
MatrixWallpaper::MatrixWallpaper(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QImage MatrixWallpaper::render(QSize size, bool dark) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(dark ? QColor::fromRgba(0xFF0A120B) : QColor::fromRgba(0xFFEDF5EC));
  QPainter p(&image);
  const QColor glyph = dark ? QColor::fromRgba(0xFF41FF6A) : QColor::fromRgba(0xFF14813B);
  QFont font = TextStyle{13, 600}.font();
  p.setFont(font);
  // One laid-out text per glyph and level (at most 16), not one per cell.
  QHash<int, QStaticText> cache;
  for (const MatrixGlyph& g : matrixGlyphs(size.width(), size.height())) {
    // Levels stay at or below 10, so adding 100 keeps the keys of the two digits apart.
    const int key = g.level + (g.one ? 100 : 0);
    auto it = cache.find(key);
    if (it == cache.end()) {
      QStaticText text(g.one ? QStringLiteral("1") : QStringLiteral("0"));
      text.prepare(QTransform(), font);
      it = cache.insert(key, text);
    }
    p.setPen(withAlpha(glyph, g.level / 10.0));
    p.drawStaticText(QPointF(g.column * 14 + 2, g.row * 16), *it);
  }
  return image;
}

void MatrixWallpaper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, render(size(), ThemeData::of(this).isDark()));
}

// ---- the shake ----

AttentionShake::AttentionShake(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  _child->setParent(this);
}

// The frame timer calls back into this widget: it goes with it.
AttentionShake::~AttentionShake() {
  if (_timer) kitClock().cancelTimer(_timer);
}

// Three full sine swings whose 8-pixel reach shrinks linearly to nothing. At t = 1/12 the sine
// peaks and the offset is 11/12 * 8, about 7.3.
qreal AttentionShake::offsetAt(qreal t) {
  if (t >= 1) return 0;
  return (1 - t) * 8 * std::sin(t * 3 * 2 * M_PI);
}

// Starts a shake when active turns on, or when the trigger changes while active. Repeating the
// same values does nothing, and turning inactive lets a running shake finish.
void AttentionShake::setState(bool active, int trigger) {
  const bool shake = active && (!_active || _trigger != trigger);
  _active = active;
  _trigger = trigger;
  if (shake) start();
}

void AttentionShake::start() {
  if (_timer) kitClock().cancelTimer(_timer);
  _startedMs = kitClock().monotonicMs();
  frame();
}

// Each frame arms the next one. Progress is taken from elapsed clock time, not from a frame count,
// so late frames do not stretch the 420 ms.
void AttentionShake::frame() {
  const qreal t = std::min(1.0, (kitClock().monotonicMs() - _startedMs) / 420.0);
  _offset = offsetAt(t);
  place();
  if (t >= 1) {
    // The child is already back at offset 0 here. Clearing the id keeps start() and the destructor
    // from cancelling a timer that has fired.
    _timer = 0;
    return;
  }
  _timer = kitClock().startTimer(std::chrono::milliseconds(16), [this] { frame(); });
}

void AttentionShake::place() { _child->setGeometry(QRectF(_offset, 0, width(), height()).toRect()); }
bool AttentionShake::hasHeightForWidth() const { return true; }
int AttentionShake::heightForWidth(int w) const {
  return _child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height();
}
QSize AttentionShake::sizeHint() const { return _child->sizeHint(); }
void AttentionShake::resizeEvent(QResizeEvent*) { place(); }

// ---- pull to refresh ----

void PullToTitleController::set(PullToTitleState s) {
  if (s == _state) return;
  _state = s;
  emit changed(_state);
}

void PullToTitleController::publishPull(qreal pull) {
  if (_state.busy || pull == _state.pull) return;
  set({pull, false});
}

// Holds the busy state around the task and does nothing if one is already running. The function is
// taken by value so that it lives in the coroutine frame: a lambda's captures must outlast the
// await.
QCoro::Task<> PullToTitleController::run(std::function<QCoro::Task<>()> task) {
  if (_state.busy) co_return;
  set({0, true});
  const qint64 started = kitClock().monotonicMs();
  std::exception_ptr failure;
  try {
    QCoro::Task<> running = task();
    co_await std::move(running);
  } catch (...) {
    // Kept for later, because C++ forbids co_await inside a handler and the busy state must be
    // cleared before the error travels on.
    failure = std::current_exception();
  }
  // Keeps busy showing for at least 600 ms: a task that took 150 ms waits another 450, one that
  // took 700 does not wait.
  const qint64 rest = 600 - (kitClock().monotonicMs() - started);
  if (rest > 0) {
    auto wait = kitClock().sleep(std::chrono::milliseconds(rest));
    co_await wait;
  }
  set({0, false});
  if (failure) std::rethrow_exception(failure);
}

void PullToTitleGesture::scrollStarted() {
  if (_controller->state().busy) return;
  _peak = 0;
}

void PullToTitleGesture::pulledTo(qreal pull) {
  if (_controller->state().busy) return;
  _pull = std::max(0.0, pull);
  _peak = std::max(_peak, _pull);
  _controller->publishPull(_pull);
}

// Negative amounts are steps past the top and add up, unlike pulledTo(), which receives the whole
// distance. Steps of -30 and -55 make a pull of 85.
void PullToTitleGesture::overscrolled(qreal amount) {
  if (_controller->state().busy || amount >= 0) return;
  _pull += -amount;
  _peak = std::max(_peak, _pull);
  _controller->publishPull(_pull);
}

void PullToTitleGesture::scrollEnded() {
  if (_controller->state().busy) return;
  // The furthest point counts, not the release point: pulling to 90 and sliding back to 20 still
  // refreshes.
  if (_peak >= 80) {
    _peak = 0;
    _pull = 0;
    // The coroutine runs on after its task object is dropped, so nothing here waits for the
    // refresh.
    auto task = _controller->run(_onRefresh);
    Q_UNUSED(task);
    return;
  }
  _peak = 0;
  _pull = 0;
  _controller->publishPull(0);
}

// ---- title pull spinner ----

TitlePullLook titlePullLook(const PullToTitleState& state, bool busy, qreal fullPull) {
  TitlePullLook look;
  // The order sets the priority: a running refresh first, then the user's pull, then outside work.
  // A pull therefore shows its ring even while busy is true. A pull of 40 with fullPull 80 gives
  // fill 0.5 and half a turn backwards; tiny pulls still show 5 percent.
  if (state.busy) {
    look.kind = TitlePullLook::Kind::busy;
  } else if (state.pull > 0 && fullPull > 0) {
    const qreal p = std::clamp(state.pull / fullPull, 0.0, 1.0);
    look.kind = TitlePullLook::Kind::ring;
    look.fill = std::max(p, 0.05);
    look.rotation = -p * 2 * M_PI;
  } else if (busy) {
    look.kind = TitlePullLook::Kind::busy;
  }
  return look;
}

AppBarTitlePullSpinner::AppBarTitlePullSpinner(int gap, qreal fullPull, QWidget* parent)
    : QWidget(parent), _gap(gap), _fullPull(fullPull) {
  setObjectName("titlePullSpinner");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppBarTitlePullSpinner::setState(const PullToTitleState& state) {
  if (state == _state) return;
  _state = state;
  refresh();
}

void AppBarTitlePullSpinner::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  refresh();
}

void AppBarTitlePullSpinner::refresh() {
  const bool spinning = look().kind == TitlePullLook::Kind::busy;
  // Only one loop exists at a time. With reduced motion none is started and the spinner is painted
  // at a still phase.
  if (spinning && !_spin && !Motion::reduced()) {
    _spin = loopPhase(this, 1000, [this](qreal phase) {
      _phase = phase;
      update();
    });
  } else if (!spinning && _spin) {
    _spin->stop();
    _spin->deleteLater();
    _spin = nullptr;
  }
  // The size hint drops to zero when there is nothing to show, so the layout must be told as well.
  updateGeometry();
  update();
}

QSize AppBarTitlePullSpinner::sizeHint() const {
  if (look().kind == TitlePullLook::Kind::nothing) return QSize(0, 0);
  return QSize(_gap + 16, 16);
}

void AppBarTitlePullSpinner::paintEvent(QPaintEvent*) {
  const TitlePullLook l = look();
  if (l.kind == TitlePullLook::Kind::nothing) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = 16;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF box(rtl ? width() - _gap - s : _gap, (height() - s) / 2, s, s);
  const QColor accent = ThemeData::of(this).colors.primary;
  if (l.kind == TitlePullLook::Kind::busy) {
    paintSpinner(p, box, accent, _phase, 2);
    return;
  }
  p.translate(box.center());
  p.rotate(l.rotation * 180 / M_PI);
  QPen pen(accent, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise. The arc starts at the top and the
  // minus sign fills it clockwise; fill 0.5 gives -2880. The 1-pixel inset keeps the 2-pixel
  // stroke inside the box.
  p.drawArc(QRectF(-s / 2 + 1, -s / 2 + 1, s - 2, s - 2), 90 * 16, -int(l.fill * 360 * 16));
}

PulsingDot::PulsingDot(std::optional<QColor> borderColor, QWidget* parent) : QWidget(parent), _border(borderColor) {
  setFixedSize(20, 20);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  followMotion();
}

// The ring lives in the first 55 percent of the loop, growing from diameter 8 towards 20 while its
// alpha falls from 0.35 to 0. For the rest, as at v = 0.7, there is no ring.
std::optional<PulsingDot::Ring> PulsingDot::ringAt(qreal v) {
  // The standard ease-out: a cubic Bezier through (0, 0) and (0.58, 1).
  static const QEasingCurve easeOut = [] {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
  }();
  const qreal t = std::clamp(v / 0.55, 0.0, 1.0);
  const qreal e = t >= 1 ? 1 : easeOut.valueForProgress(t);
  if (e >= 1) return std::nullopt;
  return Ring{8 + 12 * e, (1 - e) * 0.35};
}

// Reduced motion stops the ring; without it the ring runs again.
void PulsingDot::followMotion() {
  if (Motion::reduced()) {
    if (_loop) _loop->stop();
    _loop = nullptr;
    return;
  }
  if (_loop) return;
  _loop = loopPhase(this, kPeriodMs, [this](qreal v) {
    _value = v;
    update();
  });
}

void PulsingDot::showEvent(QShowEvent*) { followMotion(); }

void PulsingDot::paintEvent(QPaintEvent*) {
  // Checked again on each paint, so a changed motion setting is picked up without a signal.
  followMotion();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QPointF centre = QRectF(rect()).center();
  const QColor primary = AppColors::primaryOf(this);
  if (const std::optional<Ring> ring = _loop ? ringAt(_value) : std::nullopt) {
    p.setBrush(withAlpha(primary, ring->alpha));
    p.drawEllipse(centre, ring->diameter / 2, ring->diameter / 2);
  }
  if (_border) {
    p.setBrush(*_border);
    p.drawEllipse(centre, 4 + 1.5, 4 + 1.5);
  }
  p.setBrush(primary);
  p.drawEllipse(centre, 4, 4);
}

}  // namespace kit
