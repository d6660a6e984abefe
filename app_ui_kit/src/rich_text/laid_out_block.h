#pragma once
// A block of a rich paragraph laid out in lines: by QTextLayout, or from
// shaped words kept per thread (left-to-right text of simple scripts, where
// shaping each word alone draws what shaping the whole block draws). Both
// answer the same questions: lines, positions and painting.

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>
#include <QVector>
#include <memory>
#include <vector>

namespace kit {

// One word shaped in one font on its own, kept for every block that shows
// it in that font: its width and height, and (read from where it was shaped
// when first asked for: most words are only measured) its glyphs with their
// baseline at `ascent` below the top, the advance up to each position and
// which positions a cursor may take (grapheme boundaries).
class ShapedPiece {
 public:
  ShapedPiece(std::shared_ptr<const QTextLayout> source, int sourceLine);
  qreal width = 0;
  qreal ascent = 0, descent = 0;

  const QList<QGlyphRun>& glyphs() const;
  // The glyphs of the characters from `from` to `to`, placed as in the whole.
  QList<QGlyphRun> glyphs(int from, int to) const;
  qreal cursorX(int position) const;
  bool cursorValid(int position) const;

 private:
  void readDetails() const;
  std::shared_ptr<const QTextLayout> _source;
  int _line = 0, _start = 0, _length = 0;
  mutable bool _read = false;
  mutable QList<QGlyphRun> _glyphs;
  mutable std::vector<qreal> _cursorX;  // length + 1
  mutable std::vector<bool> _cursorValid;
};

// A block in lines of shaped words. Positions are in the block's text; x in
// the block laid out on one endless line (a line starts at the x of its
// first position).
struct WordLines {
  struct Look {  // what a run draws besides its glyphs
    QBrush pen;   // none: the painter's pen
    QBrush background;
    bool underline = false, strikeOut = false, hidden = false;
    // Its font's metrics for the decorations (a block may be drawn where
    // the fonts' table of the thread that laid it out is not at hand).
    qreal ascent = 0, descent = 0, underlineOffset = 0, lineThickness = 0;
  };
  // A word (shaped) and the spaces after it (each as wide as the font's).
  struct Piece {
    int start = 0, length = 0;
    int wordLength = 0;
    qreal x = 0, width = 0;
    qreal ascent = 0, descent = 0;
    qreal space = 0;                            // the advance of each space
    std::shared_ptr<const ShapedPiece> shaped;  // none: a line feed, a box or spaces only
    int look = 0;
  };
  struct Line {
    int start = 0, length = 0;
    qreal y = 0, ascent = 0, descent = 0, natural = 0;
    int firstPiece = 0, endPiece = 0;  // the pieces it shows (partly at its ends)
    // Where its text ends: before its trailing spaces and line feed, but
    // the last line of a block keeps its spaces (Qt counts them there).
    int textEnd = 0;
    qreal height() const;
  };
  std::vector<Piece> pieces;
  std::vector<Line> lines;
  std::vector<Look> looks;
  QString text;
  qreal width = 0;  // of the lines

  // Where a position stands on its line: trailing spaces that would reach
  // past the width end at the width, as Qt's lines do.
  qreal xOnLine(const Line& line, int position) const;

  qreal xAt(int position) const;  // on the endless line
  bool validAt(int position) const;  // a cursor may stand there (not inside a grapheme)
  int pieceAt(int position) const;
};

struct LaidOutBlock {
  std::shared_ptr<QTextLayout> layout;  // when Qt laid it out
  WordLines words;                      // else
  QVector<qreal> slotTops, slotHeights;  // one per line
  qreal height = 0;
  qreal natural = 0;

  int textLength() const;
  int lineCount() const;
  int lineStart(int line) const;
  int lineLength(int line) const;  // with its trailing spaces and line feed
  qreal lineY(int line) const;
  qreal lineHeight(int line) const;
  qreal lineNaturalWidth(int line) const;
  qreal cursorToX(int line, int position) const;
  int xToCursor(int line, qreal x, QTextLine::CursorPosition how) const;
  void setLinePosition(int line, const QPointF& at);
  // The block at `at`; the text between the selection's ends (in the block's
  // positions, either may lie outside it) over `selection`.
  void draw(QPainter& painter, const QPointF& at, int selectionFrom, int selectionTo, const QColor& selection) const;
};

// The block in shaped words, or none where Qt must lay it out: text of
// right-to-left, complex or unlisted scripts, tabs, soft hyphens, bidi
// controls, a run whose underline differs in colour from its text.
// `fonts[i]` is the font that shapes `formats[i]` (none: Qt lays it out);
// boxes are one character each, as wide as given, not drawn.
struct WordLayoutInput {
  const QString& text;
  const QList<QTextLayout::FormatRange>& formats;
  const QVector<int>& fonts;  // per format, ids from shapingFontId()
  const QVector<int>& looks;  // per format, ids from wordLookId()
  const QVector<QPair<int, qreal>>& boxWidths;
  bool endsAtBreak;
};
std::shared_ptr<LaidOutBlock> layOutInWords(const WordLayoutInput& in, qreal width);

// The ids below are the thread's own: a paragraph flattened on one thread
// and laid out on another is laid out by Qt.
const void* wordLayoutThread();

// An id per distinct look of a run (its decorations' font set apart).
int wordLookId(const WordLines::Look& look);

// An id per distinct font for the shaped words kept per thread (-1 for a
// font that cannot be shaped in words).
int shapingFontId(const QFont& font);

}  // namespace kit
