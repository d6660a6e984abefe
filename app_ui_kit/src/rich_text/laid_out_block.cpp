#include "laid_out_block.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "app_ui_kit/rich_text/rich_paragraph.h"

namespace kit {

namespace {

std::atomic<bool> wordLayoutOn{true};

// The fonts that shape words, with their line feeds' ascent and descent.
struct ShapingFont {
  QFont font;
  qreal ascent = 0, descent = 0;
  qreal underlineOffset = 0, lineThickness = 0;
  qreal space = 0;  // a space's advance, as Qt shapes it
};
std::vector<ShapingFont>& shapingFonts() {
  thread_local std::vector<ShapingFont> fonts;
  return fonts;
}

std::vector<WordLines::Look>& wordLooks() {
  thread_local std::vector<WordLines::Look> looks;
  return looks;
}

// Shaped words by font and text, in a flat table keyed by their hash (a
// word whose hash another holds takes its place).
struct KeptPiece {
  QString text;
  int font = 0;
  std::shared_ptr<const ShapedPiece> shaped;
};
class PieceCache {
 public:
  static size_t keyOf(QStringView text, int font) { return qHashMulti(0, text, font); }
  std::shared_ptr<const ShapedPiece> find(QStringView text, int font) const {
    const auto it = _kept.constFind(keyOf(text, font));
    if (it == _kept.cend() || it->font != font || it->text != text) return nullptr;
    return it->shaped;
  }
  void keep(const QString& text, int font, std::shared_ptr<const ShapedPiece> shaped) {
    _kept.insert(keyOf(text, font), {text, font, std::move(shaped)});
  }
  qsizetype size() const { return _kept.size(); }
  void clear() { _kept.clear(); }

 private:
  QHash<size_t, KeptPiece> _kept;
};
PieceCache& pieceCache() {
  thread_local PieceCache cache;
  return cache;
}
// Enough for the words of many chats; past it the cache starts again.
constexpr size_t kKeptPieces = 20000;

// The characters whose shaping and order do not reach across spaces or
// format changes: Latin, Greek, Cyrillic, Armenian and their marks,
// punctuation and symbols, variation selectors and emoji. No tabs, soft
// hyphens, bidi controls or paragraph separators.
bool shapesInWords(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x0590) {
      if (c == u'\t' || c == 0x00AD || (c < 0x20 && c != u'\n')) return false;
      continue;
    }
    if (c >= 0x2000 && c <= 0x2BFF) {
      if ((c >= 0x200B && c <= 0x200F && c != 0x200D) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
          c == 0x2029)
        return false;
      continue;
    }
    if ((c >= 0x2E00 && c <= 0x2E7F) || (c >= 0xFE00 && c <= 0xFE0F)) continue;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      const char32_t u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
      if ((u >= 0x1F000 && u <= 0x1FAFF) || (u >= 0xE0020 && u <= 0xE007F)) {
        ++i;
        continue;
      }
    }
    return false;
  }
  return true;
}

// Shapes the pieces of one font that no block has shown yet, together: each
// on a line of its own in one layout.
void shapePieces(int font, const QStringList& texts) {
  QString joined;
  for (const QString& t : texts) {
    if (!joined.isEmpty()) joined += QChar::LineSeparator;
    joined += t;
  }
  auto layout = std::make_shared<QTextLayout>(joined, shapingFonts()[size_t(font)].font);
  layout->setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  for (qsizetype i = 0; i < texts.size(); ++i) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  PieceCache& cache = pieceCache();
  if (size_t(cache.size() + texts.size()) > kKeptPieces) cache.clear();
  for (int i = 0; i < layout->lineCount() && i < texts.size(); ++i)
    cache.keep(texts[i], font, std::make_shared<ShapedPiece>(layout, i));
}

bool isLineFeed(QChar c) { return c == QChar::LineSeparator; }
// A space that a line may end after, as Qt breaks lines: besides the
// opportunities of the line breaking rules, after every run of them.
bool isBreakingSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return u == u' ' || (u >= 0x09 && u <= 0x0D);
  return c.isSpace() && !isLineFeed(c) && c.decompositionTag() != QChar::NoBreak;
}

bool isAsciiLetterOrDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

}  // namespace

