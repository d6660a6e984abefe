/*
 * Paints the small call widgets directly with QPainter; apart from the name pill inside the
 * camera-off card, they have no child widgets. Every avatar goes through one paint function, which
 * asks the shared avatar cache for a picture and otherwise draws an initial, and the widgets that
 * show one repaint when the cache signals a change. Animations only store a number and request a
 * repaint; the paint code derives positions and opacities from it. Sizing rules that need no
 * widget are free functions, so hints, painting and placement share the same arithmetic.
 */
#include "ui/calls/call_small_views.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/paint.h"

namespace app::calls {

// ---- status dots ----

CallStatusDots::CallStatusDots(kit::TextStyle style, QWidget* parent) : QWidget(parent), _style(std::move(style)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedWidth(kWidth);
  _timer = kit::kitClock().startTimer(std::chrono::milliseconds(kStepMs), [this] { tick(); });
}

// The pending callback captures this, so it must be cancelled before the object goes away. _timer
// holds the newest id because tick() stores each one it starts.
CallStatusDots::~CallStatusDots() { kit::kitClock().cancelTimer(_timer); }

QString CallStatusDots::text() const { return QString(_step, QLatin1Char('.')); }

QSize CallStatusDots::sizeHint() const {
  const QFontMetricsF metrics(_style.scaledFor(this).font());
  const qreal line = _style.lineHeight > 0 ? _style.size * _style.lineHeight : metrics.height();
  return QSize(kWidth, int(std::ceil(line)));
}

// Arms the next step first, ahead of the early return, so the dots keep counting while hidden and
// show the current step when they reappear.
void CallStatusDots::tick() {
  _timer = kit::kitClock().startTimer(std::chrono::milliseconds(kStepMs), [this] { tick(); });
  _step = (_step + 1) % 4;
  if (!isVisible()) return;  // nothing to redraw while hidden
  // A fade still running would go on writing _fade after the reset below. Steps are 450 ms apart
  // and a fade takes 200, so normally it has already ended.
  if (_fadeAnimation) _fadeAnimation->stop();
  _fade = 0;
  _fadeAnimation = kit::animate(this, 200, 0, 1, QEasingCurve::Linear, [this](qreal v) {
    _fade = v;
    update();
  });
  update();
}

void CallStatusDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::TextStyle style = _style.scaledFor(this);
  const Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
  if (_fade < 1) {
    // Adding 3 modulo 4 steps back by one without going negative: at step 0 the text fading out is
    // step 3, "...", while the empty text fades in.
    p.setOpacity(1 - _fade);
    kit::paintText(p, rect(), QString((_step + 3) % 4, QLatin1Char('.')), style, align);
  }
  p.setOpacity(_fade);
  kit::paintText(p, rect(), text(), style, align);
}

// ---- avatars ----

CallAvatarLook callAvatarLook(const QString& name, const QString& url, qreal size) {
  // A URL of spaces counts as none, so the cache is not asked for it. The cache lookup takes a
  // radius, hence half the size.
  const QString trimmed = url.trimmed();
  if (!trimmed.isEmpty() && kit::avatarLookFor(trimmed, size / 2).kind == kit::AvatarLook::Kind::picture) {
    return {true, {}};
  }
  return {false, kit::firstGrapheme(name)};
}

CallAvatarLook paintCallAvatar(QPainter& p, QPointF topLeft, qreal size, const QString& name, const QString& url,
                               const kit::ColorScheme& colors, bool withShadow) {
  const QRectF box(topLeft, QSizeF(size, size));
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (withShadow) {
    // Blur 10 spread 2 as a few soft rings of black at 20 % in all.
    p.setPen(Qt::NoPen);
    // Five overlapping discs grow the circle by 12, 10, 8, 6 and 4. Each has alpha int(10.2) = 10,
    // so the shadow is darkest next to the avatar, where all of them overlap. Widgets that paint
    // an avatar need 12 of room on each side to show it whole.
    for (int i = 5; i >= 1; --i) {
      p.setBrush(QColor(0, 0, 0, int(255 * 0.2 / 5)));
      const qreal grow = 2 + i * 2;
      p.drawEllipse(box.adjusted(-grow, -grow, grow, grow));
    }
  }
  QPainterPath circle;
  circle.addEllipse(box);
  const QString trimmed = url.trimmed();
  CallAvatarLook look{false, kit::firstGrapheme(name)};
  kit::AvatarLook picture;
  if (!trimmed.isEmpty()) picture = kit::avatarLookFor(trimmed, size / 2);
  // The clip comes after the shadow, which lies outside the circle and would otherwise be cut
  // away.
  p.setClipPath(circle);
  // A look of the picture kind can still carry a null image; the initial is drawn then, so the
  // circle is never left empty.
  if (picture.kind == kit::AvatarLook::Kind::picture && !picture.picture.isNull()) {
    look = {true, {}};
    p.drawImage(box, picture.picture);
  } else {
    p.fillRect(box, colors.primary);
    kit::TextStyle style;
    style.size = size / 2;
    style.weight = 600;
    style.color = colors.onPrimary;
    kit::paintText(p, box, look.initial, style, Qt::AlignCenter);
  }
  p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colors.primary, 2));
  // The 2-wide pen is centred on its path, so moving the path in by 1 keeps the outer edge of the
  // border exactly on the circle.
  p.drawEllipse(box.adjusted(1, 1, -1, -1));
  p.restore();
  return look;
}

