#include "ui/home/chat_list_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "ui/home/chat_list_model.h"
#include "ui/home/home_tabs.h"
#include "ui/home/name_initials.h"
#include "ui/shell/texts.h"

namespace app::home {

namespace {
constexpr QRgb kTypingGreen = 0xFF2EAA5C;
constexpr QRgb kDraftPurple = 0xFF8E44AD;
constexpr QRgb kOwnBlue = 0xFF326AFB;
constexpr QRgb kReadGreen = 0xFF34B55A;
constexpr QRgb kHighlightAmber = 0x80FFC107;  // amber accent at 50 %

QColor avatarColorFor(const QString& id) {
  static const QRgb palette[] = {0xFFE57373, 0xFF64B5F6, 0xFF81C784, 0xFFFFB74D, 0xFFBA68C8, 0xFF4DB6AC, 0xFFF06292};
  return QColor(palette[qHash(id) % (sizeof(palette) / sizeof(palette[0]))]);
}

struct Span {
  int start;
  int length;
  QTextCharFormat format;
};

// Text of at most maxLines lines inside the box, the last one elided, with
// coloured spans; returns nothing.
void paintSpans(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                const QList<Span>& spans, int maxLines, Qt::LayoutDirection direction) {
  if (text.isEmpty() || box.width() <= 0) return;
  QList<QTextLayout::FormatRange> ranges;
  for (const Span& s : spans) ranges.append({s.start, s.length, s.format});
  QTextOption opt;
  opt.setTextDirection(direction);
  // Rows start at the reading edge, whatever the script of the text.
  opt.setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  opt.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  QTextLayout layout(text, font);
  layout.setTextOption(opt);
  layout.setFormats(ranges);
  layout.beginLayout();
  qreal y = 0;
  int lines = 0;
  int lastStart = 0;
  bool overflow = false;
  QList<QTextLine> laid;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    if (lines == maxLines) {
      overflow = true;
      break;
    }
    line.setPosition(QPointF(0, y));
    y += line.height();
    laid.append(line);
    lastStart = line.textStart();
    ++lines;
  }
  layout.endLayout();
  p.save();
  p.setPen(color);
  p.setClipRect(box);
  const bool lastTooWide = !laid.isEmpty() && laid.last().naturalTextWidth() > box.width() + 0.5;
  const int drawn = (overflow || lastTooWide) ? int(laid.size()) - 1 : int(laid.size());
  for (int i = 0; i < drawn; ++i) {
    laid.at(i).draw(&p, box.topLeft());
  }
  if (drawn < laid.size()) {
    // The last line again, elided, with the spans that reach into it.
    const QTextLine& last = laid.last();
    const QFontMetricsF fm(font);
    const QString rest = text.mid(lastStart);
    const QString elided = fm.elidedText(rest, Qt::ElideRight, box.width());
    QList<QTextLayout::FormatRange> shifted;
    for (const Span& s : spans) {
      const int a = std::max(s.start, lastStart) - lastStart;
      const int b = std::min(s.start + s.length, lastStart + int(elided.size())) - lastStart;
      if (b > a) shifted.append({a, b - a, s.format});
    }
    QTextLayout tail(elided, font);
    QTextOption one = opt;
    one.setWrapMode(QTextOption::NoWrap);
    tail.setTextOption(one);
    tail.setFormats(shifted);
    tail.beginLayout();
    QTextLine line = tail.createLine();
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, last.position().y()));
    tail.endLayout();
    line.draw(&p, box.topLeft());
  }
  p.restore();
}

QList<Span> highlightSpans(const QString& text, const QString& query, int offset) {
  QList<Span> out;
  if (query.trimmed().isEmpty()) return out;
  QTextCharFormat f;
  f.setBackground(QColor::fromRgba(kHighlightAmber));
  for (const TextPiece& piece : searchHighlights(text, query)) out.append({piece.start + offset, piece.length, f});
  return out;
}

void paintCheck(QPainter& p, const QRectF& box, const QColor& color, bool twice) {
  QPen pen(color, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto tick = [&](qreal dx) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.15 + dx, box.top() + box.height() * 0.55);
    path.lineTo(box.left() + box.width() * 0.38 + dx, box.top() + box.height() * 0.78);
    path.lineTo(box.left() + box.width() * 0.80 + dx, box.top() + box.height() * 0.28);
    p.drawPath(path);
  };
  if (twice) {
    tick(-box.width() * 0.12);
    tick(box.width() * 0.12);
  } else {
    tick(0);
  }
}

