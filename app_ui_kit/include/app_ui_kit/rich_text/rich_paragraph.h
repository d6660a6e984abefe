#pragma once
// One paragraph of a span tree laid out with QTextLayout: each span's style
// becomes a format range, each embedded box one character as wide as the box,
// its line made as high as the box and the box centred on it.

#include <QList>
#include <QTextLayout>
#include <QVector>
#include <memory>

#include "app_ui_kit/rich_text/text_span.h"

namespace kit {

// The flat form of a span tree: the text (line feeds as line separators, a
// box as U+FFFC), the format ranges of its styled runs, link and box ranges.
struct FlatText {
  struct Link {
    int start = 0;
    int length = 0;
    SpanLink link;
  };
  struct Box {
    int position = 0;
    std::shared_ptr<InlineBox> box;
  };
  QString text;
  QList<QTextLayout::FormatRange> formats;
  QVector<int> formatFonts;  // the id of the font that shapes each format's words
  QVector<int> formatLooks;  // and of what the word layout draws besides glyphs (-1: Qt draws it)
  const void* wordsThread = nullptr;  // the thread those ids belong to
  QVector<Link> links;
  QVector<Box> boxes;
  // Line feeds that stand alone in their span: a line that holds only one
  // of them is as high as its own font (gap lines of a smaller size).
  QVector<QPair<int, qreal>> lineFeedHeights;
  // Where a block starts after a span that ends one, in order.
  QVector<int> blockStarts;
};
FlatText flattenSpans(const TextSpan& root, const QFont& baseFont);

// Positions in a laid out text: the one nearest to a point (above the first
// line: 0, below the last: the end), and the rectangles that cover the text
// between two positions, one per line (relative to the layout's origin).
int textPositionAt(const QTextLayout& layout, const QPointF& local);
QVector<QRectF> textRangeRects(const QTextLayout& layout, int from, int to);

// Blocks of left-to-right text in simple scripts are laid out from words
// shaped once per font and kept per thread; off, Qt lays out every block
// (to compare the two).
void setWordLayoutEnabled(bool enabled);
bool wordLayoutEnabled();

struct LaidOutBlock;

class RichParagraph {
 public:
  // Qt::LayoutDirectionAuto: each block (a message's paragraph, heading,
  // list, quote or table) runs in the direction of its own first strong
  // character, a block without one in that of the paragraph's first. A given
  // direction is every block's. Right-to-left lines end at the right edge.
  RichParagraph(TextSpan root, QFont baseFont, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

  // Lays the paragraph out at `width`; size() and paint() use the last layout.
  void layOut(qreal width);
  // Shows the laid out paragraph `width` wide (at least its natural width):
  // as a box that shrinks to its text does, right-to-left lines then end at
  // that right edge; lines break where they did. A paragraph without
  // right-to-left lines stays as it was laid out.
  void fitTo(qreal width);
  qreal heightForWidth(qreal width) {
    layOut(width);
    return _size.height();
  }
  QSizeF size() const { return _size; }
  qreal naturalWidth() const { return _natural; }

  // Paints with the painter's pen for runs without a colour.
  void paint(QPainter& painter, const QPointF& at) const;
  // Paints the same pixels as paint(), over a backdrop that is `backdrop`
  // (opaque) wherever the paragraph draws: from its picture kept in the
  // thread's PaintedTextCache once it has been painted. Paints directly while
  // a box in it does not paint steadily.
  void paintOnBackdrop(QPainter& painter, const QPointF& at, const QColor& backdrop) const;
  bool paintsSteadily() const;
  // The link under a point relative to the paragraph's top left.
  std::optional<SpanLink> linkAt(const QPointF& local) const;
  // The text as a selection reads it (boxes as their text, line feeds).
  QString plainText() const { return _root.plainText(); }
  const TextSpan& root() const { return _root; }

  // Selection by positions in the flat text (0 to its length): the position
  // nearest to a point (above the first line: 0, below the last: the end),
  // and the text between two positions as a selection reads it (a box as its
  // text, line separators as line feeds).
  int positionAt(const QPointF& local) const;
  int textLength() const { return int(_flat.text.size()); }
  QString textBetween(int from, int to) const;
  // The selected range is painted in `color` under its text.
  void setSelection(int anchor, int position, const QColor& color);
  void clearSelection() { _selection = {}; }
  bool hasSelection() const { return _selection.from != _selection.to; }
  QVector<QRectF> selectionRects(int from, int to) const;
  QString selectedText() const { return textBetween(_selection.from, _selection.to); }

 private:
  TextSpan _root;
  QFont _font;
  Qt::LayoutDirection _direction;
  FlatText _flat;
  // The text in blocks laid out apart, each a bidi paragraph of its own, when
  // the direction follows each block's text, or where that draws the same
  // (left to right text without right-to-left characters); else one block.
  // Each is shared by paragraphs that lay out the same block at the same width.
  struct Block {
    int start = 0;  // in the flat text
    qreal top = 0;
    qreal left = 0;  // where its layout's left edge stands (fitTo moves right-to-left blocks)
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int end = 0;
    std::shared_ptr<const LaidOutBlock> laid;
  };
  // The blocks' starts and directions for a layout.
  QVector<QPair<int, Qt::LayoutDirection>> blockDirections() const;
  std::vector<Block> _blocks;
  bool _rightToLeft = false;  // a block runs right to left
  bool _fitted = false;       // fitTo moved blocks since the layout
  QVector<QPointF> _boxAt;  // the top left of each box
  QSizeF _size;
  qreal _natural = 0;
  quint64 _revision = 0;  // new for each layout: names the picture it paints
  struct Selection {
    int from = 0, to = 0;
    QColor color;
  } _selection;
};

}  // namespace kit
