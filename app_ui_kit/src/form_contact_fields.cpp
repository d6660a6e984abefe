/*
 * Paints two contact pickers, a one-row box and a large centred one, and reports taps on them
 * through onTap. Small rect methods work out where the parts go; painting and avatar placement
 * both read them, and an empty rect means that the part is not shown. The avatar is a child widget
 * that draws itself and is only positioned here, while the pill, icons, badge and texts are
 * painted. An owner changes the error state with setHasError, which needs a repaint but no new
 * layout.
 */
#include "app_ui_kit/form_contact_fields.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {

QColor orSurface(const QColor& c, const ColorScheme& s) { return c.isValid() ? c : s.surface; }
QColor onSurfaceVariantOf(const ColorScheme& s) { return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface; }

constexpr qreal kHeroCircle = 72;
// The stack is 5.5 px larger than the 72 px circle, which lets the badge reach past the circle's
// top and right edges.
constexpr qreal kHeroStack = 77.5;
constexpr qreal kBadge = 22;

}  // namespace

void paintDashedCircle(QPainter& p, const QRectF& box, const QColor& color, bool dashed) {
  constexpr qreal stroke = 1.5;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path is inset by half the stroke: a 72 px box gets a 70.5
  // px circle whose outer edge still touches the box.
  const QRectF circle = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  if (!dashed) {
    p.drawEllipse(circle);
  } else {
    // Qt counts angles against the clock in 1/16 degree; the arcs go with it
    // from k * 15 degrees, 8.25 degrees each.
    for (int k = 0; k < 24; ++k) p.drawArc(circle, -int(std::lround(k * 15 * 16)), -int(std::lround(8.25 * 16)));
  }
  p.restore();
}

// ---- the one-row contact box ----

AppUserFieldBox::AppUserFieldBox(ContactFieldOptions options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  if (_o.avatar) _o.avatar->setParent(this);
  // Qt shows child widgets together with their parent unless they were hidden explicitly, so an
  // avatar without a name needs this call.
  if (_o.avatar && _o.name.isEmpty()) _o.avatar->hide();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (_o.onTap) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the hover events that event() turns into repaints; paintEvent() then reads
    // underMouse() for the tint.
    setAttribute(Qt::WA_Hover);
  }
}

void AppUserFieldBox::setHasError(bool hasError) {
  _o.hasError = hasError;
  update();
}

// The pill is a 20 px icon with 16 px on both sides, 52 px in all. In a 300 px wide box it starts
// at x = 246 and ends 2 px before the edge, then is mirrored for right-to-left layouts.
QRectF AppUserFieldBox::choosePillRect() const {
  if (!_o.name.isEmpty()) return {};
  const qreal w = 16 + 20 + 16;
  const QRectF r(width() - 2 - w, 6, w, 36);
  return mirroredIn(r, width(), layoutDirection());
}

QRectF AppUserFieldBox::closeIconRect() const {
  if (_o.name.isEmpty() || !_o.onTap) return {};
  // The 9 px offset centres the 18 px icon in the 36 px band that starts at y = 6, giving y = 15.
  return mirroredIn(QRectF(width() - 2 - 8 - 18, 6 + 9, 18, 18), width(), layoutDirection());
}

// The name takes what the avatar and the close icon leave. With a 36 px avatar in a tappable 300
// px box it runs from x = 56 to 264, where 8 px separate it from the icon; without onTap it runs
// on to 284. A box too narrow for that yields zero width instead of a negative one.
QRectF AppUserFieldBox::nameRect() const {
  if (_o.name.isEmpty()) return {};
  qreal x = 12;
  if (_o.avatar) x += _o.avatar->sizeHint().width() + 8;
  const qreal end = _o.onTap ? width() - 2 - 8 - 18 - 8 : width() - 2 - 14;
  return mirroredIn(QRectF(x, 6, std::max<qreal>(0, end - x), 36), width(), layoutDirection());
}

// event() also calls this with a null event, so the parameter must stay unused.
void AppUserFieldBox::resizeEvent(QResizeEvent*) {
  if (!_o.avatar || _o.name.isEmpty()) return;
  const QSize a = _o.avatar->sizeHint();
  _o.avatar->setGeometry(mirroredIn(QRectF(12, 6 + (36 - a.height()) / 2.0, a.width(), a.height()), width(), layoutDirection()).toRect());
}

void AppUserFieldBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  paintFieldBox(p, this, QRectF(rect()), 8, _o.hasError, false);
  if (_o.onTap && underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.colors.onSurface, 0.04));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  if (_o.name.isEmpty()) {
    const QRectF pill = choosePillRect();
    p.setPen(Qt::NoPen);
    p.setBrush(orSurface(t.colors.surfaceContainerHighest, t.colors));
    p.drawRoundedRect(pill, 18, 18);  // radius 20 on a 36 px pill: fully round ends
    paintIcon(p, Icon::moreHoriz, QRectF(pill.center() - QPointF(10, 10), QSizeF(20, 20)), onSurfaceVariantOf(t.colors));
    return;
  }
  const Qt::Alignment start = mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, layoutDirection());
  paintText(p, nameRect(), _o.name, textThemeOf(this).bodyLarge.withColor(t.colors.onSurface), start, 1);
  if (_o.onTap) paintIcon(p, Icon::close, closeIconRect(), withAlpha(t.colors.onSurface, 0.7));
}