const void* wordLayoutThread() {
  thread_local const char token = 0;
  return &token;
}

int wordLookId(const WordLines::Look& look) {
  std::vector<WordLines::Look>& looks = wordLooks();
  for (size_t i = 0; i < looks.size(); ++i) {
    const WordLines::Look& l = looks[i];
    if (l.pen == look.pen && l.background == look.background && l.underline == look.underline &&
        l.strikeOut == look.strikeOut && l.hidden == look.hidden)
      return int(i);
  }
  looks.push_back(look);
  return int(looks.size()) - 1;
}

void setWordLayoutEnabled(bool enabled) { wordLayoutOn = enabled; }
bool wordLayoutEnabled() { return wordLayoutOn; }

int shapingFontId(const QFont& font) {
  std::vector<ShapingFont>& fonts = shapingFonts();
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].font == font) return int(i);
  // Spacing changes advances between pieces; the font then goes to Qt.
  if (font.letterSpacing() != 0 || font.wordSpacing() != 0) return -1;
  const QFontMetricsF metrics(font);
  QTextLayout space(QStringLiteral(" "), font);
  space.beginLayout();
  const QTextLine line = space.createLine();
  space.endLayout();
  fonts.push_back(
      {font, metrics.ascent(), metrics.descent(), metrics.underlinePos(), metrics.lineWidth(), line.cursorToX(1)});
  return int(fonts.size()) - 1;
}

ShapedPiece::ShapedPiece(std::shared_ptr<const QTextLayout> source, int sourceLine)
    : _source(std::move(source)), _line(sourceLine) {
  const QTextLine line = _source->lineAt(_line);
  _start = line.textStart();
  _length = line.textLength() - (_line + 1 < _source->lineCount() ? 1 : 0);  // not its line feed
  width = line.cursorToX(_start + _length);
  ascent = line.ascent();
  descent = line.descent();
}

void ShapedPiece::readDetails() const {
  if (_read) return;
  const QTextLine line = _source->lineAt(_line);
  _glyphs = line.glyphRuns(_start, _length);
  _cursorX.resize(size_t(_length) + 1);
  _cursorValid.resize(size_t(_length) + 1);
  for (int k = 0; k <= _length; ++k) {
    _cursorX[size_t(k)] = k == _length ? width : line.cursorToX(_start + k);
    _cursorValid[size_t(k)] = k == 0 || k == _length || _source->isValidCursorPosition(_start + k);
  }
  _read = true;
}

const QList<QGlyphRun>& ShapedPiece::glyphs() const {
  readDetails();
  return _glyphs;
}

QList<QGlyphRun> ShapedPiece::glyphs(int from, int to) const {
  return _source->lineAt(_line).glyphRuns(_start + from, to - from);
}

qreal ShapedPiece::cursorX(int position) const {
  readDetails();
  return _cursorX[size_t(position)];
}

bool ShapedPiece::cursorValid(int position) const {
  readDetails();
  return _cursorValid[size_t(position)];
}

qreal WordLines::Line::height() const { return std::ceil(ascent + descent); }

int WordLines::pieceAt(int position) const {
  const auto after = std::upper_bound(pieces.cbegin(), pieces.cend(), position,
                                      [](int p, const Piece& piece) { return p < piece.start; });
  return std::max(0, int(after - pieces.cbegin()) - 1);
}

qreal WordLines::xAt(int position) const {
  if (pieces.empty()) return 0;
  const Piece& piece = pieces[size_t(pieceAt(position))];
  const int offset = std::clamp(position - piece.start, 0, piece.length);
  if (offset == piece.length) return piece.x + piece.width;
  if (offset >= piece.wordLength) {
    const qreal word = piece.shaped ? piece.shaped->width : 0;
    return piece.x + word + (offset - piece.wordLength) * piece.space;
  }
  return piece.shaped ? piece.x + piece.shaped->cursorX(offset) : piece.x;
}

