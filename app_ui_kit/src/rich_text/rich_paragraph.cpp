#include "app_ui_kit/rich_text/rich_paragraph.h"

#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QRawFont>
#include <QTextCharFormat>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "app_ui_kit/rich_text/painted_text_cache.h"
#include "laid_out_block.h"
#include <unicode/uchar.h>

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
  int shapingFont = -1;  // its words' font in the word layout
  int wordLook = -1;     // what the word layout draws of it besides glyphs
};

QMutex& symbolFamiliesLock() {
  static QMutex lock;
  return lock;
}
QStringList& installedSymbolFamilies() {
  static QStringList families;
  return families;
}
std::atomic<int> symbolFamiliesChanges{0};

// The installed text symbol families, read once per change on each thread.
const QStringList& symbolFamilies() {
  thread_local int seen = -1;
  thread_local QStringList families;
  if (const int changes = symbolFamiliesChanges.load(); changes != seen) {
    families = textSymbolFontFamilies();
    seen = changes;
  }
  return families;
}

// The font's families with the text symbol families after its own first one.
QStringList withSymbolFamilies(const QFont& font) {
  QStringList families = font.families();
  if (families.isEmpty()) families = {font.family()};
  qsizetype at = 1;
  for (const QString& f : symbolFamilies())
    if (!families.contains(f)) families.insert(at++, f);
  return families;
}

// Whether the font's own (first) family has a glyph for the character; the
// families' raw fonts kept per thread.
bool ownFamilyHas(const QFont& font, char32_t c) {
  struct Kept {
    QString family;
    int weight;
    bool italic;
    QRawFont raw;
  };
  constexpr size_t kKept = 8;
  thread_local std::vector<Kept> kept;
  const QString family = font.families().value(0, font.family());
  for (const Kept& k : kept)
    if (k.family == family && k.weight == font.weight() && k.italic == font.italic()) return k.raw.supportsCharacter(c);
  QFont own = font;
  own.setFamilies({family});
  if (kept.size() == kKept) kept.erase(kept.begin());
  kept.push_back({family, font.weight(), font.italic(), QRawFont::fromFont(own)});
  return kept.back().raw.supportsCharacter(c);
}

char32_t codePointAt(QStringView text, qsizetype i) {
  if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(text[i], text[i + 1]);
  return text[i].unicode();
}

// The ranges of the text's symbols whose default presentation is text and
// that its font's own family lacks (else they fall back to the colour emoji
// font): not followed by U+FE0F or an emoji modifier and not joined with
// U+200D to another emoji.
QVector<QPair<int, int>> textSymbolRanges(QStringView text, const SpanStyle& style, const QFont& baseFont) {
  QVector<QPair<int, int>> ranges;
  std::optional<QFont> font;
  for (qsizetype i = 0; i < text.size();) {
    const char32_t c = codePointAt(text, i);
    const qsizetype units = c > 0xFFFF ? 2 : 1;
    const qsizetype at = i;
    i += units;
    if (c < 0xA9 || !u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI) ||
        u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION))
      continue;
    if (i < text.size()) {
      const char32_t next = codePointAt(text, i);
      if (next == 0xFE0F || next == 0x200D || u_hasBinaryProperty(UChar32(next), UCHAR_EMOJI_MODIFIER)) continue;
    }
    if (at > 0 && text[at - 1] == QChar(0x200D)) continue;
    if (symbolFamilies().isEmpty()) return ranges;
    if (!font) font = style.font(baseFont);
    if (ownFamilyHas(*font, c)) continue;
    if (!ranges.isEmpty() && ranges.back().first + ranges.back().second == at)
      ranges.back().second += int(units);
    else
      ranges.append({int(at), int(units)});
  }
  return ranges;
}