void AppUserFieldBox::mouseReleaseEvent(QMouseEvent* e) {
  if (_o.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _o.onTap();
}

bool AppUserFieldBox::event(QEvent* e) {
  if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
  // A direction change does not resize the widget, so the avatar's mirrored position has to be
  // recomputed by hand.
  if (e->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
  return QWidget::event(e);
}

// ---- the large contact picker ----

AppUserHeroBox::AppUserHeroBox(ContactFieldOptions options, QString caption, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _label(std::move(caption)) {
  if (_o.avatar) _o.avatar->setParent(this);
  if (_o.avatar && !chosen()) _o.avatar->hide();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (_o.onTap) setCursor(Qt::PointingHandCursor);
}

void AppUserHeroBox::setHasError(bool hasError) {
  _o.hasError = hasError;
  update();
}

// The badge case comes first because it reserves the larger stack even when an avatar is shown.
// Without a badge, a chosen contact takes the avatar's own size, and otherwise the plain circle's
// size applies.
QSizeF AppUserHeroBox::areaSize() const {
  if (withBadge()) return {kHeroStack, kHeroStack};
  if (chosen() && _o.avatar) return _o.avatar->sizeHint();
  return {kHeroCircle, kHeroCircle};
}

QRectF AppUserHeroBox::avatarAreaRect() const {
  const QSizeF a = areaSize();
  return QRectF((width() - a.width()) / 2, 8, a.width(), a.height());
}

QRectF AppUserHeroBox::circleRect() const {
  if (chosen() && _o.avatar) return {};
  const QRectF area = avatarAreaRect();
  // In the stack the circle sits at the bottom left, the badge over its top
  // right (the column is centred, so neither side is mirrored).
  return QRectF(area.left(), area.bottom() - kHeroCircle, kHeroCircle, kHeroCircle);
}

QRectF AppUserHeroBox::badgeRect() const {
  if (!withBadge()) return {};
  const QRectF area = avatarAreaRect();
  // Shares the stack's top right corner. With a width of 240 the stack spans x = 81.25 to 158.75,
  // so the badge starts at 136.75.
  return QRectF(area.right() - kBadge, area.top(), kBadge, kBadge);
}

QRectF AppUserHeroBox::captionRect() const {
  const QRectF area = avatarAreaRect();
  // Measuring a fixed sample on one line keeps the row's height independent of the caption, even
  // an empty one; the huge width rules out wrapping.
  const qreal h = textHeight(QStringLiteral("Ag"), textThemeOf(this).titleMedium, 1e6, 1);
  return QRectF(16, area.bottom() + 8, std::max(0, width() - 32), h);
}

QString AppUserHeroBox::caption() const { return chosen() ? _o.name : _label; }

QColor AppUserHeroBox::captionColor() const {
  const ColorScheme& s = ThemeData::of(this).colors;
  if (_o.hasError) return s.error;
  return chosen() ? s.onSurface : onSurfaceVariantOf(s);
}

QColor AppUserHeroBox::circleColor() const {
  // The theme has no outline colour: the on-background (on-surface) one stands in.
  const ColorScheme& s = ThemeData::of(this).colors;
  return _o.hasError ? s.error : s.onSurface;
}

// The width plays no part, as the caption is held to one line. A 72 px circle and a 24 px caption
// give 8 + 72 + 8 + 24 + 8 = 120. These gaps must match avatarAreaRect() and captionRect().
int AppUserHeroBox::heightForWidth(int) const {
  const qreal h = textHeight(QStringLiteral("Ag"), textThemeOf(this).titleMedium, 1e6, 1);
  return int(std::ceil(8 + areaSize().height() + 8 + h + 8));
}

QSize AppUserHeroBox::sizeHint() const { return QSize(240, heightForWidth(240)); }

void AppUserHeroBox::resizeEvent(QResizeEvent*) {
  if (!_o.avatar || !chosen()) return;
  const QSize a = _o.avatar->sizeHint();
  const QRectF area = avatarAreaRect();
  // Aligned to the area's bottom left, as the circle would be: a 72 px avatar in the 77.5 px stack
  // sits 5.5 px below its top.
  const QRectF box(area.left(), area.bottom() - a.height(), a.width(), a.height());
  _o.avatar->setGeometry(box.toRect());
}

void AppUserHeroBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  if (const QRectF circle = circleRect(); !circle.isEmpty()) {
    // A dashed ring with a plus invites a choice; a chosen contact without an avatar gets a solid
    // ring and a person icon.
    paintDashedCircle(p, circle, circleColor(), !chosen());
    const qreal icon = 32.4;
    const QColor iconColor = _o.hasError ? t.colors.error : onSurfaceVariantOf(t.colors);
    paintIcon(p, chosen() ? Icon::person : Icon::add, QRectF(circle.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
              iconColor);
  }
  if (const QRectF badge = badgeRect(); !badge.isEmpty()) {
    p.setPen(QPen(t.colors.surface, 1.5));
    p.setBrush(orSurface(t.colors.surfaceContainerHighest, t.colors));
    // The inset is half the 1.5 px pen, so the surface-coloured ring stays inside the 22 px badge
    // rect.
    p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
    paintIcon(p, Icon::close, QRectF(badge.center() - QPointF(7, 7), QSizeF(14, 14)), withAlpha(t.colors.onSurface, 0.7));
  }
  paintText(p, captionRect(), caption(), textThemeOf(this).titleMedium.withColor(captionColor()), Qt::AlignHCenter | Qt::AlignTop, 1);
}

void AppUserHeroBox::mouseReleaseEvent(QMouseEvent* e) {
  if (_o.onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _o.onTap();
}

}  // namespace kit