std::shared_ptr<LaidOutBlock> layOutInWords(const WordLayoutInput& in, qreal width) {
  const QString& text = in.text;
  const int length = int(text.size());
  if (!wordLayoutOn || length == 0 || !shapesInWords(text)) return nullptr;
  // A block whose text ends in a line feed it does not end at has an empty
  // last line, as high as Qt makes it.
  if (!in.endsAtBreak && isLineFeed(text.back())) return nullptr;
  for (int f : in.fonts)
    if (f < 0) return nullptr;

  auto block = std::make_shared<LaidOutBlock>();
  WordLines& words = block->words;
  words.text = text;
  words.width = width;

  // Pieces: each format's text cut into words with the spaces after them,
  // line feeds and boxes on their own.
  struct Wanted {
    size_t piece;
    int font;
  };
  std::vector<Wanted> unshaped;
  const std::vector<ShapingFont>& fonts = shapingFonts();
  PieceCache& cache = pieceCache();
  int nextBox = 0;
  for (qsizetype f = 0; f < in.fonts.size(); ++f) {
    const QTextLayout::FormatRange& range = in.formats[f];
    const int font = in.fonts[f];
    if (in.looks[f] < 0) return nullptr;
    WordLines::Look look = wordLooks()[size_t(in.looks[f])];
    look.ascent = fonts[size_t(font)].ascent;
    look.descent = fonts[size_t(font)].descent;
    look.underlineOffset = fonts[size_t(font)].underlineOffset;
    look.lineThickness = fonts[size_t(font)].lineThickness;
    words.looks.push_back(look);
    const int lookIndex = int(words.looks.size()) - 1;
    const int end = std::min(length, range.start + range.length);
    for (int at = std::max(0, range.start); at < end;) {
      if (words.pieces.empty()) words.pieces.reserve(size_t(length) / 3 + 4);
      WordLines::Piece piece;
      piece.start = at;
      piece.look = lookIndex;
      piece.ascent = fonts[size_t(font)].ascent;  // a shaped word's own, once shaped
      piece.descent = fonts[size_t(font)].descent;
      while (nextBox < in.boxWidths.size() && in.boxWidths[nextBox].first < at) ++nextBox;
      if (nextBox < in.boxWidths.size() && in.boxWidths[nextBox].first == at) {
        piece.length = 1;
        piece.width = in.boxWidths[nextBox].second;
      } else if (isLineFeed(text[at])) {
        piece.length = 1;
      } else {
        // A word: up to a space or line feed (boxes have formats of their
        // own), and the spaces after it, which need no shaping.
        int to = at;
        while (to < end && !isLineFeed(text[to]) && text[to] != u' ') ++to;
        piece.wordLength = to - at;
        while (to < end && text[to] == u' ') ++to;
        piece.length = to - at;
        piece.space = fonts[size_t(font)].space;
        const QStringView word = QStringView(text).mid(at, piece.wordLength);
        if (word.isEmpty())
          ;
        else if (std::shared_ptr<const ShapedPiece> found = cache.find(word, font))
          piece.shaped = std::move(found);
        else
          unshaped.push_back({words.pieces.size(), font});
      }
      at += piece.length;
      words.pieces.push_back(std::move(piece));
    }
  }
  if (words.pieces.empty() || words.pieces.back().start + words.pieces.back().length != length) return nullptr;
  if (!unshaped.empty()) {
    std::sort(unshaped.begin(), unshaped.end(), [](const Wanted& a, const Wanted& b) { return a.font < b.font; });
    for (size_t i = 0; i < unshaped.size();) {
      const int font = unshaped[i].font;
      QStringList texts;
      for (size_t j = i; j < unshaped.size() && unshaped[j].font == font; ++j) {
        const WordLines::Piece& p = words.pieces[unshaped[j].piece];
        const QString t = text.mid(p.start, p.wordLength);
        if (!texts.contains(t)) texts.append(t);
      }
      shapePieces(font, texts);
      for (; i < unshaped.size() && unshaped[i].font == font; ++i) {
        WordLines::Piece& p = words.pieces[unshaped[i].piece];
        p.shaped = cache.find(QStringView(text).mid(p.start, p.wordLength), font);
        if (!p.shaped) return nullptr;
      }
    }
  }
  qreal x = 0;
  for (WordLines::Piece& p : words.pieces) {
    p.x = x;
    if (p.shaped) {
      p.ascent = p.shaped->ascent;
      p.descent = p.shaped->descent;
    }
    if (!p.shaped && p.wordLength == 0 && p.space > 0) p.width = p.length * p.space;  // spaces only
    else if (p.shaped) p.width = p.shaped->width + (p.length - p.wordLength) * p.space;
    x += p.width;
  }
  // As Qt measures lines: each run of one format (up to a line feed) is as
  // high as its tallest glyph, on every line it reaches.
  const auto isFeed = [&](const WordLines::Piece& p) { return p.length == 1 && isLineFeed(text[p.start]); };
  for (size_t k = 0; k < words.pieces.size();) {
    size_t e = k;
    qreal ascent = 0, descent = 0;
    for (; e < words.pieces.size() && words.pieces[e].look == words.pieces[k].look && !isFeed(words.pieces[e]); ++e) {
      ascent = std::max(ascent, words.pieces[e].ascent);
      descent = std::max(descent, words.pieces[e].descent);
    }
    for (size_t j = k; j < e; ++j) {
      words.pieces[j].ascent = ascent;
      words.pieces[j].descent = descent;
    }
    k = std::max(e, k + 1);
  }

  // Lines: as many segments up to a break opportunity as fit, their trailing
  // spaces and line feed hanging past the width; a segment wider than a line
  // on its own is broken between graphemes.
  //
  // Opportunities: after each line feed (a break must come there) and each
  // run of spaces, and where the line breaking rules allow one inside a run
  // of other characters. Those rules look no further than such a run (what
  // they say at its start, after spaces, Qt overrules by breaking after the
  // spaces), and a run of ASCII letters and digits has none.
  std::vector<std::pair<int, bool>> breaks;  // a position and whether a break must come there
  breaks.reserve(size_t(length) / 4 + 2);
  for (int at = 0; at < length;) {
    if (isLineFeed(text[at])) {
      breaks.push_back({++at, true});
      continue;
    }
    if (isBreakingSpace(text[at])) {
      while (at < length && isBreakingSpace(text[at])) ++at;
      if (at < length && !isLineFeed(text[at])) breaks.push_back({at, false});
      continue;
    }
    int runEnd = at;
    bool plain = true;
    for (; runEnd < length && !isLineFeed(text[runEnd]) && !isBreakingSpace(text[runEnd]); ++runEnd)
      plain = plain && isAsciiLetterOrDigit(text[runEnd]);
    if (!plain && runEnd - at > 1) {
      unsigned char attributes[512];
      const qsizetype runLength = runEnd - at;
      QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.constData() + at, runLength,
                                 runLength <= qsizetype(sizeof attributes) ? attributes : nullptr,
                                 runLength <= qsizetype(sizeof attributes) ? qsizetype(sizeof attributes) : 0);
      for (qsizetype p = finder.toNextBoundary(); p > 0 && p < runLength; p = finder.toNextBoundary())
        breaks.push_back({at + int(p), false});
    }
    at = runEnd;
  }
  if (breaks.empty() || breaks.back().first != length) breaks.push_back({length, true});
  const auto hangsFrom = [&](int start, int end) {
    if (end > start && isLineFeed(text[end - 1])) --end;
    while (end > start && isBreakingSpace(text[end - 1])) --end;
    return end;
  };
  size_t nextBreak = 0;
  for (int start = 0; start < length;) {
    const qreal left = words.xAt(start);
    int end = -1;
    for (; nextBreak < breaks.size(); ++nextBreak) {
      const auto [position, must] = breaks[nextBreak];
      if (position <= start) continue;
      if (end >= 0 && words.xAt(hangsFrom(start, position)) - left > width) break;
      if (end < 0 && words.xAt(hangsFrom(start, position)) - left > width) {
        // Alone too wide: as many graphemes as fit, at least one.
        const int last = hangsFrom(start, position);
        int fit = -1;
        for (int g = start + 1; g <= last; ++g) {
          if (!words.validAt(g)) continue;
          if (words.xAt(g) - left > width) {
            if (fit < 0) fit = g;
            break;
          }
          fit = g;
        }
        end = fit < 0 ? position : fit;
        if (end == position) ++nextBreak;
        break;
      }
      end = position;
      if (must) {
        ++nextBreak;
        break;
      }
    }
    if (end <= start) end = length;
    WordLines::Line line;
    line.start = start;
    line.length = end - start;
    line.firstPiece = words.pieceAt(start);
    line.endPiece = words.pieceAt(end - 1) + 1;
    // The runs with text on the line before its trailing spaces, and its
    // line feed, give its height (all of them on a line of spaces only).
    const int textEnd = hangsFrom(start, end);
    for (int pass = 0; pass < 2 && line.ascent == 0 && line.descent == 0; ++pass)
      for (int k = line.firstPiece; k < line.endPiece; ++k) {
        const WordLines::Piece& p = words.pieces[size_t(k)];
        if (pass == 0 && p.start >= textEnd && !isFeed(p)) continue;
        line.ascent = std::max(line.ascent, p.ascent);
        line.descent = std::max(line.descent, p.descent);
      }
    line.textEnd = end == length && !isLineFeed(text[end - 1]) ? end : textEnd;
    line.natural = words.xAt(line.textEnd) - left;
    words.lines.push_back(line);
    start = end;
  }
  return block;
}