namespace {

// Repaints the widget when the shared avatar cache reports a picture.
void repaintOnPictures(QWidget* w) {
  // Passing w as the context object makes Qt drop the connection when the widget is destroyed. The
  // signal is not filtered by URL, so a change to another picture also repaints this widget.
  QObject::connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, w, [w] { w->update(); });
}

}  // namespace

CallAvatar::CallAvatar(QString name, QString url, qreal size, std::optional<kit::ColorScheme> scheme, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _url(url.trimmed()), _size(size), _scheme(std::move(scheme)) {
  repaintOnPictures(this);
  setFixedSize(sizeHint());
}

CallAvatarLook CallAvatar::look() const { return callAvatarLook(_name, _url, _size); }

// The shadow reaches 12 past the circle.
QSize CallAvatar::sizeHint() const { return QSize(int(std::ceil(_size)) + 24, int(std::ceil(_size)) + 24); }

void CallAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A scheme given at construction wins; otherwise the theme is looked up on each paint.
  const kit::ColorScheme colors = _scheme ? *_scheme : kit::ThemeData::of(this).colors;
  paintCallAvatar(p, QPointF(12, 12), _size, _name, _url, colors);
}

// Gives up space in stages, padding first, then rings, then avatar. With the standard sizes,
// height 300 keeps the 280 rings and leaves 20 of top padding; 200 shrinks the rings to 200 with
// the avatar still 120; 100 gives an avatar of 76. At 50 the avatar stops at 56 and the box is 56
// too, taller than the bound. avatarSize must be at least 56, or the clamp has its limits
// reversed.
WaitingAvatarFit waitingAvatarFit(std::optional<qreal> maxHeight, qreal avatarSize, qreal waveSize) {
  const qreal full = waveSize + 60;  // 340 for the standard sizes
  if (!maxHeight || !std::isfinite(*maxHeight) || *maxHeight >= full) return {avatarSize, full, 30, waveSize};
  const qreal h = *maxHeight;
  if (h >= waveSize) return {avatarSize, h, std::min<qreal>(h - waveSize, 30), waveSize};
  const qreal avatar = std::clamp<qreal>(h - 24, 56, avatarSize);
  const qreal box = std::max(h, avatar);
  return {avatar, box, 0, box};
}

// The rings share one wave, about a third of a cycle apart, and fade as they grow. For avatar 120,
// rings 280 and value 0.5, ring 1 has t = 0.83, so diameter 252.8 and opacity 0.051. The value
// must not be negative, because fmod keeps the sign and the ring would shrink inside the avatar.
WaitingRing waitingRing(int k, qreal value, qreal avatar, qreal rings) {
  static constexpr qreal kPhases[3] = {0, 0.33, 0.66};
  const qreal t = std::fmod(value + kPhases[std::clamp(k, 0, 2)], 1.0);
  return {avatar + (rings - avatar) * t, (1 - t) * 0.3};
}

WaitingCallAvatar::WaitingCallAvatar(QString name, QString url, std::optional<kit::ColorScheme> scheme,
                                     QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _url(url.trimmed()), _scheme(std::move(scheme)) {
  repaintOnPictures(this);
  // The width stays at the ring size while the height may be squeezed by the layout; fit() then
  // adapts the drawing to it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void WaitingCallAvatar::setWaveValue(qreal value) {
  _wave = value;
  update();
}

WaitingAvatarFit WaitingCallAvatar::fit() const {
  // The height the layout gave is the bound; before layout there is none.
  return waitingAvatarFit(height() > 0 ? std::optional<qreal>(height()) : std::nullopt);
}

QRectF WaitingCallAvatar::avatarRect() const {
  const WaitingAvatarFit f = fit();
  const qreal centre = width() / 2.0;
  // The same centre as the rings in paintEvent; the two must change together. At the full fit it
  // is 30 + 140 = 170 from the top.
  const qreal ringCentreY = f.topPadding + f.rings / 2;
  return QRectF(centre - f.avatar / 2, ringCentreY - f.avatar / 2, f.avatar, f.avatar);
}

// Uses the unbounded fit, 280 by 340, and not the current height, so a squeezed widget still asks
// for its full size.
QSize WaitingCallAvatar::sizeHint() const {
  const WaitingAvatarFit f = waitingAvatarFit(std::nullopt);
  return QSize(int(f.rings), int(f.boxHeight));
}

void WaitingCallAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme colors = _scheme ? *_scheme : kit::ThemeData::of(this).colors;
  const WaitingAvatarFit f = fit();
  const QPointF centre(width() / 2.0, f.topPadding + f.rings / 2);
  p.setPen(Qt::NoPen);
  // Rings go first so that the avatar covers their inner part; a ring starts at the avatar's own
  // diameter and emerges from behind it.
  for (int k = 0; k < 3; ++k) {
    const WaitingRing ring = waitingRing(k, _wave, f.avatar, f.rings);
    p.setBrush(kit::withAlpha(colors.primary, ring.opacity));
    p.drawEllipse(centre, ring.diameter / 2, ring.diameter / 2);
  }
  paintCallAvatar(p, avatarRect().topLeft(), f.avatar, _name, _url, colors);
}

