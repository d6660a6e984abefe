/*
 * Draws the call animations: an ending call that bursts into smoke, and rings and a dotted path
 * while a call waits. The look of each moment is computed from a progress value, so the widgets
 * mostly keep that value and repaint. One-shot runs start at the first show or on a state change.
 * Waiting loops only trigger repaints and take their phase from one common clock, which keeps
 * separate widgets in step. With reduced motion no run or loop is started, and the widgets fall
 * back to a still picture or draw nothing.
 */
#include "ui/video_chat/call_animations.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/call_small_views.h"
#include "ui/video_chat/call_session.h"

namespace app::calls {

namespace {

using namespace std::chrono_literals;

// This QColor constructor ignores the alpha byte, so opacity is set on copies when painting.
const QColor kSmoke(0xFFE9EDF2);

qreal clamp01(qreal v) { return std::clamp<qreal>(v, 0, 1); }

qreal easeOut(qreal t) { return callCurve(CallCurve::easeOut, t); }
qreal easeIn(qreal t) { return callCurve(CallCurve::easeIn, t); }
qreal easeInCubic(qreal t) { return callCurve(CallCurve::easeInCubic, t); }
qreal easeInOutCubic(qreal t) { return callCurve(CallCurve::easeInOutCubic, t); }
// Does not clamp; the callers pass shares that are already within 0..1.
qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }
// The share of t in [from, to].
qreal interval(qreal t, qreal from, qreal to) { return clamp01((t - from) / (to - from)); }

// The direction is in turns, clockwise from the right: 0.74 is about 266 degrees, almost straight
// up. Distance and size are shares of the ball, start and end shares of the whole smoke, and end
// must be greater than start because their difference is a divisor.
struct Puff {
  qreal direction, distance, size, start, end;
};
constexpr Puff kPuffs[] = {
    {0.0, 0.0, 0.5, 0.0, 0.55},    {0.08, 0.3, 0.4, 0.0, 0.7},   {0.42, 0.32, 0.38, 0.03, 0.75},
    {0.74, 0.28, 0.42, 0.0, 0.7},  {0.02, 0.62, 0.32, 0.0, 1.0}, {0.14, 0.78, 0.26, 0.06, 1.0},
    {0.26, 0.58, 0.35, 0.02, 0.95}, {0.37, 0.8, 0.24, 0.1, 1.0},  {0.49, 0.64, 0.31, 0.04, 0.95},
    {0.61, 0.76, 0.27, 0.08, 1.0}, {0.72, 0.56, 0.34, 0.0, 0.9}, {0.84, 0.82, 0.25, 0.12, 1.0},
    {0.93, 0.46, 0.36, 0.03, 0.9},
};

// A run of 0..1 over ms from now, unless motion is reduced (then none).
QVariantAnimation* run(QObject* owner, int ms, std::function<void(qreal)> onValue) {
  if (kit::Motion::reduced()) return nullptr;
  // Linear, because the frame functions apply their own easing to each phase.
  return kit::animate(owner, ms, 0, 1, QEasingCurve::Linear, std::move(onValue));
}

qint64& clockStart() {
  // -1 means that no phase has been asked for yet.
  static qint64 start = -1;
  return start;
}

}  // namespace

QFont callTabularFigures(QFont font) {
  // Replaces only the families; size and weight stay as given.
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI")});
  return font;
}

QEasingCurve callEasingCurve(CallCurve curve) {
  // Indexed by the enum's value, like the table in callCurve, so the order of the rows must follow
  // the enum.
  static const QPointF points[][2] = {
      {{0, 0}, {0.58, 1}}, {{0.42, 0}, {1, 1}}, {{0.55, 0.055}, {0.675, 0.19}}, {{0.645, 0.045}, {0.355, 1}}};
  QEasingCurve c(QEasingCurve::BezierSpline);
  const auto& p = points[int(curve)];
  c.addCubicBezierSegment(p[0], p[1], QPointF(1, 1));
  return c;
}

