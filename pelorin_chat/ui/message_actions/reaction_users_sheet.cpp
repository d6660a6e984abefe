/*
 * Paints the list of people who reacted: a header line, then one row per entry of the sheet data
 * given to the constructor. The body has no child widgets; paintEvent places everything by hand,
 * and sizeHint repeats the same header sums, so the two have to change together. Besides ordinary
 * repaints, it redraws whenever the avatar cache epoch reports a change.
 */
#include "ui/message_actions/reaction_users_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

constexpr int kPadX = 16, kHeader = 22, kHeaderGap = 8, kAvatarRadius = 18;

// A smiling face in outline, in a square box.
void paintSmileyOutline(QPainter& p, const QRectF& box, const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The face is drawn on a grid of 24 units scaled to the box, so a box of 22 gets a stroke of
  // about 1.8.
  const qreal s = box.width() / 24;
  p.setPen(QPen(ink, 2 * s));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(box.adjusted(2 * s, 2 * s, -2 * s, -2 * s));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawEllipse(QPointF(box.left() + 9 * s, box.top() + 10 * s), 1.4 * s, 1.4 * s);
  p.drawEllipse(QPointF(box.left() + 15 * s, box.top() + 10 * s), 1.4 * s, 1.4 * s);
  QPainterPath smile;
  smile.moveTo(box.left() + 7.5 * s, box.top() + 14 * s);
  smile.quadTo(box.left() + 12 * s, box.top() + 19 * s, box.left() + 16.5 * s, box.top() + 14 * s);
  p.setPen(QPen(ink, 2 * s, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(smile);
  p.restore();
}

}  // namespace

// Compares the symbols exactly and keeps the order of the reactions; no match gives an empty list.
QList<MessageReaction> reactionsWithSymbol(const QList<MessageReaction>& reactions, const QString& symbol) {
  QList<MessageReaction> out;
  for (const MessageReaction& r : reactions)
    if (r.symbol == symbol) out.append(r);
  return out;
}

ReactionUsersBody::ReactionUsersBody(ReactionUsersSheet sheet, QWidget* parent) : QWidget(parent), _sheet(std::move(sheet)) {
  setObjectName(QStringLiteral("ReactionUsersSheet"));
  _epochListener = kit::avatarCacheEpoch().listen([this](int) { update(); });
}

// The listener captures this, so it must be removed before the widget is gone.
ReactionUsersBody::~ReactionUsersBody() { kit::avatarCacheEpoch().unlisten(_epochListener); }

QSize ReactionUsersBody::sizeHint() const {
  const int header = 16 + kHeader + kHeaderGap + 8;
  const int screenH = screen() ? screen()->availableGeometry().height() : 800;
  // The header takes 16 + 22 + 8 + 8 = 54. The rows ask for their full height up to 60% of the
  // available screen height: at most 600 on a screen of 1000.
  return QSize(360, header + std::min(int(_sheet.rows.size()) * kRowHeight, int(screenH * 0.6)) + 16);
}

void ReactionUsersBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const QColor ink = theme.colors.onSurface, secondary = kit::ListColors::secondary(this);
  const QRectF icon(kPadX, 16, kHeader, kHeader);
  const QRectF title(kPadX + kHeader + 8, 12, width() - 2 * kPadX - kHeader - 8, kHeader + 8);
  // A title gets the smiley beside it; without one the header shows the sheet's symbol and its
  // count.
  if (!_sheet.title.isEmpty()) {
    paintSmileyOutline(p, icon, ink);
    kit::paintText(p, title, _sheet.title, theme.text.titleMedium.withColor(ink), Qt::AlignLeft | Qt::AlignVCenter, 1);
  } else {
    p.setFont(kit::emojiFont(kHeader));
    p.setPen(ink);
    // A symbol wider than 22 pushes the count to the right instead of running into it.
    const qreal w = std::max<qreal>(kHeader, QFontMetricsF(p.font()).horizontalAdvance(_sheet.symbol));
    p.drawText(QRectF(kPadX, 12, w, kHeader + 8), Qt::AlignLeft | Qt::AlignVCenter, _sheet.symbol);
    kit::paintText(p, QRectF(kPadX + w + 8, 12, width() - 2 * kPadX - w - 8, kHeader + 8), QString::number(_sheet.count),
                   theme.text.titleMedium.withColor(ink), Qt::AlignLeft | Qt::AlignVCenter, 1);
  }
  qreal y = 16 + kHeader + kHeaderGap + 8;
  const QFont emoji = kit::emojiFont(18);
  for (const ReactionUserRow& row : _sheet.rows) {
    kit::paintAvatar(p, QPointF(kPadX, y + (kRowHeight - 2 * kAvatarRadius) / 2.0),
                     {row.avatarUrl, row.avatarName.isEmpty() ? row.title : row.avatarName, qreal(kAvatarRadius), false, {}, 0},
                     theme);
    const qreal left = kPadX + 2 * kAvatarRadius + 12;
    qreal right = width() - kPadX;
    // The row is filled from the right edge inwards: time, emoji, and the name gets what is left.
    // A time 40 wide moves the edge by 46, an empty one by nothing. A row without a symbol shows
    // no time either.
    if (!row.symbol.isEmpty()) {
      const qreal timeW = row.time.isEmpty() ? 0 : kit::textWidth(row.time, theme.text.bodySmall);
      kit::paintText(p, QRectF(right - timeW, y, timeW, kRowHeight), row.time, theme.text.bodySmall.withColor(secondary),
                     Qt::AlignRight | Qt::AlignVCenter, 1);
      right -= timeW + (timeW > 0 ? 6 : 0);
      p.setFont(emoji);
      p.setPen(ink);
      const qreal ew = QFontMetricsF(emoji).horizontalAdvance(row.symbol);
      p.drawText(QRectF(right - ew, y, ew, kRowHeight), Qt::AlignRight | Qt::AlignVCenter, row.symbol);
      right -= ew + 12;
    }
    // On a very narrow widget the edges can cross; the width then stays at 0 instead of going
    // negative.
    kit::paintText(p, QRectF(left, y, std::max<qreal>(0, right - left), kRowHeight), row.title,
                   theme.text.bodyLarge.withColor(ink), Qt::AlignLeft | Qt::AlignVCenter, 1);
    y += kRowHeight;
  }
}

}  // namespace app
