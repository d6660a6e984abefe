#pragma once
// The texts of a bubble, shaped when the bubble is laid out (or on their first
// paint) and drawn from their glyphs on every later frame.
//
// The colour emoji font decodes a glyph's bitmap each time text in it is
// shaped or measured, so emoji are shaped once per size and cluster and kept:
// the body text is laid out with a stand-in of the emoji's advance in place of
// each emoji, and the emoji are drawn over the stand-ins.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QVector>
#include <memory>

class QPainter;

namespace app {

// A text in one font, shaped on its first paint and kept as glyph runs.
struct PaintedLine {
  QString text;
  QFont font;
  qreal width = -1;      // the advance of the text when the caller measured it
  qreal wrapWidth = -1;  // word wrapped at this width when not negative
  bool isEmpty() const { return text.isEmpty(); }

  struct Shaped {
    QList<QGlyphRun> runs;  // relative to the text's top left
    QSizeF size;
  };
  const Shaped& shaped() const;

 private:
  mutable std::shared_ptr<const Shaped> _shaped;
};

// `width` is the text's advance when the caller has measured it already
// (negative: measured here).
PaintedLine paintedLine(const QString& text, const QFont& font, qreal width = -1);
// A line elided at the right to fit `width`.
PaintedLine elidedLine(const QString& text, const QFont& font, qreal width);
// Word wrapped to `width` (the deleted bubble's label).
PaintedLine wrappedLines(const QString& text, const QFont& font, qreal width);
// Draws `line` in `box` with its horizontal alignment, centred vertically
// (Qt::AlignTop: at the box's top).
void drawLine(QPainter& painter, const PaintedLine& line, const QRectF& box, Qt::Alignment alignment);

// The advance of an emoji text in `emojiFont`, remembered.
qreal emojiAdvance(const QFont& emojiFont, const QString& emoji);
// An emoji text shaped in `emojiFont`, remembered (for painting; its width is
// its advance).
PaintedLine emojiLine(const QFont& emojiFont, const QString& emoji);

// The body text of a bubble, laid out at a width.
struct BodyText {
  struct Emoji {
    int position = 0;  // the stand-in's position in the laid out text
    QString text;      // the emoji cluster
    PaintedLine glyphs;  // the cluster shaped in the emoji font
    QPointF topLeft;   // where the emoji is drawn, relative to the layout
  };
  std::shared_ptr<QTextLayout> layout;
  QVector<Emoji> emoji;
  qreal height = 0;
  qreal naturalWidth = 0;  // the widest line
};

// `emojiRanges` are the emoji clusters of `text` (start, length). Right to
// left every line ends at `width`: a body shown narrower is drawn from as
// much further left.
BodyText layOutBody(const QString& text, const QVector<QPair<int, int>>& emojiRanges, const QFont& bodyFont,
                    const QFont& emojiFont, qreal width, Qt::LayoutDirection direction);
void drawBody(QPainter& painter, const BodyText& body, const QPointF& at);

}  // namespace app
