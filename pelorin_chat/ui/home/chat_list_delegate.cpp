/*
 * Draws chat rows directly with QPainter from layouts that are kept between paints. beginPaint
 * refreshes the theme, fonts, colours and clock in _shared and folds what the layouts depend on
 * into one key. For a row, paint asks prepared for its PreparedRow, which is laid out again only
 * when the row, its width, the key or the selection mode differ. prepared reserves the widths of
 * time, mark and badges, and paint works out the same widths again to place them, so the
 * arithmetic in the two must change together.
 */
#include "ui/home/chat_list_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/chat_list_model.h"
#include "ui/home/home_tabs.h"
#include "ui/home/name_initials.h"
#include "ui/home/picture_cache.h"

namespace app::home {

namespace {
constexpr QRgb kTypingGreen = 0xFF2EAA5C;
constexpr QRgb kDraftPurple = 0xFF8E44AD;
constexpr QRgb kOwnBlue = 0xFF326AFB;
constexpr QRgb kReadGreen = 0xFF34B55A;
constexpr QRgb kHighlightAmber = 0x80FFC107;  // amber accent at 50 %

}  // namespace

// Lays out at most maxLines lines in a body layout; when the text is cut, the last of them is
// replaced by a separate one-line tail holding the elided rest. The result holds positions
// relative to the box, so drawLaid can draw it anywhere.
LaidText layOutRowText(const QString& text, const QFont& font, const QList<RowTextSpan>& spans, qreal width,
                       int maxLines, bool rtl) {
  using Span = RowTextSpan;
  LaidText out;
  // The null body left here is what drawLaid takes as nothing to draw; callers clamp their widths
  // to 0 and rely on this for rows that are too narrow.
  if (text.isEmpty() || width <= 0) return out;
  QList<QTextLayout::FormatRange> ranges;
  for (const Span& s : spans) ranges.append({s.start, s.length, s.format});
  QTextOption opt;
  // An English preview in an Arabic list keeps its punctuation at its end.
  opt.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  // Rows start at the reading edge, whatever the script of the text.
  opt.setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
  // Falling back to a break anywhere keeps a long word without spaces inside the box instead of
  // running past it.
  opt.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  auto layout = std::make_shared<QTextLayout>(text, font);
  layout->setTextOption(opt);
  layout->setFormats(ranges);
  // Keeps the shaped glyphs after endLayout, since the same layout is drawn on many paints.
  layout->setCacheEnabled(true);
  layout->beginLayout();
  qreal y = 0;
  int lines = 0;
  int lastStart = 0;
  bool overflow = false;
  qreal lastWidth = 0;
  qreal lastY = 0;
  while (true) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // A line beyond the limit only proves that text is left over. It is neither positioned nor
    // counted, so it is never drawn.
    if (lines == maxLines) {
      overflow = true;
      break;
    }
    line.setPosition(QPointF(0, y));
    lastY = y;
    y += line.height();
    lastStart = line.textStart();
    lastWidth = line.naturalTextWidth();
    ++lines;
  }
  layout->endLayout();
  out.body = layout;
  out.bodyLines = lines;
  // Without wrapping a long text stays on one line, so only its natural width tells that it is
  // cut; the half pixel absorbs rounding. With wrapping, the overflow flag tells it.
  if (lines > 0 && (overflow || lastWidth > width + 0.5)) {
    // The last line again, elided, with the spans that reach into it.
    out.bodyLines = lines - 1;
    const QString elided = QFontMetricsF(font).elidedText(text.mid(lastStart), Qt::ElideRight, width);
    QList<QTextLayout::FormatRange> shifted;
    for (const Span& s : spans) {
      // Spans are clipped to the tail and counted from its start. With lastStart 20 and an elided
      // text of 30 characters, a span at 15 of length 10 becomes 0 to 5; a span that ends before
      // 20 gives b <= a and is dropped.
      const int a = std::max(s.start, lastStart) - lastStart;
      const int b = std::min(s.start + s.length, lastStart + int(elided.size())) - lastStart;
      if (b > a) shifted.append({a, b - a, s.format});
    }
    auto tail = std::make_shared<QTextLayout>(elided, font);
    QTextOption one = opt;
    one.setWrapMode(QTextOption::NoWrap);
    tail->setTextOption(one);
    tail->setFormats(shifted);
    tail->setCacheEnabled(true);
    tail->beginLayout();
    QTextLine line = tail->createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    tail->endLayout();
    out.tail = tail;
    out.tailY = lastY;
  }
  return out;
}