// The curves are built once and kept, since painting calls this many times per frame. Progress
// outside 0..1 gives the value at the nearer end.
qreal callCurve(CallCurve curve, qreal t) {
  static const QEasingCurve curves[] = {callEasingCurve(CallCurve::easeOut), callEasingCurve(CallCurve::easeIn),
                                        callEasingCurve(CallCurve::easeInCubic), callEasingCurve(CallCurve::easeInOutCubic)};
  return curves[int(curve)].valueForProgress(clamp01(t));
}

// A call that connected for zero time still shows a duration; only an absent value leaves it out.
QString callEndedLabel(const AppLocalizations& l10n, std::optional<std::chrono::milliseconds> connectedFor) {
  if (!connectedFor) return l10n.callEnded();
  return l10n.callEnded() + QStringLiteral(" · ") + kit::formatClockDuration(*connectedFor);
}

QString callEndedLabel(const AppLocalizations& l10n, const CallSession& session) {
  // connectedAt decides whether there is a duration to show, so a call that never connected gets
  // the bare label.
  return callEndedLabel(l10n, session.connectedAt() ? std::optional(session.callDuration()) : std::nullopt);
}

QColor callWaitingAccent(const kit::ColorScheme& colors) { return kit::lerpColor(colors.primary, Qt::white, 0.25); }

// The first call from any widget sets the common zero. With a period of 1300 ms, 3000 ms later
// gives 3000 % 1300 = 400, a phase of about 0.31. The minimum of 1 keeps a zero period from
// dividing by zero.
qreal CallCardClock::phase(std::chrono::milliseconds period) {
  const qint64 now = kit::kitClock().monotonicMs();
  if (clockStart() < 0) clockStart() = now;
  const qint64 p = std::max<qint64>(1, period.count());
  return qreal((now - clockStart()) % p) / qreal(p);
}

void CallCardClock::resetForTest() { clockStart() = -1; }

// Draws nothing at either end of the progress, so callers can pass 0 or 1 freely. Lengths scale
// with the ball, which is the canvas's shorter side when none is given.
void paintCallSmoke(QPainter& p, const QRectF& canvas, qreal t, std::optional<qreal> ball) {
  if (t <= 0 || t >= 1) return;
  const qreal b = ball ? *ball : std::min(canvas.width(), canvas.height());
  const QPointF c = canvas.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shock ring lives in the first 45% only. At t = 0.225, a is 0.5: opacity 0.35 and a line of
  // 0.02 balls, while the radius is on its way from 0.3 to 0.85 balls.
  const qreal a = clamp01(t / 0.45);
  if (a < 1) {
    QColor ring = kSmoke;
    ring.setAlphaF(float(0.7 * (1 - a)));
    p.setPen(QPen(ring, 0.04 * b * (1 - a)));
    p.setBrush(Qt::NoBrush);
    const qreal r = (easeOut(a) * 0.55 + 0.3) * b;
    p.drawEllipse(c, r, r);
  }
  p.setPen(Qt::NoPen);
  for (const Puff& puff : kPuffs) {
    // Each puff runs on its own share of the time, which staggers the cloud.
    const qreal g = clamp01((t - puff.start) / (puff.end - puff.start));
    if (g <= 0 || g >= 1) continue;
    const qreal h = kit::easeOutCubic(g);
    const qreal angle = puff.direction * 2 * M_PI;
    // The outward move is eased and slows down, while the rise of up to 0.18 balls is steady, so
    // puffs keep floating after they have spread.
    const QPointF centre = c + QPointF(std::cos(angle) * puff.distance * b * h,
                                       std::sin(angle) * puff.distance * b * h - 0.18 * b * g);
    const qreal radius = puff.size * b * (0.45 + 0.55 * h);
    // Rises to 0.7 in the first 15% of the puff's life, then fades to nothing. Both branches give
    // 0.7 at the join, so there is no jump.
    const qreal opacity = g < 0.15 ? 0.7 * (g / 0.15) : 0.7 * (1 - easeIn((g - 0.15) / 0.85));
    // The normal blur of sigma 0.45 × radius, as a radial fall-off.
    const qreal sigma = 0.45 * radius;
    // For a radius of 10, sigma is 4.5 and the gradient reaches 19: solid up to 5.5, half at 10,
    // clear at the rim.
    const qreal outer = radius + 2 * sigma;
    QRadialGradient fill(centre, outer);
    QColor solid = kSmoke, clear = kSmoke;
    solid.setAlphaF(float(opacity));
    clear.setAlphaF(0);
    QColor half = kSmoke;
    half.setAlphaF(float(opacity / 2));
    fill.setColorAt(0, solid);
    fill.setColorAt(std::max<qreal>(0, (radius - sigma) / outer), solid);
    fill.setColorAt(radius / outer, half);
    fill.setColorAt(1, clear);
    p.setBrush(fill);
    p.drawEllipse(centre, outer, outer);
  }
  p.restore();
}