bool WordLines::validAt(int position) const {
  const Piece& piece = pieces[size_t(pieceAt(position))];
  const int offset = position - piece.start;
  return !piece.shaped || offset <= 0 || offset >= piece.wordLength || piece.shaped->cursorValid(offset);
}

qreal WordLines::xOnLine(const Line& line, int position) const {
  const qreal x = xAt(std::clamp(position, line.start, line.start + line.length)) - xAt(line.start);
  return std::min(x, std::max(line.natural, width));
}

int LaidOutBlock::textLength() const { return layout ? int(layout->text().size()) : int(words.text.size()); }

int LaidOutBlock::lineCount() const { return layout ? layout->lineCount() : int(words.lines.size()); }

int LaidOutBlock::lineStart(int line) const {
  return layout ? layout->lineAt(line).textStart() : words.lines[size_t(line)].start;
}

int LaidOutBlock::lineLength(int line) const {
  return layout ? layout->lineAt(line).textLength() : words.lines[size_t(line)].length;
}

qreal LaidOutBlock::lineY(int line) const { return layout ? layout->lineAt(line).y() : words.lines[size_t(line)].y; }

qreal LaidOutBlock::lineHeight(int line) const {
  return layout ? layout->lineAt(line).height() : words.lines[size_t(line)].height();
}