// The count capsule: brand blue, ringed in the row colour.
qreal paintBadge(QPainter& p, qreal endX, qreal centreY, int count, const QColor& ring, qreal height, int fontPx,
                 double scale, bool rtl) {
  const QString text = countBadgeText(count);
  QFont font = kit::TextStyle{qreal(fontPx), 600, Qt::white}.font();
  const qreal w = std::max(height, QFontMetricsF(font).horizontalAdvance(text) + 10);
  QRectF r(rtl ? endX : endX - w, centreY - height / 2, w, height);
  p.save();
  if (scale != 1.0) {
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    p.setOpacity(std::clamp(scale, 0.0, 1.0));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(ring);
  p.drawRoundedRect(r, height / 2, height / 2);
  const QRectF inner = r.adjusted(1.5, 1.5, -1.5, -1.5);
  p.setBrush(QColor(kit::kBrandBlue));
  p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
  p.setPen(Qt::white);
  p.setFont(font);
  p.drawText(inner, Qt::AlignCenter, text);
  p.restore();
  return w;
}
}  // namespace

ChatListDelegate::ChatListDelegate(ChatListModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

QColor ChatListDelegate::baseColor(bool dark) { return dark ? QColor(0xFF17181A) : QColor(0xFFFDFDFD); }

QColor ChatListDelegate::rowBackground(const QWidget* view, bool highlighted) {
  const kit::ThemeData theme = kit::ThemeData::of(view);
  const QColor base = baseColor(theme.isDark());
  if (highlighted) return kit::lerpColor(base, theme.colors.primary, 0.12);
  return theme.isDark() ? kit::ListColors::background(view) : base;
}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const bool twoLine = resolveChatListItemMode(_context.rowMode) == QLatin1String("twoLine");
  return QSize(option.rect.width(), (twoLine ? 60 : 72) + 1);
}

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= _model->rowCount()) return;
  const ChatRow& row = _model->rowAt(index.row());
  const QWidget* view = option.widget;
  const kit::ThemeData theme = kit::ThemeData::of(view);
  const bool dark = theme.isDark();
  const bool rtl = option.direction == Qt::RightToLeft;

  ChatRowInput input{row.chat, row.draft, row.typing, row.typingUserIds, _context.searchQuery, _context.rowMode};
  ChatRowContext ctx{textsFor(view), QDateTime::currentDateTime(), textsFor(view).localeName(), _context.nameOf};
  const ChatRowTexts t = chatRowTexts(input, ctx);

  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF full = QRectF(option.rect);
  const QRectF rowRect(full.left(), full.top(), full.width(), full.height() - 1);
  const QColor background = rowBackground(view, row.highlighted);
  p.fillRect(full, background);
  if (option.state & QStyle::State_MouseOver) p.fillRect(rowRect, kit::withAlpha(theme.colors.onSurface, 0.04));

  // Mirrored x for right-to-left rows: x measured from the start edge.
  auto startX = [&](qreal fromStart, qreal width) {
    return rtl ? rowRect.right() - fromStart - width : rowRect.left() + fromStart;
  };
  qreal cursor = 0;
  if (_context.selectionMode) {
    const QRectF box(startX(14, 22), rowRect.center().y() - 11, 22, 22);
    if (row.highlighted) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(kit::kBrandBlue));
      p.drawEllipse(box);
      paintCheck(p, box.adjusted(4, 4, -4, -4), Qt::white, false);
    } else {
      p.setPen(QPen(kit::withAlpha(theme.colors.onSurfaceVariant, 0.6), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    cursor += 44;
  }

  // Avatar: 72 wide slot, radius 24, initials; the online dot at its bottom end.
  const QRectF avatar(startX(cursor + 12, 48), rowRect.center().y() - 24, 48, 48);
  p.setPen(Qt::NoPen);
  p.setBrush(avatarColorFor(row.chat->id));
  p.drawEllipse(avatar);
  p.setPen(Qt::white);
  p.setFont(kit::TextStyle{18, 500, Qt::white}.font());
  p.drawText(avatar, Qt::AlignCenter, nameInitials(row.chat->title));
  if (row.online) {
    const QRectF dot(rtl ? avatar.left() : avatar.right() - 14, avatar.bottom() - 14, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawEllipse(dot);
    p.setBrush(QColor(kTypingGreen));
    p.drawEllipse(dot.adjusted(2.5, 2.5, -2.5, -2.5));
  }
  cursor += 72;

  const qreal endPad = 12;
  const qreal textWidth = rowRect.width() - cursor - endPad;
  const kit::TextStyle titleStyle = kit::listItemTitleStyle(view).withSize(16).withWeight(400);
  const kit::TextStyle timeStyle = kit::chatListItemTimeStyle(view);
  const kit::TextStyle subtitleStyle = kit::chatListItemSubtitleStyle(view);
  const QColor secondary = kit::withAlpha(theme.colors.onSurfaceVariant, dark ? 0.55 : 0.75);

  // First line: title, delivery mark, time at the end.
  const QFont timeFont = timeStyle.font();
  const qreal timeW = t.time.isEmpty() ? 0 : QFontMetricsF(timeFont).horizontalAdvance(t.time) + 1;
  const qreal markW = t.mark == DeliveryMark::none ? 0 : 16 + 4;
  const qreal subtitleLineH = QFontMetricsF(subtitleStyle.font()).height();
  const QFont titleFont = titleStyle.font();
  const qreal titleH = QFontMetricsF(titleFont).height();
  const qreal blockH = titleH + 4 + subtitleLineH * t.subtitleLines;
  const qreal top = rowRect.center().y() - blockH / 2;
  const qreal titleW = std::max<qreal>(0, textWidth - timeW - markW - (timeW > 0 ? 6 : 0));
  const QRectF titleBox(startX(cursor, titleW), top, titleW, titleH);
  paintSpans(p, titleBox, t.title, titleFont, titleStyle.color, highlightSpans(t.title, _context.searchQuery, 0), 1,
             option.direction);
  if (timeW > 0) {
    const QRectF timeBox(rtl ? rowRect.left() + endPad : rowRect.right() - endPad - timeW, top, timeW, titleH);
    p.setFont(timeFont);
    p.setPen(timeStyle.color);
    p.drawText(timeBox, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), t.time);
    if (markW > 0) {
      const qreal markX = rtl ? timeBox.right() + 4 : timeBox.left() - markW;
      const QRectF markBox(markX, top + (titleH - 16) / 2, 16, 16);
      paintCheck(p, markBox, t.mark == DeliveryMark::doubleGreen ? QColor(kReadGreen) : secondary,
                 t.mark != DeliveryMark::single);
    }
  }

  // Second line: subtitle, then the reaction badge and the unread badge at the end.
  const qreal lineCentre = top + titleH + 4 + subtitleLineH / 2;
  qreal badgesW = 0;
  const qreal badgeEnd = rtl ? rowRect.left() + endPad : rowRect.right() - endPad;
  if (t.unreadCount > 0) {
    const double scale = _badgeScale ? _badgeScale(row.chat->id) : 1.0;
    badgesW += paintBadge(p, badgeEnd, lineCentre, t.unreadCount, background, 20, 12, scale, rtl) + 6;
  }
  if (t.reactionCount > 0) {
    const qreal x = rtl ? badgeEnd + badgesW : badgeEnd - badgesW - 16;
    const QRectF heart(x, lineCentre - 8, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE53935));
    p.drawEllipse(heart);
    p.setPen(Qt::white);
    p.setFont(kit::TextStyle{10, 700, Qt::white}.font());
    p.drawText(heart, Qt::AlignCenter, QStringLiteral("♥"));
    badgesW += 16 + 6;
  }
  const qreal subW = std::max<qreal>(0, textWidth - badgesW);
  const QRectF subBox(startX(cursor, subW), top + titleH + 4, subW, subtitleLineH * t.subtitleLines + 1);
  QFont subFont = subtitleStyle.font();
  QList<Span> spans;
  QString text = t.prefix + t.body;
  QColor color = subtitleStyle.color;
  if (t.kind == SubtitleKind::typing) {
    subFont.setItalic(true);
    color = QColor(kTypingGreen);
  } else if (t.kind == SubtitleKind::noMessages) {
    subFont.setItalic(true);
  } else if (t.kind == SubtitleKind::searchHit) {
    spans = highlightSpans(text, _context.searchQuery, 0);
  }
  if (!t.prefix.isEmpty()) {
    QTextCharFormat f;
    f.setForeground(QColor(t.kind == SubtitleKind::draft ? kDraftPurple : kOwnBlue));
    f.setFontWeight(500);
    spans.prepend({0, int(t.prefix.size()), f});
  }
  paintSpans(p, subBox, text, subFont, color, spans, t.subtitleLines, option.direction);

  // Divider, indented 72 at the start and 12 at the end.
  const qreal divStart = rtl ? full.left() + 12 : full.left() + 72;
  const qreal divEnd = rtl ? full.right() - 72 : full.right() - 12;
  p.fillRect(QRectF(divStart, full.bottom() - 1, divEnd - divStart, 1), kit::ListColors::separator(view));
  p.restore();
}

}  // namespace app::home