namespace {

using Span = RowTextSpan;

LaidText layOut(const QString& text, const QFont& font, const QList<Span>& spans, qreal width, int maxLines,
                bool rtl) {
  return layOutRowText(text, font, spans, width, maxLines, rtl);
}

// The pen colours the text that has no foreground of its own; a span with one, such as the
// subtitle prefix, keeps its own colour.
void drawLaid(QPainter& p, const LaidText& t, const QPointF& at, const QColor& color) {
  if (!t.body) return;
  p.setPen(color);
  for (int i = 0; i < t.bodyLines; ++i) t.body->lineAt(i).draw(&p, at);
  if (t.tail) t.tail->lineAt(0).draw(&p, at + QPointF(0, t.tailY));
}

// Builds amber background spans for the matches of the query. The offset shifts them when the
// searched text starts later within the laid out one; a blank query gives none.
QList<Span> highlightSpans(const QString& text, const QString& query, int offset) {
  QList<Span> out;
  if (query.trimmed().isEmpty()) return out;
  QTextCharFormat f;
  f.setBackground(QColor::fromRgba(kHighlightAmber));
  for (const TextPiece& piece : searchHighlights(text, query)) out.append({piece.start + offset, piece.length, f});
  return out;
}

// Draws one tick, or two shifted by 12 % of the box width to either side. The tick spans 0.15 to
// 0.80 of the width, so the pair spans 0.03 to 0.92 and its points stay inside the box.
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

// The count capsule: brand blue, ringed in the row colour; returns its width.
qreal paintBadge(QPainter& p, qreal endX, qreal centreY, int count, qreal w, const QColor& ring, qreal height,
                 const QFont& font, double scale, bool rtl, qreal dpr) {
  const QString text = countBadgeText(count);
  const QRectF r(rtl ? endX : endX - w, centreY - height / 2, w, height);
  // The cache key names the text, the ring colour and the size in quarter pixels (a height of 20
  // gives 80). Anything new that changes the picture must join the key, or an older picture is
  // drawn. The scale stays out of it, so an animated badge reuses one pixmap.
  const QPixmap badge = cachedPicture(QStringLiteral("badge%1-%2-%3-%4").arg(text).arg(ring.rgba()).arg(qRound(height * 4)).arg(qRound(w * 4)),
                                      QSizeF(w, height), dpr, [&](QPainter& bp) {
                                        const QRectF b(0, 0, w, height);
                                        bp.setPen(Qt::NoPen);
                                        bp.setBrush(ring);
                                        bp.drawRoundedRect(b, height / 2, height / 2);
                                        const QRectF inner = b.adjusted(1.5, 1.5, -1.5, -1.5);
                                        bp.setBrush(QColor(kit::kBrandBlue));
                                        bp.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
                                        bp.setPen(Qt::white);
                                        bp.setFont(font);
                                        bp.drawText(inner, Qt::AlignCenter, text);
                                      });
  p.save();
  // Scales about the centre of the capsule. Opacity follows the scale up to 1, so a badge at 0.5
  // is half transparent and one that overshoots to 1.2 is opaque.
  if (scale != 1.0) {
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    p.setOpacity(std::clamp(scale, 0.0, 1.0));
  }
  p.drawPixmap(r.topLeft(), badge);
  p.restore();
  // The unscaled width, so the heart and the subtitle beside the badge do not move while it is
  // animated.
  return w;
}
}  // namespace

// The row, width, key and selectionMode are the inputs the layouts were made for and are compared
// before reuse; the other fields are the results that paint reads.
struct PreparedRow {
  std::optional<ChatRow> row;
  int width = 0;
  quint64 key = 0;
  // Compared by itself because the shared key does not contain it, although the check column takes
  // 44 px from the texts.
  bool selectionMode = false;
  ChatRowTexts texts;
  LaidText title;
  LaidText subtitle;
  QColor subtitleColor;
  // 0 when the row has no time; paint then draws no time.
  qreal timeW = 0;
  QStaticText time;
  qreal badgeW = 0;  // the unread capsule
};