qreal LaidOutBlock::lineNaturalWidth(int line) const {
  return layout ? layout->lineAt(line).naturalTextWidth() : words.lines[size_t(line)].natural;
}

void LaidOutBlock::setLinePosition(int line, const QPointF& at) {
  if (layout)
    layout->lineAt(line).setPosition(at);
  else
    words.lines[size_t(line)].y = at.y();
}

qreal LaidOutBlock::cursorToX(int line, int position) const {
  if (layout) return layout->lineAt(line).cursorToX(position);
  return words.xOnLine(words.lines[size_t(line)], position);
}

int LaidOutBlock::xToCursor(int line, qreal x, QTextLine::CursorPosition how) const {
  if (layout) return layout->lineAt(line).xToCursor(x, how);
  const WordLines::Line& l = words.lines[size_t(line)];
  // As Qt's lines answer: past its text a line gives its end, but where
  // another line follows, the position before its last character (the end
  // is that line's start); nor does such a line give its end after a space
  // or line feed.
  const bool last = size_t(line) + 1 == words.lines.size();
  const int end = l.start + l.length;
  if (x <= 0 || end <= l.start) return l.start;
  // The position before the last character: a cursor's place, not inside it.
  const auto beforeLast = [&] {
    int p = end - 1;
    while (p > l.start && !words.validAt(p)) --p;
    return p;
  };
  if (x > words.xOnLine(l, l.textEnd)) return last ? end : beforeLast();
  const QChar final = words.text[end - 1];
  const int most = !last && (isBreakingSpace(final) || isLineFeed(final)) ? beforeLast() : end;
  int before = l.start;
  qreal beforeX = 0;
  for (int p = l.start + 1; p <= most; ++p) {
    if (!words.validAt(p)) continue;
    const qreal px = words.xOnLine(l, p);
    if (px > x) {
      if (how == QTextLine::CursorOnCharacter) return before;
      return x - beforeX <= px - x ? before : p;  // a point halfway goes before, as in Qt
    }
    before = p;
    beforeX = px;
  }
  return most;
}