// ---- name pill ----

ClientNamePill::ClientNamePill(QString name, QWidget* parent) : QWidget(parent), _name(std::move(name)) {
  // Keeps the full name available to assistive tools even when the drawn text is elided.
  setAccessibleName(_name);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setMaximumWidth(kMaxWidth);
}

kit::TextStyle ClientNamePill::style() const {
  kit::TextStyle s = kit::textThemeOf(this).labelMedium;
  s.color = kit::ThemeData::of(this).colors.surface;
  return s;
}

QSize ClientNamePill::sizeHint() const {
  const kit::TextStyle s = style();
  // The 20 is 10 of padding at each end, as in paintEvent. A name 150 wide gives a pill of 170;
  // one of 400 stops at 220, leaving 200 for text.
  const qreal w = std::min<qreal>(kit::textWidth(_name, s) + 20, kMaxWidth);
  return QSize(int(std::ceil(w)), int(std::ceil(QFontMetricsF(s.font()).height())) + 8);
}

QString ClientNamePill::shownText() const {
  const QFontMetricsF metrics(style().font());
  return metrics.elidedText(_name, Qt::ElideRight, std::min(width(), kMaxWidth) - 20);
}

void ClientNamePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, std::min(width(), kMaxWidth), height());
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(kit::ThemeData::of(this).colors.onSurface, 0.72));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  kit::paintText(p, box.adjusted(10, 0, -10, 0), _name, style(), Qt::AlignLeading | Qt::AlignVCenter);
}

// In a tile 100 wide, a pill of 150 is cut to 84, and to 60 with a leading of 24. A tile too
// narrow for the margins gives width 0, not a negative one; the height is not limited.
QRect corneredPillRect(QSize tile, QSize pill, int leading) {
  const int left = 8 + leading;
  const int width = std::max(0, std::min(pill.width(), tile.width() - left - 8));
  return QRect(left, 8, width, pill.height());
}

// ---- camera-off card ----

CameraOffCard::CameraOffCard(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  _o.avatarUrl = _o.avatarUrl.trimmed();
  repaintOnPictures(this);
  // A blank name gets no pill, so _pill stays null and users of it must check. The card is its Qt
  // parent and deletes it.
  if (!_o.name.trimmed().isEmpty()) _pill = new ClientNamePill(_o.name, this);
  resize(_o.size.toSize());
}

void CameraOffCard::setCardSize(QSizeF size) {
  _o.size = size;
  resize(size.toSize());
  update();
}

QRectF CameraOffCard::badgeRect() const {
  // A 16 icon with 5 of padding around it makes a disc of 26. On a 200 by 150 card it starts at
  // (168, 118), 6 from the right and bottom edges.
  const qreal d = 16 + 2 * 5;
  return QRectF(width() - 6 - d, height() - 6 - d, d, d);
}

void CameraOffCard::resizeEvent(QResizeEvent*) {
  if (_pill) _pill->setGeometry(corneredPillRect(size(), _pill->sizeHint()));
}

void CameraOffCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, int(255 * 0.08)));
  p.drawRoundedRect(rect(), _o.radius, _o.radius);
  // Centred on the widget's actual size, not the stored option, so it stays centred when a layout
  // resizes the card.
  const QPointF topLeft((width() - _o.avatarSize) / 2, (height() - _o.avatarSize) / 2);
  paintCallAvatar(p, topLeft, _o.avatarSize, _o.name, _o.avatarUrl, kit::ThemeData::of(this).colors);
  if (_o.showBadge) {
    const QRectF badge = badgeRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * 0.45)));
    p.drawEllipse(badge);
    kit::paintIcon(p, kit::Icon::videocamOff, badge.adjusted(5, 5, -5, -5), Qt::white);
  }
}

// ---- progress box ----

ProgressBox::ProgressBox(QWidget* parent) : QWidget(parent) {
  kit::loopPhase(this, 1000, [this](qreal phase) {
    _phase = phase;
    update();
  });
}

// Recomputed from the current size, so the spinner stays centred after a resize; a 275 by 175 box
// puts it at (100, 50).
QRectF ProgressBox::spinnerRect() const { return QRectF((width() - 75) / 2.0, (height() - 75) / 2.0, 75, 75); }

void ProgressBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xFF212121));  // grey 900
  kit::paintSpinner(p, spinnerRect(), QColor(0xFF448AFF), _phase, 6);  // blue accent
}

}  // namespace app::calls