ChatListDelegate::ChatListDelegate(ChatListModel* model, QObject* parent) : QStyledItemDelegate(parent), _model(model) {}

QColor ChatListDelegate::baseColor(bool dark) { return dark ? QColor(0xFF17181A) : QColor(0xFFFDFDFD); }

// Repeats the choice of background made in paint, so a change to one belongs in the other too.
QColor ChatListDelegate::rowBackground(const QWidget* view, bool highlighted) {
  const kit::ThemeData theme = kit::ThemeData::of(view);
  const QColor base = baseColor(theme.isDark());
  if (highlighted) return kit::lerpColor(base, theme.colors.primary, 0.12);
  return theme.isDark() ? kit::ListColors::background(view) : base;
}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // twoLine means the title and one subtitle line; the other modes leave room for two subtitle
  // lines.
  const bool twoLine = resolveChatListItemMode(_context.rowMode) == QLatin1String("twoLine");
  // A text scale above 1 makes the row taller by what its text block grew.
  const int lines = twoLine ? 1 : 2;
  const auto block = [lines](qreal titlePx, qreal subtitlePx) {
    return QFontMetricsF(kit::TextStyle{titlePx}.font()).height() + 4 +
           QFontMetricsF(kit::TextStyle{subtitlePx, 300}.font()).height() * lines;
  };
  const qreal grown = block(kit::scaledTextSize(option.widget, 16), kit::scaledTextSize(option.widget, 14)) - block(16, 14);
  // Only growth counts: a text scale below 1 leaves the height at 60 or 72. If the block grows by
  // 7.2 px, a twoLine row becomes 60 + 8 + 1 = 69 px. The last pixel is the divider's, which paint
  // takes off again.
  return QSize(option.rect.width(), (twoLine ? 60 : 72) + std::max(0, int(std::ceil(grown))) + 1);
}

// Call this before the rows of a pass are painted, and after changing the search query or row mode
// in the context: the key that makes prepared lay rows out again is computed here.
void ChatListDelegate::beginPaint(const QWidget* view) {
  ChatListPaintShared& s = _shared;
  // The clock is read at most once a second: the labels change by the minute.
  if (!_nowRead.isValid() || _nowRead.elapsed() >= 1000) {
    s.now = QDateTime::currentDateTime();
    _nowRead.start();
  }
  const AppLocalizations texts = textsFor(view);
  const bool rtl = view->layoutDirection() == Qt::RightToLeft;
  const qreal dpr = view->devicePixelRatioF();
  // The theme values are taken again only when the theme (its palette), the
  // direction, the pixel ratio or the language changed.
  const qreal textScale = kit::scaledTextSize(view, 1000) / 1000;
  // The texts pointer is null before the first pass, which forces the values to be filled then.
  const bool themeKept = s.texts && s.palette == view->palette() && s.rtl == rtl && s.dpr == dpr &&
                         s.localeName == texts.localeName() && s.textScale == textScale;
  if (!themeKept) {
    const kit::ThemeData theme = kit::ThemeData::of(view);
    s.theme = theme;
    s.palette = view->palette();
    s.dark = theme.isDark();
    s.rtl = rtl;
    s.dpr = dpr;
    s.textScale = textScale;
    s.texts = std::make_shared<AppLocalizations>(texts);
    s.localeName = texts.localeName();
    s.primary = theme.colors.primary;
    s.onSurface = theme.colors.onSurface;
    s.onSurfaceVariant = theme.colors.onSurfaceVariant;
    s.listBackground = kit::ListColors::background(view);
    s.separator = kit::ListColors::separator(view);
    s.secondary = kit::withAlpha(theme.colors.onSurfaceVariant, s.dark ? 0.55 : 0.75);
    const kit::TextStyle title = kit::listItemTitleStyle(view).withSize(16).withWeight(400).scaledFor(view);
    const kit::TextStyle time = kit::chatListItemTimeStyle(view).scaledFor(view);
    const kit::TextStyle subtitle = kit::chatListItemSubtitleStyle(view).scaledFor(view);
    s.titleColor = title.color;
    s.timeColor = time.color;
    s.subtitleColor = subtitle.color;
    s.titleFont = title.font();
    s.timeFont = time.font();
    s.subtitleFont = subtitle.font();
    // The unread count (12 px) and the reaction heart (10 px) grow with the text scale.
    s.badgeFont = kit::TextStyle{12, 600, Qt::white}.scaledFor(view).font();
    s.smallFont = kit::TextStyle{10, 700, Qt::white}.scaledFor(view).font();
    // The capsule is 20 px high until its font needs more: a font height of 18.2 gives 19 + 4 =
    // 23. The heart below follows the same pattern from 16 px.
    s.badgeH = std::max<qreal>(20, std::ceil(QFontMetricsF(s.badgeFont).height()) + 4);
    s.heartSize = std::max<qreal>(16, std::ceil(QFontMetricsF(s.smallFont).height()) + 2);
    s.titleH = QFontMetricsF(s.titleFont).height();
    s.subtitleLineH = QFontMetricsF(s.subtitleFont).height();
    // The part of the key that changes only with the theme values, so the fonts are not turned
    // into strings on every pass. The date, query and row mode are mixed in afterwards each time,
    // so a new day also lays the rows out again.
    s.themeKey = qHashMulti(0, s.dark, s.rtl, s.localeName, s.dpr, s.titleFont.toString(), s.subtitleFont.toString(),
                            s.titleColor.rgba(), s.subtitleColor.rgba());
  }
  // Everything a prepared row was laid out for.
  s.key = qHashMulti(s.themeKey, s.now.date().toJulianDay(), _context.searchQuery, _context.rowMode.value_or(QString()));
}