// ---- farewell ----

CallFarewell::Frame CallFarewell::frameAt(qreal t) {
  // A short swell to 1.1, then a collapse to 0.2. At t = 0.35 the avatar is half faded and the
  // smoke is at 0.1875, so the smoke already covers the disappearance. From 0.45 on the avatar is
  // invisible and its scale no longer matters.
  Frame f;
  if (t < 0.2) {
    f.scale = lerp(1.0, 1.1, easeOut(t / 0.2));
  } else if (t < 0.45) {
    f.scale = lerp(1.1, 0.2, easeInCubic((t - 0.2) / 0.25));
  } else {
    f.scale = 0.2;
  }
  f.opacity = 1 - interval(t, 0.25, 0.45);
  f.smoke = interval(t, 0.2, 1.0);
  return f;
}

CallFarewell::CallFarewell(QString name, QString url, qreal size, std::optional<kit::ColorScheme> scheme, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _url(url.trimmed()), _size(size), _scheme(std::move(scheme)) {
  setObjectName(QStringLiteral("CallFarewell"));
  // Clicks pass to the parent, which lets the scene end the farewell wherever it is clicked.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Covers the avatar alone. A parent that wants the smoke unclipped must give the widget more room.
QSize CallFarewell::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void CallFarewell::setProgress(qreal t) {
  // Counts as started, so a later show does not begin a run over the value set here.
  _started = true;
  delete _run;
  _t = clamp01(t);
  update();
}

// Runs once: hiding and showing the widget again does not replay it.
void CallFarewell::showEvent(QShowEvent*) {
  if (_started) return;
  _started = true;
  _run = run(this, kMs, [this](qreal t) {
    _t = t;
    update();
  });
}

void CallFarewell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme colors = _scheme ? *_scheme : kit::ThemeData::of(this).colors;
  const QRectF box = QRectF(rect());
  const QPointF c = box.center();
  // Reduced motion (no run): the still avatar.
  const Frame f = _run || _t > 0 ? frameAt(_t) : Frame{};
  if (f.opacity > 0) {
    p.save();
    p.setOpacity(f.opacity);
    // Moving the origin to the centre first makes the avatar shrink towards its middle.
    p.translate(c);
    p.scale(f.scale, f.scale);
    paintCallAvatar(p, QPointF(-_size / 2, -_size / 2), _size, _name, _url, colors, false);
    p.restore();
  }
  // The smoke's base is the avatar's size; it may reach past it when the widget is larger.
  paintCallSmoke(p, box, f.smoke, _size);
}

// ---- puff ----

qreal CallPuff::ballFor(QSizeF size) {
  // Half the shorter side, held within 56 to 160 but never larger than that side: 400 × 300 gives
  // 150, 80 × 60 gives 56, and 40 × 40 gives 40.
  const qreal shortest = std::min(size.width(), size.height());
  return std::min(std::clamp<qreal>(shortest / 2, 56, 160), shortest);
}

CallPuff::Frame CallPuff::frameAt(qreal t, QSizeF size) {
  Frame f;
  const qreal ball = ballFor(size);
  // At least 1, because it is a divisor below and the widget may be empty.
  const qreal shortest = std::max<qreal>(1, std::min(size.width(), size.height()));
  // In the first third the rectangle closes into a circle of the ball's size. For 400 × 300 the
  // clip goes to 150 × 150 with radius 75, and the content scales to 150 / 300 = 0.5.
  const qreal collapse = easeInOutCubic(interval(t, 0, 0.33));
  f.clip = QSizeF(lerp(size.width(), ball, collapse), lerp(size.height(), ball, collapse));
  f.clipRadius = lerp(0, ball / 2, collapse);
  f.contentScale = lerp(1, ball / shortest, collapse);
  f.scale = t < 0.33 ? 1 : (t < 0.5 ? lerp(1, 0.2, easeInCubic((t - 0.33) / 0.17)) : 0.2);
  f.opacity = 1 - interval(t, 0.36, 0.5);
  f.smoke = interval(t, 0.3, 1.0);
  // The opacity has reached zero at this same point, so dropping the content is not visible.
  f.content = t < 0.5;
  return f;
}

CallPuff::CallPuff(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  setObjectName(QStringLiteral("CallPuff"));
  if (_child) _child->setParent(this);
}

void CallPuff::setProgress(qreal t) {
  _started = true;
  delete _run;
  _t = clamp01(t);
  apply();
}

void CallPuff::showEvent(QShowEvent*) {
  if (_started) return;
  _started = true;
  _run = run(this, kMs, [this](qreal t) {
    _t = t;
    apply();
  });
  // Applied at once, so the child is hidden before the first step, or shown when no run was
  // started.
  apply();
}

// While the puff runs the child is drawn here, scaled and clipped; with
// reduced motion it is shown as it is.
void CallPuff::apply() {
  const bool animating = _run || _t > 0;
  if (_t >= 0.5 && !_dropped) {
    // Dropped for good: moving the progress back below 0.5 does not bring the content back.
    _dropped = true;
    // Deferred, since this can run while events of the child are still being handled.
    if (_child) _child->deleteLater();
  }
  if (_child) {
    _child->setGeometry(rect());
    // Hidden while animating, or the live child would cover the drawn copy; render also works on a
    // hidden widget.
    _child->setVisible(!animating);
  }
  update();
}

void CallPuff::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

void CallPuff::paintEvent(QPaintEvent*) {
  // Outside the animation the child paints itself.
  if (!(_run || _t > 0)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF size = QSizeF(this->size());
  const Frame f = frameAt(_t, size);
  const QPointF c = QRectF(rect()).center();
  if (f.content && _child && !_dropped) {
    // Taken in device pixels, so the copy stays sharp on scaled screens.
    QPixmap shot(this->size() * devicePixelRatioF());
    shot.setDevicePixelRatio(devicePixelRatioF());
    shot.fill(Qt::transparent);
    // DrawChildren without the window background keeps uncovered areas transparent.
    _child->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    p.save();
    p.setOpacity(f.opacity);
    p.translate(c);
    p.scale(f.scale, f.scale);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(-f.clip.width() / 2, -f.clip.height() / 2, f.clip.width(), f.clip.height()), f.clipRadius,
                        f.clipRadius);
    // Set before the content scale, because the clip is measured in widget units and would
    // otherwise shrink a second time.
    p.setClipPath(clip);
    p.scale(f.contentScale, f.contentScale);
    p.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), shot);
    p.restore();
  }
  // Painted after the restore, so the content's clip and fading opacity do not touch the smoke.
  paintCallSmoke(p, QRectF(rect()), f.smoke, ballFor(size));
}

