#include "ui/chat_detail_screen/bubbles/bubble_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <cmath>

namespace app {

namespace {

// Stands in for an emoji in a laid out body: one glyph every text font has,
// with a line break allowed before and after it, as around an emoji.
constexpr char16_t kStandIn = u'\u2014';

QString emojiKey(const QFont& font, const QString& emoji) {
  return QString::number(font.pixelSize() > 0 ? font.pixelSize() : -qRound(font.pointSizeF() * 100)) + QLatin1Char('|') +
         emoji;
}

}  // namespace

const PaintedLine::Shaped& PaintedLine::shaped() const {
  if (_shaped) return *_shaped;
  auto out = std::make_shared<Shaped>();
  if (!text.isEmpty()) {
    QTextLayout layout(text, font);
    QTextOption option;
    // The direction follows the text, as in the painter's own text drawing; the
    // text starts at the left and drawLine aligns it in its box.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(wrapWidth >= 0 ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const qreal leading = QFontMetricsF(font).leading();
    qreal y = 0, widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(wrapWidth >= 0 ? wrapWidth : 1e6);
      if (y > 0) y += leading;
      line.setPosition(QPointF(0, y));
      y += line.ascent() + line.descent();  // unrounded, as the painter's own text drawing counts it
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    out->runs = layout.glyphRuns();
    out->size = QSizeF(widest, y);
  }
  _shaped = out;
  return *_shaped;
}

PaintedLine paintedLine(const QString& text, const QFont& font, qreal width) {
  PaintedLine line;
  line.text = text;
  line.font = font;
  line.width = width;
  return line;
}

PaintedLine elidedLine(const QString& text, const QFont& font, qreal width) {
  return paintedLine(QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(0, width)), font);
}

PaintedLine wrappedLines(const QString& text, const QFont& font, qreal width) {
  PaintedLine line = paintedLine(text, font);
  line.wrapWidth = std::max<qreal>(0, width);
  return line;
}

void drawLine(QPainter& painter, const PaintedLine& line, const QRectF& box, Qt::Alignment alignment) {
  if (line.isEmpty()) return;
  const PaintedLine::Shaped& s = line.shaped();
  const qreal width = line.width >= 0 ? line.width : s.size.width();
  qreal x = box.left();
  if (alignment & Qt::AlignRight)
    x = box.right() - width;
  else if (alignment & Qt::AlignHCenter)
    x = box.left() + (box.width() - width) / 2;
  const qreal y = alignment & Qt::AlignTop ? box.top() : box.top() + (box.height() - s.size.height()) / 2;
  for (const QGlyphRun& run : s.runs) painter.drawGlyphRun(QPointF(x, y), run);
}

qreal emojiAdvance(const QFont& emojiFont, const QString& emoji) {
  static QHash<QString, qreal> cache;
  const QString key = emojiKey(emojiFont, emoji);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (cache.size() > 5'000) cache.clear();
  const qreal advance = QFontMetricsF(emojiFont).horizontalAdvance(emoji);
  cache.insert(key, advance);
  return advance;
}

PaintedLine emojiLine(const QFont& emojiFont, const QString& emoji) {
  static QHash<QString, PaintedLine> cache;
  const QString key = emojiKey(emojiFont, emoji);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (cache.size() > 2'000) cache.clear();
  PaintedLine line = paintedLine(emoji, emojiFont, emojiAdvance(emojiFont, emoji));
  line.shaped();  // copies share the glyphs shaped here
  cache.insert(key, line);
  return line;
}

BodyText layOutBody(const QString& text, const QVector<QPair<int, int>>& emojiRanges, const QFont& bodyFont,
                    const QFont& emojiFont, qreal width, Qt::LayoutDirection direction) {
  BodyText out;
  QString laid;
  QList<QTextLayout::FormatRange> formats;
  QVector<qreal> advances;
  if (emojiRanges.isEmpty()) {
    laid = text;
  } else {
    // Each emoji becomes one stand-in glyph spaced out to the emoji's advance and
    // not drawn; the emoji itself is drawn over it.
    const qreal standIn = QFontMetricsF(bodyFont).horizontalAdvance(QChar(kStandIn));
    laid.reserve(text.size());
    int from = 0;
    for (const auto& [start, length] : emojiRanges) {
      laid += QStringView(text).mid(from, start - from);
      BodyText::Emoji e;
      e.position = int(laid.size());
      e.text = text.mid(start, length);
      e.glyphs = emojiLine(emojiFont, e.text);
      const qreal advance = e.glyphs.width;
      QTextLayout::FormatRange range{e.position, 1, {}};
      range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      range.format.setFontLetterSpacing(advance - standIn);
      range.format.setForeground(Qt::transparent);
      formats.append(range);
      advances.append(advance);
      laid += QChar(kStandIn);
      out.emoji.append(e);
      from = start + length;
    }
    laid += QStringView(text).mid(from);
  }

  auto layout = std::make_shared<QTextLayout>(laid, bodyFont);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  // Every right-to-left line, wrapped ones too, ends at the right edge.
  if (direction == Qt::RightToLeft) option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  if (!formats.isEmpty()) layout->setFormats(formats);

  // A line's height and baseline are those of the fonts of what it shows: the
  // emoji font's where it shows emoji, the body font's where it shows text (the
  // stand-ins are in the body font and do not count).
  const QFontMetricsF emojiMetrics(emojiFont);
  const qreal emojiAscent = out.emoji.isEmpty() ? 0 : emojiMetrics.ascent();
  const qreal emojiDescent = out.emoji.isEmpty() ? 0 : emojiMetrics.descent();
  int next = 0;  // the first emoji not on an earlier line
  layout->beginLayout();
  qreal y = 0, natural = 0;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    const int end = line.textStart() + line.textLength();
    int standIns = 0;
    for (; next < out.emoji.size() && out.emoji[next].position < end; ++next) ++standIns;
    if (standIns > 0 && standIns == line.textLength()) {
      line.setPosition(QPointF(0, y + emojiAscent - line.ascent()));
      y += std::ceil(emojiAscent + emojiDescent);
    } else {
      const qreal above = standIns > 0 ? std::max<qreal>(0, emojiAscent - line.ascent()) : 0;
      const qreal below = standIns > 0 ? std::max<qreal>(0, emojiDescent - line.descent()) : 0;
      line.setPosition(QPointF(0, y + above));
      y += above + line.height() + below;
    }
    natural = std::max(natural, line.naturalTextWidth());
  }
  layout->endLayout();

  for (int i = 0; i < out.emoji.size(); ++i) {
    BodyText::Emoji& e = out.emoji[i];
    const QTextLine line = layout->lineForTextPosition(e.position);
    if (!line.isValid()) continue;
    const qreal x1 = line.cursorToX(e.position), x2 = line.cursorToX(e.position + 1);
    qreal left = std::min(x1, x2);
    if (std::abs(std::abs(x2 - x1) - advances[i]) > 0.5)  // the stand-in ends the line
      left = layout->textOption().textDirection() == Qt::RightToLeft ? x1 - advances[i] : x1;
    e.topLeft = QPointF(left, line.y() + line.ascent() - emojiAscent);
  }
  out.layout = layout;
  out.height = y;
  out.naturalWidth = natural;
  return out;
}

void drawBody(QPainter& painter, const BodyText& body, const QPointF& at) {
  if (!body.layout) return;
  body.layout->draw(&painter, at);
  for (const BodyText::Emoji& e : body.emoji)
    for (const QGlyphRun& run : e.glyphs.shaped().runs) painter.drawGlyphRun(at + e.topLeft, run);
}

}  // namespace app