// Returns the kept layouts of a chat, made anew when an input differs. The reference points into
// _prepared, so it must not be used after forgetPrepared or another call of this method.
const PreparedRow& ChatListDelegate::prepared(const ChatRow& row, int width) const {
  std::shared_ptr<PreparedRow>& slot = _prepared[row.chat->id];
  if (slot && slot->width == width && slot->key == _shared.key && slot->selectionMode == _context.selectionMode &&
      slot->row && slot->row->sameAs(row)) {
    return *slot;
  }
  if (_prepared.size() > 600) {
    // Rows scrolled far away are laid out again when they come back.
    std::shared_ptr<PreparedRow> keep = slot;
    _prepared.clear();
    slot = _prepared[row.chat->id] = keep;
  }
  if (!slot) slot = std::make_shared<PreparedRow>();
  PreparedRow& pr = *slot;
  const ChatListPaintShared& s = _shared;
  // A copy, so the next call can compare it with the model's row even after the model has replaced
  // that row.
  pr.row = row;
  pr.width = width;
  pr.key = s.key;
  pr.selectionMode = _context.selectionMode;
  ChatRowInput input{row.chat, row.draft ? std::optional<ChatDraft>(*row.draft) : std::nullopt, row.typing, row.typingUserIds, _context.searchQuery, _context.rowMode};
  ChatRowContext ctx{*s.texts, s.now, s.localeName, _context.nameOf, _context.typingNames};
  pr.texts = chatRowTexts(input, ctx);
  const ChatRowTexts& t = pr.texts;

  // The start column is 72 px for the avatar, plus 44 px for the check in selection mode. A 360 px
  // row leaves 360 - 72 - 12 = 276 px for text, or 232 px with the check.
  const qreal cursor = (_context.selectionMode ? 44 : 0) + 72;
  const qreal textWidth = width - cursor - 12;
  pr.time = QStaticText(t.time);
  pr.time.setTextFormat(Qt::PlainText);
  // Measures with the time font; without this the size read on the next line would be that of a
  // default font.
  pr.time.prepare(QTransform(), s.timeFont);
  pr.timeW = t.time.isEmpty() ? 0 : pr.time.size().width() + 1;
  const qreal markW = t.mark == DeliveryMark::none ? 0 : 16 + 4;
  // With 276 px of text, a time of 40 px and a mark, the title gets 276 - 40 - 20 - 6 = 210 px.
  const qreal titleW = std::max<qreal>(0, textWidth - pr.timeW - markW - (pr.timeW > 0 ? 6 : 0));
  pr.title = layOut(t.title, s.titleFont, highlightSpans(t.title, _context.searchQuery, 0), titleW, 1, s.rtl);

  qreal badgesW = 0;
  // The object may still hold an earlier layout of this chat, and the branch below sets the width
  // only when there are unread messages.
  pr.badgeW = 0;
  if (t.unreadCount > 0) {
    // Never narrower than high, so a single digit sits in a circle: a 7 px text gives 17, raised
    // to 20, while 21.3 px gives 32.
    pr.badgeW = std::max<qreal>(s.badgeH, std::ceil(QFontMetricsF(s.badgeFont).horizontalAdvance(countBadgeText(t.unreadCount)) + 10));
    badgesW += pr.badgeW + 6;
  }
  if (t.reactionCount > 0) badgesW += s.heartSize + 6;
  QFont subFont = s.subtitleFont;
  QList<Span> spans;
  // Prefix and body are one text, so they wrap and elide together and the search spans need no
  // offset.
  const QString text = t.prefix + t.body;
  pr.subtitleColor = s.subtitleColor;
  if (t.kind == SubtitleKind::typing) {
    subFont.setItalic(true);
    pr.subtitleColor = QColor(kTypingGreen);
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
  // The width is reduced for all the lines of the subtitle, not just the one beside the badges.
  pr.subtitle = layOut(text, subFont, spans, std::max<qreal>(0, textWidth - badgesW), t.subtitleLines, s.rtl);

  return pr;
}

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= _model->rowCount()) return;
  const ChatRow& row = _model->rowAt(index.row());
  const ChatListPaintShared& s = _shared;
  // Covers a paint that no beginPaint came before; s refers to _shared and so sees the values
  // filled in here.
  if (!s.texts) const_cast<ChatListDelegate*>(this)->beginPaint(option.widget);
  const bool rtl = s.rtl;
  // pr is read until the end of this method, so nothing called from here, the badge scale callback
  // included, may clear the prepared rows.
  const PreparedRow& pr = prepared(row, option.rect.width());
  const ChatRowTexts& t = pr.texts;

  QPainter& p = *painter;
  p.save();
  const QRectF full = QRectF(option.rect);
  // Leaves out the bottom pixel, which holds the divider, so the contents are centred in the space
  // above it.
  const QRectF rowRect(full.left(), full.top(), full.width(), full.height() - 1);
  const QColor base = baseColor(s.dark);
  const QColor background =
      row.highlighted ? kit::lerpColor(base, s.primary, 0.12) : (s.dark ? s.listBackground : base);
  // The row's plain rectangles first, filled without antialiasing (an
  // antialiased fill of the same rectangle costs several times more).
  p.fillRect(option.rect, background);
  if (option.state & QStyle::State_MouseOver) {
    p.fillRect(option.rect.adjusted(0, 0, 0, -1), kit::withAlpha(s.onSurface, 0.04));
  }
  // QRect::bottom() is the last pixel row inside the rectangle, so equal y values give a line one
  // pixel high. It is inset by 72 px at the start edge, under the avatar, and by 12 px at the end.
  const QRect divider = QRect(QPoint(option.rect.left() + (rtl ? 12 : 72), option.rect.bottom()),
                              QPoint(option.rect.right() - (rtl ? 72 : 12), option.rect.bottom()));
  p.fillRect(divider, s.separator);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // x measured from the start edge, mirrored for right-to-left rows.
  auto startX = [&](qreal fromStart, qreal width) {
    // In a 360 px row, a box of width 210 at 72 from the start has its left edge at 72, or at 360
    // - 72 - 210 = 78 when mirrored.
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
      p.setPen(QPen(kit::withAlpha(s.onSurfaceVariant, 0.6), 1.5));
      p.setBrush(Qt::NoBrush);
      // Inset by 1 px so the outer half of the 1.5 px pen stays inside the box.
      p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    cursor += 44;
  }

  // Avatar in its 72 px slot, the online dot at its bottom end.
  const QRectF avatar(startX(cursor + 12, 48), rowRect.center().y() - 24, 48, 48);
  kit::paintAvatar(p, avatar.topLeft(),
                   {row.chat->iconUrl, row.chat->title, 24, row.online, background, 0}, s.theme);
  cursor += 72;

  const qreal endPad = 12;
  const qreal textWidth = rowRect.width() - cursor - endPad;
  const qreal markW = t.mark == DeliveryMark::none ? 0 : 16 + 4;
  // Counts the subtitle lines the row allows, not those its text fills, so a short subtitle does
  // not push the title down.
  const qreal blockH = s.titleH + 4 + s.subtitleLineH * t.subtitleLines;
  const qreal top = rowRect.center().y() - blockH / 2;

  // First line: title, delivery mark, time at the end.
  const qreal titleW = std::max<qreal>(0, textWidth - pr.timeW - markW - (pr.timeW > 0 ? 6 : 0));
  drawLaid(p, pr.title, QPointF(startX(cursor, titleW), top), s.titleColor);
  if (pr.timeW > 0) {
    const QRectF timeBox(rtl ? rowRect.left() + endPad : rowRect.right() - endPad - pr.timeW, top, pr.timeW, s.titleH);
    p.setFont(s.timeFont);
    p.setPen(s.timeColor);
    const QSizeF timeSize = pr.time.size();
    p.drawStaticText(QPointF(rtl ? timeBox.left() : timeBox.right() - timeSize.width(),
                             timeBox.center().y() - timeSize.height() / 2),
                     pr.time);
    if (markW > 0) {
      // The mark sits between title and time with its 4 px gap on the side of the time.
      const qreal markX = rtl ? timeBox.right() + 4 : timeBox.left() - markW;
      const QColor markColor = t.mark == DeliveryMark::doubleGreen ? QColor(kReadGreen) : s.secondary;
      const bool twice = t.mark != DeliveryMark::single;
      // The picture depends only on the form and the colour, so all rows with the same mark share
      // one pixmap.
      const QPixmap mark = cachedPicture(QStringLiteral("mark%1-%2").arg(twice).arg(markColor.rgba()), QSizeF(16, 16),
                                         s.dpr, [&](QPainter& mp) { paintCheck(mp, QRectF(0, 0, 16, 16), markColor, twice); });
      p.drawPixmap(QPointF(markX, top + (s.titleH - 16) / 2), mark);
    }
  }

  // Second line: subtitle, then the reaction badge and the unread badge at the end.
  const qreal lineCentre = top + s.titleH + 4 + s.subtitleLineH / 2;
  // Grows inward from the end edge: an unread badge of 20 px takes 26 with its gap, the 16 px
  // heart is placed beyond that, and the total becomes 48.
  qreal badgesW = 0;
  const qreal badgeEnd = rtl ? rowRect.left() + endPad : rowRect.right() - endPad;
  if (t.unreadCount > 0) {
    const double scale = _badgeScale ? _badgeScale(row.chat->id) : 1.0;
    badgesW += paintBadge(p, badgeEnd, lineCentre, t.unreadCount, pr.badgeW, background, s.badgeH, s.badgeFont, scale, rtl,
                          s.dpr) + 6;
  }
  if (t.reactionCount > 0) {
    const qreal x = rtl ? badgeEnd + badgesW : badgeEnd - badgesW - s.heartSize;
    const QRectF heart(x, lineCentre - s.heartSize / 2, s.heartSize, s.heartSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE53935));
    p.drawEllipse(heart);
    p.setPen(Qt::white);
    p.setFont(s.smallFont);
    p.drawText(heart, Qt::AlignCenter, QStringLiteral("♥"));
    badgesW += s.heartSize + 6;
  }
  // Must equal the width prepared laid the subtitle out for. In a right-to-left row startX uses it
  // to find the left edge, so a difference would shift the text.
  const qreal subW = std::max<qreal>(0, textWidth - badgesW);
  drawLaid(p, pr.subtitle, QPointF(startX(cursor, subW), top + s.titleH + 4), pr.subtitleColor);

  p.restore();
}

}  // namespace app::home