// ---- caption and scene ----

namespace {

// Used by both the size hint and the painting, which keeps the measured and drawn text alike.
kit::TextStyle captionStyle(const QWidget* w) {
  return kit::textThemeOf(w).bodyMedium.withColor(kit::withAlpha(Qt::white, 0.7));
}

}  // namespace

CallEndedCaption::CallEndedCaption(std::shared_ptr<CallSession> session, QWidget* parent)
    : QWidget(parent), _session(std::move(session)) {
  setObjectName(QStringLiteral("CallEndedCaption"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(_session.get(), &CallSession::changed, this, qOverload<>(&QWidget::update));
}

QString CallEndedCaption::text() const { return callEndedLabel(textsFor(this), *_session); }

QSize CallEndedCaption::sizeHint() const {
  const QFontMetricsF m(callTabularFigures(captionStyle(this).font()));
  // The 2 leaves slack, so that rounding does not make the painting shorten a text that fits.
  return QSize(int(std::ceil(m.horizontalAdvance(text()))) + 2, int(std::ceil(m.height())));
}

void CallEndedCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::TextStyle s = captionStyle(this);
  p.setFont(callTabularFigures(s.font()));
  p.setPen(s.color);
  p.drawText(rect(), Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, width()));
}

CallFarewellScene::CallFarewellScene(std::shared_ptr<CallSession> session, qreal size, QWidget* parent)
    : QWidget(parent), _session(std::move(session)) {
  setObjectName(QStringLiteral("CallFarewellScene"));
  // Read once here; unlike the caption, the name does not follow later changes of the session.
  const QString resolved = !_session->shownName().isEmpty() ? _session->shownName() : _session->initParams().peerName;
  _name = resolved.trimmed();
  const QString avatar =
      !_session->shownAvatarUrl().isEmpty() ? _session->shownAvatarUrl() : _session->initParams().peerAvatarUrl;
  // The avatar gets a placeholder name, but `_name` stays empty, and that is how the layout knows
  // to leave out the name row.
  _farewell = new CallFarewell(_name.isEmpty() ? textsFor(this).noName() : _name, avatar, size, std::nullopt, this);
  _caption = new CallEndedCaption(_session, this);
}