// `textSymbols`: the run holds only symbols of text presentation, drawn from
// the text symbol families where the run's family lacks them.
RunFormat runFormat(const SpanStyle& style, const QFont& baseFont, bool textSymbols = false) {
  struct Kept {
    SpanStyle style;
    QFont baseFont;
    bool textSymbols;
    RunFormat run;
  };
  constexpr size_t kKept = 32;
  thread_local std::vector<Kept> kept;
  thread_local size_t next = 0;
  thread_local size_t lastFound = 0;  // neighbouring runs mostly share a style
  const auto matches = [&](const Kept& k) {
    return k.textSymbols == textSymbols && k.style == style && k.baseFont == baseFont;
  };
  if (lastFound < kept.size() && matches(kept[lastFound])) return kept[lastFound].run;
  for (size_t i = 0; i < kept.size(); ++i)
    if (matches(kept[i])) {
      lastFound = i;
      return kept[i].run;
    }
  QFont font = style.font(baseFont);
  if (textSymbols) font.setFamilies(withSymbolFamilies(font));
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
  WordLines::Look look;
  if (style.color) look.pen = QBrush(*style.color);
  if (style.background) look.background = QBrush(*style.background);
  look.underline = style.underline.value_or(false);
  look.strikeOut = style.lineThrough.value_or(false);
  look.hidden = style.color && style.color->alpha() == 0;
  // An underline of another colour than the text's is Qt's to draw.
  const bool otherUnderline =
      look.underline && style.decorationColor && (!style.color || *style.decorationColor != *style.color);
  Kept entry{style,
             baseFont,
             textSymbols,
             {f, QFontMetricsF(font).height(), shapingFontId(font), otherUnderline ? -1 : wordLookId(look)}};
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
RunFormat standInFormat(const QFont& baseFont) {
  SpanStyle transparent;
  transparent.color = QColor(Qt::transparent);
  return runFormat(transparent, baseFont);
}

void flattenInto(const TextSpan& span, const SpanStyle& parent, const QFont& baseFont, FlatText& out) {
  const SpanStyle style = parent.merge(span.style);
  const int start = int(out.text.size());
  if (span.box) {
    out.boxes.append({start, span.box});
    out.text += QChar(kBoxStandIn);
    const RunFormat standIn = standInFormat(baseFont);
    out.formats.append({start, 1, standIn.format});
    out.formatFonts.append(standIn.shapingFont);
    out.formatLooks.append(standIn.wordLook);
  } else if (!span.text.isEmpty()) {
    QString text = span.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.text += text;
    const RunFormat run = runFormat(style, baseFont);
    int from = 0;
    const auto append = [&out](int at, int length, const RunFormat& format) {
      out.formats.append({at, length, format.format});
      out.formatFonts.append(format.shapingFont);
      out.formatLooks.append(format.wordLook);
    };
    for (const auto& [at, length] : textSymbolRanges(text, style, baseFont)) {
      if (at > from) append(start + from, at - from, run);
      append(start + at, length, runFormat(style, baseFont, true));
      from = at + length;
    }
    if (from < text.size()) append(start + from, int(text.size()) - from, run);
    if (text.size() == 1 && text[0] == QChar::LineSeparator) {
      const qreal h = style.lineHeight ? *style.lineHeight * style.font(baseFont).pixelSize() : run.fontHeight;
      out.lineFeedHeights.append({start, h});
    }
  }
  for (const TextSpan& child : span.children) flattenInto(child, style, baseFont, out);
  if (span.endsBlock) out.blockStarts.append(int(out.text.size()));
  // A link covers its own text and its children's; an inner link, listed first, wins.
  if (span.link && int(out.text.size()) > start) out.links.append({start, int(out.text.size()) - start, *span.link});
}

// Blocks repeat (list markers, rows and quotes of similar messages, a
// paragraph that stays while another of its message changes, a bubble laid
// out again at a width it had before), and shaping costs most of a layout
// (more for characters that fall back to a colour emoji font: Qt decodes such
// a glyph each time it measures it). So a laid-out block is kept per text,
// formats, gap lines, box heights, font, direction and width and shared by
// every paragraph that shows it; painting and measuring do not change it.
// Kept per thread.
struct BlockInput {
  QString text;
  QList<QTextLayout::FormatRange> formats;  // the boxes' spacing last
  QVector<int> formatFonts, formatLooks;    // for the formats before the spacing
  QVector<QPair<int, qreal>> lineFeedHeights;
  QVector<QPair<int, qreal>> boxHeights, boxWidths;
  bool endsAtBreak = false;  // the text ends with a block's last line feed
  bool operator==(const BlockInput&) const = default;
};

struct KeptBlock {
  size_t textHash;  // looked at first: most kept blocks hold another text
  BlockInput input;
  QFont font;
  Qt::LayoutDirection direction;
  qreal width;
  std::shared_ptr<const LaidOutBlock> laid;
  bool inWords = wordLayoutEnabled();  // laid out while words could be
};

std::vector<KeptBlock>& keptBlocks() {
  thread_local std::vector<KeptBlock> kept;
  return kept;
}

std::shared_ptr<const LaidOutBlock> keptBlock(size_t textHash, const BlockInput& in, const QFont& font,
                                              Qt::LayoutDirection direction, qreal width) {
  for (const KeptBlock& e : keptBlocks())
    if (e.textHash == textHash && e.width == width && e.direction == direction && e.inWords == wordLayoutEnabled() &&
        e.input == in && e.font == font)
      return e.laid;
  return nullptr;
}

void keepBlock(KeptBlock entry) {
  // Long texts seldom repeat and their layouts are large.
  constexpr qsizetype kLongestKept = 1000;
  if (entry.input.text.size() > kLongestKept) return;
  constexpr size_t kKept = 128;
  thread_local size_t next = 0;
  std::vector<KeptBlock>& kept = keptBlocks();
  if (kept.size() < kKept) {
    kept.push_back(std::move(entry));
  } else {
    kept[next] = std::move(entry);
    next = (next + 1) % kKept;
  }
}

// Lines in slots: a line holding only a gap's line feed takes that line
// feed's height (at the slot's top), a line with boxes the tallest box's (the
// line centred in it). A block that ends at a break stops after its last line
// feed: the next block's first line stands there.
std::shared_ptr<const LaidOutBlock> layOutBlock(const BlockInput& in, const QFont& font, Qt::LayoutDirection direction,
                                                qreal width) {
  std::shared_ptr<LaidOutBlock> block;
  if (direction == Qt::LeftToRight)
    block = layOutInWords({in.text, in.formats, in.formatFonts, in.formatLooks, in.boxWidths, in.endsAtBreak}, width);
  const int length = int(in.text.size());
  if (!block) {
    block = std::make_shared<LaidOutBlock>();
    block->layout = std::make_shared<QTextLayout>(in.text, font);
    QTextLayout& layout = *block->layout;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    if (direction == Qt::RightToLeft) option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.setFormats(in.formats);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid();) {
      line.setLineWidth(width);
      const int end = line.textStart() + line.textLength();
      line = in.endsAtBreak && end >= length ? QTextLine() : layout.createLine();
    }
    layout.endLayout();
  }
  int nextBox = 0;
  qreal y = 0, natural = 0;
  for (int i = 0; i < block->lineCount(); ++i) {
    const int start = block->lineStart(i), textLength = block->lineLength(i), end = start + textLength;
    qreal boxHeight = 0;
    for (; nextBox < in.boxHeights.size() && in.boxHeights[nextBox].first < end; ++nextBox)
      boxHeight = std::max(boxHeight, in.boxHeights[nextBox].second);
    const qreal height = block->lineHeight(i);
    qreal lineHeight = height;
    if (textLength == 1)
      for (const auto& [pos, feedHeight] : in.lineFeedHeights)
        if (pos == start) lineHeight = feedHeight;
    const qreal h = std::max(lineHeight, boxHeight);
    block->setLinePosition(i, QPointF(0, lineHeight < height ? y : y + (h - height) / 2));
    block->slotTops.append(y);
    block->slotHeights.append(h);
    y += h;
    natural = std::max(natural, block->lineNaturalWidth(i));
  }
  block->height = y;
  block->natural = natural;
  return block;
}

}  // namespace

