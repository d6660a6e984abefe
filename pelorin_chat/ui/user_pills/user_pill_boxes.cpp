/*
 * Measures and paints rounded chips made of an avatar and a name. Both pill classes go through the
 * same measuring and painting helpers and differ only in their spacing constants, radii and
 * colours. Layout has to come first: it stores the font, the shortened name and the size that
 * painting and hit testing read later. Hit tests use points relative to the chip's top left.
 */
#include "ui/user_pills/user_pill_boxes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app_ui_kit/files/avatars.h"

namespace app {

namespace {
QFont nameFont(const QFont& base, qreal size) {
  QFont f = base;
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(QFont::DemiBold);  // 600
  return f;
}

// Avatar at `inset` from the left, the name `gap` after it, `end` after the name.
struct ChipMeasure {
  qreal inset, gap, end, vertical;
};

// The fixed part of an inline pill is 2 + 16 + 4 + 8 = 30, so a maxWidth of 100 leaves 70 for the
// name. The shortened name goes out through `shown`, so that painting draws just the text measured
// here.
QSizeF measureChip(const QString& name, const QFont& font, qreal avatarRadius, const ChipMeasure& m, qreal maxWidth,
                   QString* shown) {
  const QFontMetricsF fm(font);
  const qreal fixed = m.inset + 2 * avatarRadius + m.gap + m.end;
  const qreal room = std::max<qreal>(0, maxWidth - fixed);
  *shown = fm.elidedText(name, Qt::ElideRight, room);
  const qreal w = fixed + std::ceil(fm.horizontalAdvance(*shown));
  const qreal h = std::max(2 * avatarRadius, std::ceil(fm.height())) + 2 * m.vertical;
  // A maxWidth below the fixed part does not shrink the chip: the avatar and margins keep their
  // room.
  return QSizeF(std::min(std::max<qreal>(maxWidth, fixed), w), h);
}

void paintChip(QPainter& p, const QRectF& box, qreal radius, const QColor& fill, qreal avatarRadius,
               const ChipMeasure& m, const QString& url, const QString& name, const QString& shown, const QFont& font,
               const QColor& textColor, const kit::ColorScheme& colors) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // Capping at half the height gives round ends: a 36 high contact chip uses 18, not its radius of
  // 20.
  p.drawRoundedRect(box, std::min(radius, box.height() / 2), std::min(radius, box.height() / 2));
  // A right-to-left name puts the avatar at the chip's right, where its reading starts.
  const bool rtl = name.isRightToLeft();
  const qreal avatarX = rtl ? box.right() - m.inset - 2 * avatarRadius : box.left() + m.inset;
  kit::paintAvatar(p, QPointF(avatarX, box.center().y() - avatarRadius), {url, name, avatarRadius, false, {}, 0}, colors);
  p.setFont(font);
  p.setPen(textColor);
  // The gap stays beside the avatar and the end margin on the far side, so they swap sides with
  // the avatar.
  const qreal textLeft = rtl ? box.left() + m.end : avatarX + 2 * avatarRadius + m.gap;
  const qreal textRight = rtl ? avatarX - m.gap : box.right() - m.end;
  p.drawText(QRectF(textLeft, box.top(), textRight - textLeft + 1, box.height()),
             (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
  p.restore();
}

constexpr ChipMeasure kInline{2, 4, 8, 2};
constexpr ChipMeasure kContact{4, 8, 14, 4};
}  // namespace

QSizeF SenderInlinePill::layOut(qreal maxWidth, const QFont& baseFont) {
  _font = nameFont(baseFont, _look.fontSize);
  _size = measureChip(_look.name, _font, kAvatarRadius, kInline, maxWidth, &_shown);
  return _size;
}

void SenderInlinePill::paint(QPainter& painter, const QPointF& topLeft) const {
  QColor tint = _look.color;
  tint.setAlphaF(0.14f);
  paintChip(painter, QRectF(topLeft, _size), kRadius, tint, kAvatarRadius, kInline, _look.avatarUrl, _look.name, _shown,
            _font, _look.color, _look.colors);
}

std::optional<kit::SpanLink> SenderInlinePill::linkAt(const QPointF& local) const {
  // Without onTap the chip reports no link, so a point on it counts as plain text.
  if (!_look.onTap || !QRectF(QPointF(0, 0), _size).contains(local)) return std::nullopt;
  kit::SpanLink link;
  link.target = _look.userId.isEmpty() ? _look.name : _look.userId;
  link.label = _look.name;
  // The link holds its own copy of the callback and so does not depend on this pill staying alive.
  link.onTap = [tap = _look.onTap](const kit::SpanLink&) { tap(); };
  return link;
}

QSizeF ContactPill::layOut(qreal maxWidth, const QFont& baseFont) {
  _font = nameFont(baseFont, _look.fontSize);
  _size = measureChip(_look.name, _font, kAvatarRadius, kContact, maxWidth, &_shown);
  return _size;
}

void ContactPill::paint(QPainter& painter, const QPointF& topLeft) const {
  paintChip(painter, QRectF(topLeft, _size), kRadius, _look.background, kAvatarRadius, kContact, _look.avatarUrl,
            _look.name, _shown, _font, _look.textColor, _look.colors);
}

// Runs the tap at once, where the inline pill hands back a link for the caller to follow.
bool ContactPill::tapAt(const QPointF& local) const {
  if (!_look.onTap || !QRectF(QPointF(0, 0), _size).contains(local)) return false;
  _look.onTap();
  return true;
}

}  // namespace app