namespace {

const kit::TextStyle kSceneName{26, 600, Qt::white};

}  // namespace

// The column: the avatar, 24 and the name (when there is one), 8 and the caption, centred.
void CallFarewellScene::resizeEvent(QResizeEvent*) {
  const qreal avatar = _farewell->sizeHint().height();
  const qreal nameH = _name.isEmpty() ? 0 : 24 + QFontMetricsF(kSceneName.font()).height();
  const qreal captionH = _caption->sizeHint().height();
  // With a height of 800, an avatar of 120, a name of 30 and a caption of 17, the column is 120 +
  // 54 + 8 + 17 = 199 high and starts at 300.5.
  const qreal top = (height() - (avatar + nameH + 8 + captionH)) / 2;
  // Kept for paintEvent, which places the name below the avatar from the same value.
  _avatarTop = top;
  // Room for the smoke: 1.3 avatars on each side of the centre. The farthest puff reaches 0.82 +
  // 1.9 × 0.25 = 1.295 before its upward drift.
  const int side = int(avatar * 2.6);
  _farewell->setGeometry(int(width() / 2.0 - side / 2.0), int(top + avatar / 2 - side / 2.0), side, side);
  _caption->setGeometry(24, int(top + avatar + nameH + 8), std::max(0, width() - 48), int(captionH));
}

void CallFarewellScene::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (_name.isEmpty()) return;
  const qreal avatar = _farewell->sizeHint().height();
  const QRectF box(24, _avatarTop + avatar + 24, width() - 48, QFontMetricsF(kSceneName.font()).height());
  kit::paintText(p, box, _name, kSceneName, Qt::AlignHCenter | Qt::AlignTop);
}

// Both children let the mouse through, so a release anywhere in the scene arrives here.
void CallFarewellScene::mouseReleaseEvent(QMouseEvent*) { _session->skipFarewell(); }

// ---- rings ----

CallCardRings::CallCardRings(QWidget* avatar, qreal avatarSize, QWidget* parent)
    : QWidget(parent), _avatar(avatar), _size(avatarSize) {
  setObjectName(QStringLiteral("CallCardRings"));
  _avatar->setParent(this);
  // Fixed from the avatar's size hint at this moment; a later change of the hint does not resize
  // the widget.
  setFixedSize(sizeHint());
}

QSize CallCardRings::sizeHint() const {
  const QSize a = _avatar->sizeHint();
  // The widest ring has half the avatar size plus kReach as its radius, so it needs kReach on both
  // sides.
  const int reach = int(std::ceil(_size)) + 2 * kReach;
  return QSize(std::max(a.width(), reach), std::max(a.height(), reach));
}

