/*
 * Measures, paints and hit-tests the centred chips of the timeline. computeLayout wraps the text
 * and keeps the box, text area and font in a ChipLayout; paint and hitTest cast the layout they
 * get back to that type, so it must come from a chip row. Its coordinates count from the row's top
 * left, and paint shifts them to where the row stands.
 */
#include "ui/chat_detail_screen/bubbles/timeline_chip_rows.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/bubble_paint.h"

namespace app {

namespace {

struct ChipLayout : TimelineRowLayout {
  QRectF box;
  QRectF text;
  QFont font;
};

// Measures in pixels; of these only the font size follows the text scale.
struct ChipLook {
  qreal marginY, padX, padY, corner, size;
  int weight;
};

ChipLook lookOf(TimelineChipKind kind) {
  switch (kind) {
    case TimelineChipKind::system:
      return {8, 12, 5, 12, 12, 500};
    case TimelineChipKind::date:
      return {8, 12, 4, 12, 11, 500};
    case TimelineChipKind::unreadDivider:
      return {10, 14, 6, 16, 12, 500};
  }
  return {};
}

}  // namespace

std::shared_ptr<const TimelineRowLayout> TimelineChipRow::computeLayout(const TimelineRowEnvironment& env) const {
  auto layout = std::make_shared<ChipLayout>();
  const ChipLook look = lookOf(_kind);
  kit::TextStyle style;
  style.size = look.size * env.textScale;
  style.weight = look.weight;
  layout->font = style.font();
  const QFontMetricsF metrics(layout->font);
  // A system chip in a row 400 wide wraps at 400 * 0.8 - 24 = 296. The floor of 40 keeps the width
  // usable in a very narrow row.
  const qreal maxText = std::max<qreal>(40, env.width * 0.8 - 2 * look.padX);
  const QRectF text = metrics.boundingRect(QRectF(0, 0, maxText, 1e6), Qt::TextWordWrap | Qt::AlignCenter, _text);
  const QSizeF box(std::ceil(text.width()) + 2 * look.padX, std::ceil(text.height()) + 2 * look.padY);
  layout->box = QRectF((env.width - box.width()) / 2, look.marginY, box.width(), box.height());
  layout->text = layout->box.adjusted(look.padX, look.padY, -look.padX, -look.padY);
  // The margin counts above and below: a date chip with text 15 high has its box from 8 to 31 and
  // a row height of 39.
  layout->height = layout->box.bottom() + look.marginY;
  return layout;
}

void TimelineChipRow::paint(QPainter& p, const QRectF& rect, const TimelineRowLayout& base,
                            const TimelineRowEnvironment& env) const {
  const auto& layout = static_cast<const ChipLayout&>(base);
  const kit::ColorScheme& c = env.theme->colors;
  const ChipLook look = lookOf(_kind);
  QColor fill, ink;
  switch (_kind) {
    case TimelineChipKind::system:
      fill = env.theme->isDark() ? QColor::fromRgb(0x34343A) : QColor::fromRgb(0xDDE2E8);
      ink = c.onSurfaceVariant;
      break;
    case TimelineChipKind::date:
      fill = c.surfaceContainerHighest;
      ink = c.onSurface;
      break;
    case TimelineChipKind::unreadDivider:
      fill = QColor(kit::kBrandBlue);
      ink = Qt::white;
      break;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  paintRoundedBox(p, layout.box.translated(rect.topLeft()), look.corner, fill);
  p.setPen(ink);
  p.setFont(layout.font);
  // Same font and flags as in the measuring, so the lines break where the box expects them.
  p.drawText(layout.text.translated(rect.topLeft()), Qt::TextWordWrap | Qt::AlignCenter, _text);
  p.restore();
}

bool TimelineChipRow::hitTest(const QPointF& local, const TimelineRowLayout& base) const {
  // The margins beside and above the chip belong to the row but take no tap.
  return _tappable && static_cast<const ChipLayout&>(base).box.contains(local);
}

}  // namespace app