void LaidOutBlock::draw(QPainter& painter, const QPointF& at, int selectionFrom, int selectionTo,
                        const QColor& selection) const {
  if (layout) {
    QList<QTextLayout::FormatRange> selections;
    if (selectionFrom < selectionTo && selectionTo > 0 && selectionFrom < textLength()) {
      QTextLayout::FormatRange r{selectionFrom, selectionTo - selectionFrom, {}};
      r.format.setBackground(selection);
      selections.append(r);
    }
    layout->draw(&painter, at, selections);
    return;
  }
  const QPen pen = painter.pen();
  for (size_t i = 0; i < words.lines.size(); ++i) {
    const WordLines::Line& line = words.lines[i];
    const qreal left = words.xAt(line.start), top = at.y() + line.y, height = line.height();
    const int lineEnd = line.start + line.length;
    const auto span = [&](int from, int to) {
      const qreal x1 = words.xOnLine(line, from), x2 = words.xOnLine(line, to);
      return QRectF(at.x() + x1, top, x2 - x1, height);
    };
    for (int k = line.firstPiece; k < line.endPiece; ++k) {
      const WordLines::Piece& piece = words.pieces[size_t(k)];
      const QBrush& background = words.looks[size_t(piece.look)].background;
      if (background.style() != Qt::NoBrush)
        painter.fillRect(span(std::max(piece.start, line.start), std::min(piece.start + piece.length, lineEnd)),
                         background);
    }
    // As Qt paints a selection: not under a line's trailing spaces.
    const int from = std::max(selectionFrom, line.start), to = std::min(selectionTo, line.textEnd);
    if (from < to) painter.fillRect(span(from, to), selection);
    const qreal baseline = top + line.ascent;
    for (int k = line.firstPiece; k < line.endPiece; ++k) {
      const WordLines::Piece& piece = words.pieces[size_t(k)];
      const WordLines::Look& look = words.looks[size_t(piece.look)];
      if (!piece.shaped || look.hidden) continue;
      const ShapedPiece& shaped = *piece.shaped;
      const int a = std::max(0, line.start - piece.start), b = std::min(piece.length, lineEnd - piece.start);
      if (a >= b) continue;
      const int wordEnd = std::min(b, piece.wordLength);
      QPointF origin(at.x() + piece.x - left, baseline - shaped.ascent);
      QList<QGlyphRun> runs;
      if (a >= wordEnd) {
        // Only spaces of it on this line.
      } else if (a == 0 && wordEnd == piece.wordLength) {
        runs = shaped.glyphs();
      } else {
        // A part of a piece broken across lines: its glyphs from where it was
        // shaped, moved to start at their origin (where decorations start).
        runs = shaped.glyphs(a, wordEnd);
        const qreal shift = shaped.cursorX(a);
        for (QGlyphRun& run : runs) {
          QList<QPointF> positions = run.positions();
          for (QPointF& p : positions) p.rx() -= shift;
          run.setPositions(positions);
        }
        origin.rx() += shift;
      }
      const QBrush ink = look.pen.style() == Qt::NoBrush ? pen.brush() : look.pen;
      painter.setPen(QPen(ink, 0));
      for (const QGlyphRun& run : runs) painter.drawGlyphRun(origin, run);
      if (look.underline || look.strikeOut) {
        // Under and through the part on this line, as Qt decorates a run:
        // the underline a whole pixel and a half below the baseline (within
        // the descent), the strike-out a third of the ascent above it.
        QPen line(ink, look.lineThickness);
        line.setCapStyle(Qt::FlatCap);
        painter.setPen(line);
        const qreal x1 = std::floor(at.x() + words.xAt(piece.start + a) - left);
        const qreal x2 = std::floor(at.x() + words.xAt(piece.start + b) - left);
        if (look.underline) {
          qreal offset = std::ceil(look.underlineOffset) + 0.5;
          if (look.underlineOffset <= look.descent) offset = std::min(offset, look.descent - 0.5);
          painter.drawLine(QLineF(x1, baseline + offset, x2, baseline + offset));
        }
        if (look.strikeOut) {
          const qreal y = baseline - look.ascent / 3;
          painter.drawLine(QLineF(x1, y, x2, y));
        }
      }
    }
  }
  painter.setPen(pen);
}

}  // namespace kit
