#include "app_ui_kit/rich_text/rich_paragraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "app_ui_kit/rich_text/painted_text_cache.h"

namespace kit {

namespace {
// A box stands in the text as one character spaced out to the box's width and
// not drawn (a character with a glyph, so the layout gives it an advance).
constexpr char16_t kBoxStandIn = u'\u2014';

template <typename T>
void over(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

// A run's format and the height of its font. A layout hashes each format it
// is given, so a style's format is made once per style and base font and
// shared (its hash then computed once too). Kept per thread.
struct RunFormat {
  QTextCharFormat format;
  qreal fontHeight = 0;
};

RunFormat runFormat(const SpanStyle& style, const QFont& baseFont) {
  struct Kept {
    SpanStyle style;
    QFont baseFont;
    RunFormat run;
  };
  constexpr size_t kKept = 32;
  thread_local std::vector<Kept> kept;
  thread_local size_t next = 0;
  for (const Kept& k : kept)
    if (k.style == style && k.baseFont == baseFont) return k.run;
  const QFont font = style.font(baseFont);
  QTextCharFormat f;
  // Only the font properties that differ from the layout's own font: a run
  // whose format holds none takes the layout's font as it is, with the font
  // engines it has already found, where any font property makes the layout
  // look its font up again each time it shapes or draws the run.
  QFont differing;
  if (font.families() != baseFont.families()) differing.setFamilies(font.families());
  if (font.styleHint() != baseFont.styleHint()) differing.setStyleHint(font.styleHint());
  if (font.pixelSize() != baseFont.pixelSize()) differing.setPixelSize(font.pixelSize());
  if (font.weight() != baseFont.weight()) differing.setWeight(font.weight());
  if (font.italic() != baseFont.italic()) differing.setItalic(font.italic());
  f.setFont(differing, QTextCharFormat::FontPropertiesSpecifiedOnly);
  if (style.color) f.setForeground(*style.color);
  if (style.lineThrough.value_or(false)) f.setFontStrikeOut(true);
  if (style.underline.value_or(false)) {
    f.setFontUnderline(true);
    if (style.decorationColor) f.setUnderlineColor(*style.decorationColor);
  }
  if (style.background) f.setBackground(*style.background);
  Kept entry{style, baseFont, {f, QFontMetricsF(font).height()}};
  if (kept.size() < kKept) {
    kept.push_back(entry);
  } else {
    kept[next] = entry;
    next = (next + 1) % kKept;
  }
  return entry.run;
}

quint64 nextRevision() {
  static std::atomic<quint64> last{0};
  return ++last;
}

// A box's stand-in: the base font, not drawn.
QTextCharFormat standInFormat(const QFont& baseFont) {
  SpanStyle transparent;
  transparent.color = QColor(Qt::transparent);
  return runFormat(transparent, baseFont).format;
}

void flattenInto(const TextSpan& span, const SpanStyle& parent, const QFont& baseFont, FlatText& out) {
  const SpanStyle style = parent.merge(span.style);
  const int start = int(out.text.size());
  if (span.box) {
    out.boxes.append({start, span.box});
    out.text += QChar(kBoxStandIn);
    out.formats.append({start, 1, standInFormat(baseFont)});
  } else if (!span.text.isEmpty()) {
    QString text = span.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.text += text;
    const RunFormat run = runFormat(style, baseFont);
    out.formats.append({start, int(text.size()), run.format});
    if (text.size() == 1 && text[0] == QChar::LineSeparator) {
      const qreal h = style.lineHeight ? *style.lineHeight * style.font(baseFont).pixelSize() : run.fontHeight;
      out.lineFeedHeights.append({start, h});
    }
  }
  for (const TextSpan& child : span.children) flattenInto(child, style, baseFont, out);
  // A link covers its own text and its children's; an inner link, listed first, wins.
  if (span.link && int(out.text.size()) > start) out.links.append({start, int(out.text.size()) - start, *span.link});
}

// Paragraphs without boxes repeat (list markers, rows and quotes of similar
// messages, a bubble laid out again at a width it had before), and shaping
// costs most of a layout (more for characters that fall back to a colour
// emoji font: Qt decodes such a glyph each time it measures it). So their
// laid-out text is kept per text, formats, font, direction and width and
// shared by every paragraph that shows it; painting and measuring do not
// change it. Kept per thread.
struct LaidOutText {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  QVector<QPair<int, qreal>> lineFeedHeights;
  QFont font;
  Qt::LayoutDirection direction;
  qreal width;
  std::shared_ptr<const QTextLayout> layout;
  QSizeF size;
  qreal natural;
};

std::vector<LaidOutText>& laidOutTexts() {
  thread_local std::vector<LaidOutText> kept;
  return kept;
}

const LaidOutText* keptLayout(const FlatText& flat, const QFont& font, Qt::LayoutDirection direction, qreal width) {
  for (const LaidOutText& e : laidOutTexts())
    if (e.width == width && e.direction == direction && e.text == flat.text && e.formats == flat.formats &&
        e.lineFeedHeights == flat.lineFeedHeights && e.font == font)
      return &e;
  return nullptr;
}

void keepLayout(LaidOutText entry) {
  // Long texts seldom repeat and their layouts are large.
  constexpr qsizetype kLongestKept = 1000;
  if (entry.text.size() > kLongestKept) return;
  constexpr size_t kKept = 128;
  thread_local size_t next = 0;
  std::vector<LaidOutText>& kept = laidOutTexts();
  if (kept.size() < kKept) {
    kept.push_back(std::move(entry));
  } else {
    kept[next] = std::move(entry);
    next = (next + 1) % kKept;
  }
}
}  // namespace

SpanStyle SpanStyle::merge(const SpanStyle& o) const {
  SpanStyle s = *this;
  over(s.color, o.color);
  over(s.fontSize, o.fontSize);
  over(s.weight, o.weight);
  over(s.italic, o.italic);
  over(s.lineThrough, o.lineThrough);
  over(s.underline, o.underline);
  over(s.decorationColor, o.decorationColor);
  over(s.background, o.background);
  if (!o.family.isEmpty()) s.family = o.family;
  over(s.lineHeight, o.lineHeight);
  return s;
}

QFont SpanStyle::font(const QFont& base) const {
  QFont f = base;
  if (!family.isEmpty()) {
    f.setFamilies({family});
    if (family == u"monospace") f.setStyleHint(QFont::Monospace);
  }
  if (fontSize && *fontSize > 0) f.setPixelSize(std::max(1, int(std::lround(*fontSize))));
  if (weight) f.setWeight(QFont::Weight(*weight));
  if (italic) f.setItalic(*italic);
  return f;
}

QString TextSpan::plainText() const {
  QString out = box ? box->plainText() : text;
  for (const TextSpan& c : children) out += c.plainText();
  return out;
}

FlatText flattenSpans(const TextSpan& root, const QFont& baseFont) {
  FlatText out;
  flattenInto(root, SpanStyle{}, baseFont, out);
  return out;
}

RichParagraph::RichParagraph(TextSpan root, QFont baseFont, Qt::LayoutDirection direction)
    : _root(std::move(root)), _font(std::move(baseFont)), _direction(direction) {
  _flat = flattenSpans(_root, _font);
}

void RichParagraph::layOut(qreal width) {
  // The same text at the same width is laid out the same.
  if (!_layout || width != _size.width()) _revision = nextRevision();
  const bool shareable = _flat.boxes.isEmpty();
  if (shareable) {
    if (const LaidOutText* kept = keptLayout(_flat, _font, _direction, width)) {
      _layout = kept->layout;
      _size = kept->size;
      _natural = kept->natural;
      return;
    }
  }
  QList<QTextLayout::FormatRange> formats = _flat.formats;
  QVector<QSizeF> boxSizes;
  const qreal standIn = _flat.boxes.isEmpty() ? 0 : QFontMetricsF(_font).horizontalAdvance(QChar(kBoxStandIn));
  for (const FlatText::Box& b : _flat.boxes) {
    b.box->setDirection(_direction);
    const QSizeF s = b.box->layOut(width, _font);
    boxSizes.append(s);
    // After the flat formats, so the spacing is not overridden.
    QTextLayout::FormatRange r{b.position, 1, standInFormat(_font)};
    r.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    r.format.setFontLetterSpacing(s.width() - standIn);
    formats.append(r);
  }

  auto layout = std::make_shared<QTextLayout>(_flat.text, _font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(_direction);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->setFormats(formats);
  _boxAt = QVector<QPointF>(_flat.boxes.size());

  int nextBox = 0;
  qreal y = 0, natural = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    const int end = line.textStart() + line.textLength();
    qreal boxHeight = 0;
    const int firstBox = nextBox;
    for (; nextBox < _flat.boxes.size() && _flat.boxes[nextBox].position < end; ++nextBox)
      boxHeight = std::max(boxHeight, boxSizes[nextBox].height());
    qreal lineHeight = line.height();
    if (line.textLength() == 1)
      for (const auto& [pos, height] : _flat.lineFeedHeights)
        if (pos == line.textStart()) lineHeight = height;
    const qreal h = std::max(lineHeight, boxHeight);
    line.setPosition(QPointF(0, y + (h - line.height()) / 2));
    if (lineHeight < line.height()) line.setPosition(QPointF(0, y));
    for (int i = firstBox; i < nextBox; ++i) {
      const int pos = _flat.boxes[i].position;
      const qreal x1 = line.cursorToX(pos), x2 = line.cursorToX(pos + 1);
      _boxAt[i] = QPointF(std::min(x1, x2), y + (h - boxSizes[i].height()) / 2);
    }
    y += h;
    natural = std::max(natural, line.naturalTextWidth());
  }
  layout->endLayout();
  _layout = layout;
  _natural = natural;
  _size = QSizeF(width, std::ceil(y));
  if (shareable) keepLayout({_flat.text, _flat.formats, _flat.lineFeedHeights, _font, _direction, width, _layout, _size, _natural});
}

void RichParagraph::paint(QPainter& painter, const QPointF& at) const {
  if (!_layout) return;
  QList<QTextLayout::FormatRange> selections;
  if (hasSelection()) {
    QTextLayout::FormatRange r{_selection.from, _selection.to - _selection.from, {}};
    r.format.setBackground(_selection.color);
    selections.append(r);
  }
  _layout->draw(&painter, at, selections);
  for (int i = 0; i < _flat.boxes.size(); ++i) _flat.boxes[i].box->paint(painter, at + _boxAt[i]);
}

bool RichParagraph::paintsSteadily() const {
  return std::all_of(_flat.boxes.cbegin(), _flat.boxes.cend(),
                     [](const FlatText::Box& b) { return b.box->paintsSteadily(); });
}

void RichParagraph::paintOnBackdrop(QPainter& painter, const QPointF& at, const QColor& backdrop) const {
  if (!_layout) return;
  if (!paintsSteadily()) return paint(painter, at);
  PaintedTextCache::forThisThread().paint(painter, at, _size, _revision, backdrop, _selection.from, _selection.to,
                                          _selection.color,
                                          [this](QPainter& into, const QPointF& origin) { paint(into, origin); });
}

int textPositionAt(const QTextLayout& layout, const QPointF& local) {
  const int length = int(layout.text().size());
  if (layout.lineCount() == 0 || local.y() < layout.lineAt(0).y()) return 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const bool last = i + 1 == layout.lineCount();
    const qreal bottom = last ? line.y() + line.height() : layout.lineAt(i + 1).y();
    if (local.y() < bottom) return line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
  }
  return length;
}

QVector<QRectF> textRangeRects(const QTextLayout& layout, int from, int to) {
  if (from > to) std::swap(from, to);
  QVector<QRectF> out;
  for (int i = 0; i < layout.lineCount() && from < to; ++i) {
    const QTextLine line = layout.lineAt(i);
    const int a = std::max(from, line.textStart()), b = std::min(to, line.textStart() + line.textLength());
    if (a >= b) continue;
    const qreal x1 = line.cursorToX(a), x2 = line.cursorToX(b);
    const qreal bottom = i + 1 < layout.lineCount() ? layout.lineAt(i + 1).y() : line.y() + line.height();
    out.append(QRectF(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), std::max(bottom, line.y() + 1))));
  }
  return out;
}

