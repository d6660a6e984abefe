/*
 * Lays out removable pills and an optional confirm button in wrapping rows, and paints the confirm
 * button and the emoji glyph used inside a pill. One routine does both the measuring and the
 * placing, so the height reported to a parent layout and the rows actually shown follow the same
 * wrapping. A separate function predicts the height from plain numbers, before a bar exists.
 */
#include "ui/emoji_picker/selected_pills_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app_ui_kit/theme.h"

namespace app {
namespace {
constexpr qreal kPadH = 12, kPadV = 6;
}

// With 7 pills of 60 x 32, a confirm button and a width of 360, n is 8, perRow is floor(342 / 66)
// = 5 and rows is 2, so the height is 2 * 32 + 6 + 12 = 82.
qreal selectedPillsBarHeight(qreal availableWidth, int pillCount, qreal pillWidth, qreal pillHeight, qreal confirmWidth) {
  const int n = pillCount + (confirmWidth > 0 ? 1 : 0);
  if (n == 0) return pillHeight + 12;
  // The 24 is the padding on both sides. A row of k pills has only k - 1 gaps, so one gap of 6 is
  // added to the width before dividing by pill plus gap. A bar narrower than one pill still counts
  // one per row.
  const int perRow = std::max(1, int(std::floor((availableWidth - 24 + 6) / (pillWidth + 6))));
  const int rows = std::max(1, (n + perRow - 1) / perRow);
  return rows * pillHeight + (rows - 1) * 6 + 12;
}

ConfirmPill::ConfirmPill(std::function<void()> onTap, bool enabled, QString tooltip, qreal textScale) : _scale(textScale) {
  setEnabled(enabled);
  setCursor(Qt::PointingHandCursor);
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  setFixedSize(sizeHint());
  // The callback is moved into the connection and may be empty. A disabled button emits no clicked
  // signal, so it needs no check for that here.
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

QSize ConfirmPill::sizeHint() const { return QSize(int(std::lround(48 * _scale)), int(std::lround(32 * _scale))); }

void ConfirmPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QColor fill = QColor::fromRgba(kit::kBrandBlue);
  if (!isEnabled()) fill.setAlphaF(0.4);
  if (isDown()) fill = fill.darker(115);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // The check mark, 20 x scale.
  const qreal s = 20 * _scale;
  const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
  QPainterPath check;
  check.moveTo(box.left() + 0.18 * s, box.top() + 0.53 * s);
  check.lineTo(box.left() + 0.40 * s, box.top() + 0.74 * s);
  check.lineTo(box.left() + 0.84 * s, box.top() + 0.28 * s);
  p.setPen(QPen(Qt::white, 2.2 * _scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(check);
}

EmojiLeading::EmojiLeading(QString emoji, qreal textScale) : _emoji(std::move(emoji)), _scale(textScale) {
  // Mouse events pass through to the widget beneath, so a click on the glyph counts as a click on
  // the pill that holds it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QSize EmojiLeading::sizeHint() const {
  const int s = int(std::lround(22 * _scale));
  return QSize(s + 2, s);
}

void EmojiLeading::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The glyph at the scaled size, not scaled again; line height 1, centred.
  p.setFont(kit::emojiFont(22 * _scale));
  p.drawText(rect(), Qt::AlignCenter, _emoji);
}

SelectedPillsBar::SelectedPillsBar(QList<QWidget*> pills, QWidget* confirm, SelectedPillsBarOptions options, QWidget* parent)
    : QWidget(parent), _pills(std::move(pills)), _confirm(confirm), _options(options) {
  for (QWidget* w : _pills) w->setParent(this);
  if (_confirm) _confirm->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// With apply false this only measures, which is why it can be const and serve heightForWidth. At
// width 360 the inner width is 336: pills of 60 with gaps of 6 start at 0, 66, 132, 198 and 264,
// and a sixth at 330 would end at 390, so it wraps.
qreal SelectedPillsBar::place(qreal width, bool apply) const {
  const qreal inner = std::max<qreal>(1, width - 2 * kPadH);
  qreal x = 0, y = 0, rowHeight = 0;
  QList<QWidget*> items = _pills;
  if (_confirm) items.append(_confirm);
  QList<QPair<QWidget*, QRectF>> row;
  // A row is placed only once it is complete, since centring needs the height of its tallest item.
  // It reads y and rowHeight by reference, so it must run before they move on to the next row.
  auto flush = [&] {
    for (const auto& [w, box] : row) {
      if (!apply) continue;
      const QSize hint = w->sizeHint();
      const qreal h = std::min<qreal>(box.height(), hint.height());
      const qreal wWidth = w == _confirm ? hint.width() : box.width();
      // Centre-left in its box, vertically centred in the row.
      w->setGeometry(QRectF(kPadH + box.x(), kPadV + y + (rowHeight - h) / 2, wWidth, h).toRect());
    }
    row.clear();
  };
  for (QWidget* w : items) {
    const QSize hint = w->sizeHint();
    qreal itemWidth = hint.width();
    qreal itemHeight = hint.height();
    if (w != _confirm) {
      if (_options.pillWidth) {
        itemWidth = *_options.pillWidth;
        itemHeight = _options.pillHeight;
      } else if (_options.pillMaxWidth) {
        itemWidth = std::min(itemWidth, *_options.pillMaxWidth);
      }
    }
    // An item wider than the whole bar stays alone in its row; without the isEmpty test it would
    // first flush an empty row and leave a stray gap above.
    if (!row.isEmpty() && x + itemWidth > inner) {
      flush();
      y += rowHeight + _options.runSpacing;
      x = 0;
      rowHeight = 0;
    }
    row.append({w, QRectF(x, 0, itemWidth, itemHeight)});
    rowHeight = std::max(rowHeight, itemHeight);
    x += itemWidth + _options.spacing;
  }
  flush();
  return y + rowHeight + 2 * kPadV;
}

// Rounded up, so that a fractional height does not cut off the last row.
int SelectedPillsBar::heightForWidth(int w) const { return int(std::ceil(place(w, false))); }

QSize SelectedPillsBar::sizeHint() const { return QSize(360, heightForWidth(360)); }

void SelectedPillsBar::resizeEvent(QResizeEvent*) { place(width(), true); }

}  // namespace app