QStringList textSymbolFontFamilies() {
  const QMutexLocker locked(&symbolFamiliesLock());
  return installedSymbolFamilies();
}

void setTextSymbolFontFamilies(const QStringList& families) {
  const QMutexLocker locked(&symbolFamiliesLock());
  installedSymbolFamilies() = families;
  ++symbolFamiliesChanges;
}

bool holdsRightToLeft(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (c < 0x0590) continue;  // below Hebrew nothing is right-to-left or an explicit bidi mark
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirPDF:
      case QChar::DirRLI:
      case QChar::DirLRI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        return true;
      default:
        break;
    }
  }
  return false;
}

std::optional<Qt::LayoutDirection> firstStrongDirection(QStringView text) {
  int isolates = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (c < 0x80) {
      if (isolates == 0 && ((c | 0x20) >= u'a' && (c | 0x20) <= u'z')) return Qt::LeftToRight;
      continue;  // no other ASCII character is strong
    }
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    switch (QChar::direction(c)) {
      case QChar::DirL:
        if (isolates == 0) return Qt::LeftToRight;
        break;
      case QChar::DirR:
      case QChar::DirAL:
        if (isolates == 0) return Qt::RightToLeft;
        break;
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
        ++isolates;
        break;
      case QChar::DirPDI:
        if (isolates > 0) --isolates;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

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

std::optional<Qt::LayoutDirection> TextSpan::textDirection() const {
  if (std::optional<Qt::LayoutDirection> d = box ? box->textDirection() : firstStrongDirection(text)) return d;
  for (const TextSpan& c : children)
    if (std::optional<Qt::LayoutDirection> d = c.textDirection()) return d;
  return std::nullopt;
}

FlatText flattenSpans(const TextSpan& root, const QFont& baseFont) {
  FlatText out;
  out.wordsThread = wordLayoutThread();
  flattenInto(root, SpanStyle{}, baseFont, out);
  return out;
}

RichParagraph::RichParagraph(TextSpan root, QFont baseFont, Qt::LayoutDirection direction)
    : _root(std::move(root)), _font(std::move(baseFont)), _direction(direction) {
  _flat = flattenSpans(_root, _font);
}

QVector<QPair<int, Qt::LayoutDirection>> RichParagraph::blockDirections() const {
  const int length = textLength();
  QVector<QPair<int, Qt::LayoutDirection>> blocks{{0, _direction}};
  // Apart when each block takes its own direction, else only where that draws
  // the same: left to right text without right-to-left characters or
  // direction controls (whose resolution reaches across line feeds).
  const bool ownDirections = _direction == Qt::LayoutDirectionAuto;
  if (!_flat.blockStarts.isEmpty() &&
      (ownDirections || (_direction == Qt::LeftToRight && !holdsRightToLeft(_flat.text))))
    for (int s : _flat.blockStarts)
      if (s > blocks.back().first && s < length) blocks.append({s, _direction});
  if (!ownDirections) return blocks;
  // Each block's first strong character, in its text or a box's; a block
  // without one (left Auto here) runs as the paragraph's first that has one.
  std::optional<Qt::LayoutDirection> first;
  int box = 0;
  const QStringView text(_flat.text);
  for (qsizetype b = 0; b < blocks.size(); ++b) {
    const int to = b + 1 < blocks.size() ? blocks[b + 1].first : length;
    std::optional<Qt::LayoutDirection> d;
    int from = blocks[b].first;
    for (; box < _flat.boxes.size() && _flat.boxes[box].position < to; ++box) {
      const int at = _flat.boxes[box].position;
      if (!d) d = firstStrongDirection(text.mid(from, at - from));
      if (!d) d = _flat.boxes[box].box->textDirection();
      from = at + 1;
    }
    if (!d) d = firstStrongDirection(text.mid(from, to - from));
    if (d) {
      blocks[b].second = *d;
      if (!first) first = d;
    }
  }
  for (auto& [start, direction] : blocks)
    if (direction == Qt::LayoutDirectionAuto) direction = first.value_or(Qt::LeftToRight);
  return blocks;
}

void RichParagraph::layOut(qreal width) {
  // The same text at the same width is laid out the same.
  if (_blocks.empty() || width != _size.width() || _fitted) _revision = nextRevision();
  _fitted = false;
  const QVector<QPair<int, Qt::LayoutDirection>> starts = blockDirections();
  _rightToLeft = std::any_of(starts.cbegin(), starts.cend(),
                             [](const auto& s) { return s.second == Qt::RightToLeft; });
  QVector<QSizeF> boxSizes;
  const qreal standIn = _flat.boxes.isEmpty() ? 0 : QFontMetricsF(_font).horizontalAdvance(QChar(kBoxStandIn));
  for (qsizetype i = 0, b = 0; i < _flat.boxes.size(); ++i) {
    const FlatText::Box& box = _flat.boxes[i];
    while (b + 1 < starts.size() && starts[b + 1].first <= box.position) ++b;
    box.box->setDirection(starts[b].second);
    boxSizes.append(box.box->layOut(width, _font));
  }
  const int length = textLength();

  _blocks.clear();
  _boxAt = QVector<QPointF>(_flat.boxes.size());
  const bool sameThread = _flat.wordsThread == wordLayoutThread();
  int nextFormat = 0, nextBox = 0;
  qreal y = 0, natural = 0;
  for (qsizetype b = 0; b < starts.size(); ++b) {
    const int from = starts[b].first, to = b + 1 < starts.size() ? starts[b + 1].first : length;
    const Qt::LayoutDirection direction = starts[b].second;
    BlockInput in;
    in.text = _flat.text.mid(from, to - from);
    in.endsAtBreak = to < length;
    for (; nextFormat < _flat.formats.size() && _flat.formats[nextFormat].start < to; ++nextFormat) {
      QTextLayout::FormatRange r = _flat.formats[nextFormat];
      r.start -= from;
      in.formats.append(r);
      in.formatFonts.append(sameThread ? _flat.formatFonts[nextFormat] : -1);
      in.formatLooks.append(_flat.formatLooks[nextFormat]);
    }
    for (const auto& [pos, height] : _flat.lineFeedHeights)
      if (pos >= from && pos < to) in.lineFeedHeights.append({pos - from, height});
    const int firstBox = nextBox;
    for (; nextBox < _flat.boxes.size() && _flat.boxes[nextBox].position < to; ++nextBox) {
      const QSizeF& s = boxSizes[nextBox];
      // After the flat formats, so the spacing is not overridden.
      QTextLayout::FormatRange r{_flat.boxes[nextBox].position - from, 1, standInFormat(_font).format};
      r.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      r.format.setFontLetterSpacing(s.width() - standIn);
      in.formats.append(r);
      in.boxHeights.append({r.start, s.height()});
      in.boxWidths.append({r.start, s.width()});
    }
    const size_t textHash = qHash(in.text);
    std::shared_ptr<const LaidOutBlock> laid = keptBlock(textHash, in, _font, direction, width);
    if (!laid) {
      laid = layOutBlock(in, _font, direction, width);
      keepBlock({textHash, std::move(in), _font, direction, width, laid});
    }
    for (int i = firstBox, line = 0; i < nextBox; ++i) {
      const int pos = _flat.boxes[i].position - from;
      while (line + 1 < laid->lineCount() && laid->lineStart(line + 1) <= pos) ++line;
      const qreal x1 = laid->cursorToX(line, pos), x2 = laid->cursorToX(line, pos + 1);
      _boxAt[i] = QPointF(std::min(x1, x2), y + laid->slotTops[line] + (laid->slotHeights[line] - boxSizes[i].height()) / 2);
    }
    _blocks.push_back({from, y, 0, direction, to, laid});
    y += laid->height;
    natural = std::max(natural, laid->natural);
  }
  _natural = natural;
  _size = QSizeF(width, std::ceil(y));
}

void RichParagraph::fitTo(qreal width) {
  if (!_rightToLeft || _blocks.empty() || width == _size.width()) return;
  const qreal shift = width - _size.width();
  size_t block = 0;
  for (int i = 0; i < _flat.boxes.size(); ++i) {
    while (block + 1 < _blocks.size() && _blocks[block + 1].start <= _flat.boxes[i].position) ++block;
    if (_blocks[block].direction == Qt::RightToLeft) _boxAt[i].rx() += shift;
  }
  for (Block& b : _blocks)
    if (b.direction == Qt::RightToLeft) b.left += shift;
  _size.setWidth(width);
  _fitted = true;
  _revision = nextRevision();
}

void RichParagraph::paint(QPainter& painter, const QPointF& at) const {
  for (const Block& b : _blocks) {
    // The selection reaching back before the block where it starts earlier
    // (cut at the block's start, its first line would be drawn as the
    // selection's first), and ending at the block's end where it ends later
    // (reaching past the last line, a selected line break would be drawn).
    int from = 0, to = 0;
    if (hasSelection() && _selection.from < b.end && _selection.to > b.start) {
      from = _selection.from - b.start;
      to = std::min(_selection.to, b.end) - b.start;
    }
    b.laid->draw(painter, at + QPointF(b.left, b.top), from, to, _selection.color);
  }
  for (int i = 0; i < _flat.boxes.size(); ++i) _flat.boxes[i].box->paint(painter, at + _boxAt[i]);
}

bool RichParagraph::paintsSteadily() const {
  return std::all_of(_flat.boxes.cbegin(), _flat.boxes.cend(),
                     [](const FlatText::Box& b) { return b.box->paintsSteadily(); });
}

void RichParagraph::paintOnBackdrop(QPainter& painter, const QPointF& at, const QColor& backdrop) const {
  if (_blocks.empty()) return;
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

int RichParagraph::positionAt(const QPointF& local) const {
  if (_blocks.empty() || local.y() < 0) return 0;
  for (const Block& b : _blocks) {
    const LaidOutBlock& laid = *b.laid;
    for (int i = 0; i < laid.slotTops.size(); ++i) {
      if (local.y() >= b.top + laid.slotTops[i] + laid.slotHeights[i]) continue;
      const int pos = laid.xToCursor(i, local.x() - b.left, QTextLine::CursorBetweenCharacters);
      // A block's last line ends with its line feed: the position stays before
      // it, as on any line that another line follows.
      const int start = laid.lineStart(i), end = start + laid.lineLength(i);
      const bool beforeLineFeed = b.end < textLength() && pos == end && end > start;
      return b.start + (beforeLineFeed ? pos - 1 : pos);
    }
  }
  return textLength();
}

QVector<QRectF> RichParagraph::selectionRects(int from, int to) const {
  if (from > to) std::swap(from, to);
  QVector<QRectF> out;
  for (size_t k = 0; k < _blocks.size(); ++k) {
    const Block& b = _blocks[k];
    const LaidOutBlock& laid = *b.laid;
    for (int i = 0; i < laid.lineCount(); ++i) {
      const int start = b.start + laid.lineStart(i);
      const int a = std::max(from, start), e = std::min(to, start + laid.lineLength(i));
      if (a >= e) continue;
      const qreal x1 = b.left + laid.cursorToX(i, a - b.start), x2 = b.left + laid.cursorToX(i, e - b.start);
      const qreal top = b.top + laid.lineY(i);
      // Down to the next line's top, across blocks.
      qreal bottom = top + laid.lineHeight(i);
      if (i + 1 < laid.lineCount())
        bottom = b.top + laid.lineY(i + 1);
      else if (k + 1 < _blocks.size())
        bottom = _blocks[k + 1].top + _blocks[k + 1].laid->lineY(0);
      out.append(QRectF(QPointF(std::min(x1, x2), top), QPointF(std::max(x1, x2), std::max(bottom, top + 1))));
    }
  }
  return out;
}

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
  if (_blocks.empty()) return std::nullopt;
  for (int i = 0; i < _flat.boxes.size(); ++i) {
    const QRectF r(_boxAt[i], _flat.boxes[i].box->size());
    if (r.contains(local)) return _flat.boxes[i].box->linkAt(local - r.topLeft());
  }
  if (_flat.links.isEmpty()) return std::nullopt;
  // The line whose slot holds the point: a gap line is only as high as its
  // slot, though its font is taller, so a point below it is on the next line.
  for (const Block& b : _blocks) {
    const LaidOutBlock& laid = *b.laid;
    for (int i = 0; i < laid.slotTops.size(); ++i) {
      const qreal top = b.top + laid.slotTops[i];
      if (local.y() < top || local.y() >= top + laid.slotHeights[i]) continue;
      const qreal x = local.x() - b.left;
      const int pos = laid.xToCursor(i, x, QTextLine::CursorOnCharacter);
      const int start = laid.lineStart(i);
      if (pos < start || pos >= start + laid.lineLength(i)) return std::nullopt;
      // xToCursor gives the nearest character: the point must lie on it.
      const qreal x1 = laid.cursorToX(i, pos), x2 = laid.cursorToX(i, pos + 1);
      if (x < std::min(x1, x2) || x > std::max(x1, x2)) return std::nullopt;
      for (const FlatText::Link& l : _flat.links)
        if (b.start + pos >= l.start && b.start + pos < l.start + l.length) return l.link;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kit