void CallCardRings::setActive(bool active) {
  _active = active;
  const bool run = active && !kit::Motion::reduced();
  if (run && !_ticker) {
    // The loop's own phase is ignored: it only asks for repaints, and the common clock decides
    // where the rings are.
    _ticker = kit::loopPhase(this, 1000, [this](qreal) { update(); });
  } else if (!run && _ticker) {
    delete _ticker;
    // One last repaint clears the rings that are still on screen.
    update();
  }
}

void CallCardRings::resizeEvent(QResizeEvent*) {
  const QSize a = _avatar->sizeHint();
  _avatar->setGeometry((width() - a.width()) / 2, (height() - a.height()) / 2, a.width(), a.height());
}

void CallCardRings::paintEvent(QPaintEvent*) {
  if (!_ticker) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor accent = callWaitingAccent(kit::ThemeData::of(this).colors);
  const QPointF c = QRectF(rect()).center();
  const qreal phase = CallCardClock::phase(2s);
  // Two rings half a period apart: at phase 0.25 they are at 0.25 and 0.75 of the way, with
  // opacities 0.45 and 0.15. A ring has faded out when it wraps, so its restart at the avatar's
  // edge does not flash.
  for (const qreal offset : {0.0, 0.5}) {
    const qreal m = std::fmod(offset + phase, 1.0);
    const qreal r = _size / 2 + kReach * m;
    p.setBrush(kit::withAlpha(accent, 0.6 * (1 - m)));
    p.drawEllipse(c, r, r);
  }
}

// ---- path ----

std::optional<CallPathGeometry> callPathGeometry(qreal width) {
  // A width of 200 gives the points 17, 100.5 and 184, with segments from 25 to 91.5 and from
  // 109.5 to 173. Narrower than 72 there is no path at all.
  if (width < 72) return std::nullopt;
  CallPathGeometry g;
  g.start = 17;
  g.end = width - 16;
  g.middle = (g.start + g.end) / 2;
  g.leftFrom = 25;
  g.leftTo = g.middle - 9;
  g.rightFrom = g.middle + 9;
  g.rightTo = g.end - 11;
  return g;
}

qreal callPathFade(CallCardMotion motion, qreal linked) {
  if (motion != CallCardMotion::connected) return 1;
  // Stays full until 45% of the link run, so the lit path can be seen before it fades out.
  return 1 - easeIn(clamp01((linked - 0.45) / 0.55));
}