int RichParagraph::positionAt(const QPointF& local) const { return _layout ? textPositionAt(*_layout, local) : 0; }

QString RichParagraph::textBetween(int from, int to) const {
  if (from > to) std::swap(from, to);
  from = std::clamp(from, 0, textLength());
  to = std::clamp(to, 0, textLength());
  QString out;
  int box = 0;
  while (box < _flat.boxes.size() && _flat.boxes[box].position < from) ++box;
  for (int i = from; i < to; ++i) {
    if (box < _flat.boxes.size() && _flat.boxes[box].position == i) {
      out += _flat.boxes[box++].box->plainText();
      continue;
    }
    const QChar c = _flat.text[i];
    out += c == QChar::LineSeparator ? QChar(u'\n') : c;
  }
  return out;
}

void RichParagraph::setSelection(int anchor, int position, const QColor& color) {
  _selection = {std::clamp(std::min(anchor, position), 0, textLength()),
                std::clamp(std::max(anchor, position), 0, textLength()), color};
}

std::optional<SpanLink> RichParagraph::linkAt(const QPointF& local) const {
  if (!_layout) return std::nullopt;
  for (int i = 0; i < _flat.boxes.size(); ++i) {
    const QRectF r(_boxAt[i], _flat.boxes[i].box->size());
    if (r.contains(local)) return _flat.boxes[i].box->linkAt(local - r.topLeft());
  }
  if (_flat.links.isEmpty()) return std::nullopt;
  for (int i = 0; i < _layout->lineCount(); ++i) {
    const QTextLine line = _layout->lineAt(i);
    if (local.y() < line.y() || local.y() >= line.y() + line.height()) continue;
    const int pos = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    if (pos < line.textStart() || pos >= line.textStart() + line.textLength()) return std::nullopt;
    // xToCursor gives the nearest character: the point must lie on it.
    const qreal x1 = line.cursorToX(pos), x2 = line.cursorToX(pos + 1);
    if (local.x() < std::min(x1, x2) || local.x() > std::max(x1, x2)) return std::nullopt;
    for (const FlatText::Link& l : _flat.links)
      if (pos >= l.start && pos < l.start + l.length) return l.link;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kit