CallCardPath::CallCardPath(CallCardMotion motion, QWidget* parent) : QWidget(parent), _motion(motion) {
  setObjectName(QStringLiteral("CallCardPath"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Passing idle as the previous state means that a path created as connected does not play the
  // link run.
  follow(CallCardMotion::idle);
}

void CallCardPath::setMotion(CallCardMotion motion) {
  if (motion == _motion) return;
  const CallCardMotion previous = _motion;
  // Set before follow, which reads the new state from the field.
  _motion = motion;
  follow(previous);
  update();
}

void CallCardPath::follow(CallCardMotion previous) {
  const bool motionAllowed = !kit::Motion::reduced();
  const bool waits = motionAllowed && (_motion == CallCardMotion::creating || _motion == CallCardMotion::ringing);
  if (waits && !_ticker) {
    _ticker = kit::loopPhase(this, 1000, [this](qreal) { update(); });
  } else if (!waits && _ticker) {
    delete _ticker;
  }
  // Leaving the connected state resets the run, so the next connection starts from zero.
  if (_motion != CallCardMotion::connected) {
    delete _link;
    _linking = false;
    _linked = 0;
  } else if (previous == CallCardMotion::ringing && motionAllowed) {
    delete _link;
    _linked = 0;
    // Stays true after the run has ended; from then on the fade of zero keeps the path hidden.
    _linking = true;
    _link = kit::animate(this, kLinkMs, 0, 1, QEasingCurve::Linear, [this](qreal v) {
      _linked = v;
      update();
    });
  }
}

// Nothing is painted when idle, when too narrow, with reduced motion or once the link has faded
// out.
bool CallCardPath::paints() const {
  if (!callPathGeometry(width())) return false;
  if (!_ticker && !_linking) return false;
  return callPathFade(_motion, _linked) > 0;
}

void CallCardPath::paintEvent(QPaintEvent*) {
  if (!paints()) return;
  const CallPathGeometry g = *callPathGeometry(width());
  const qreal b = callPathFade(_motion, _linked);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Mirrored as a whole, so the geometry below can always run from left to right.
  if (layoutDirection() == Qt::RightToLeft) {
    p.translate(width(), 0);
    p.scale(-1, 1);
  }
  const qreal y = height() / 2.0;
  const QColor accent = callWaitingAccent(kit::ThemeData::of(this).colors);
  const QColor base = kit::withAlpha(Qt::white, 0.25 * b);
  const QColor lit = kit::withAlpha(accent, 0.9 * b);
  const bool sweeping = _ticker && _motion != CallCardMotion::connected;
  // The head travels to about 1.81 segment lengths. The tail of 0.45 has left the last dot at
  // 1.45, which is phase 0.8, so the last 260 ms of each 1300 ms sweep stay dark.
  const qreal s = sweeping ? CallCardClock::phase(1300ms) * 1.45 * 1.25 : -1;
  auto segment = [&](qreal from, qreal to, bool lightUp, bool swept) {
    const qreal length = to - from;
    // Happens at the narrowest width: at 72 the right segment would run from 45.5 to 45.
    if (length <= 0) return;
    // Dots sit at least 7 apart and fill the segment end to end: a length of 66.5 gives n = 9, so
    // ten dots about 7.4 apart.
    const int n = int(std::floor(length / 7));
    for (int i = 0; i <= n; ++i) {
      // A segment shorter than 7 has a single dot, and i / n would divide by zero.
      const qreal x = n == 0 ? from : from + length * i / n;
      QColor colour = base;
      qreal radius = 1.4;
      if (lightUp) {
        colour = lit;
      } else if (swept && n > 0) {
        // The distance behind the head. At 0.225 the dot is half lit with a radius of 1.85; dots
        // ahead of the head have a negative value and stay plain.
        const qreal e = s - qreal(i) / n;
        if (e >= 0 && e < 0.45) {
          const qreal f = 1 - e / 0.45;
          colour = kit::lerpColor(base, kit::withAlpha(accent, b), f);
          radius = 1.4 + 0.9 * f;
        }
      }
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawEllipse(QPointF(x, y), radius, radius);
    }
  };
  const bool leftLit = _motion == CallCardMotion::ringing || _motion == CallCardMotion::connected;
  const bool rightLit = _motion == CallCardMotion::connected;
  // The sweep runs on the segment being waited for: the left one while creating, the right one
  // while ringing, when the left is already lit.
  segment(g.leftFrom, g.leftTo, leftLit, sweeping && _motion == CallCardMotion::creating);
  segment(g.rightFrom, g.rightTo, rightLit, sweeping && _motion == CallCardMotion::ringing);

  auto dot = [&](qreal x, qreal r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), r, r);
  };
  auto ring = [&](qreal x, qreal r, const QColor& c) {
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x, y), r, r);
  };
  const QColor accentB = kit::withAlpha(accent, b);
  dot(g.start, 3, accentB);
  if (leftLit) {
    dot(g.middle, 4, accentB);
  } else {
    // Half the 1.5 line lies outside the radius, so 3.25 reaches 4 and matches the filled dot. The
    // end ring of 5.25 matches the dot of 6 in the same way.
    ring(g.middle, 3.25, base);
  }
  if (_motion == CallCardMotion::connected) {
    dot(g.end, 6, accentB);
  } else if (_motion == CallCardMotion::ringing) {
    if (_ticker) {
      const qreal f = CallCardClock::phase(2s);
      // Grows from 6 to 13 while fading out, within the 16 kept free at that end. Drawn first, so
      // the ring and its centre stay on top.
      dot(g.end, 6 + 7 * f, kit::withAlpha(accent, (1 - f) * 0.45 * b));
    }
    ring(g.end, 5.25, accentB);
    dot(g.end, 2, accentB);
  } else {
    ring(g.end, 5.25, base);
  }
}

}  // namespace app::calls
