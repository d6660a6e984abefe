/*
 * Turns block-level message content into boxes that a paragraph can set in its text as single
 * characters. The content is given at construction and has no setter; layOut is the one non-const
 * override, so what depends on the width is settled there, and size, paint and linkAt go by the
 * last call. The direction has to be set before layOut, and painting comes after it. Spans inside
 * a box can hold further boxes, so the same calls nest as deep as the content does.
 */
#pragma once
// The embedded boxes of message text: a quote (bar and fill round a nested
// paragraph), a code block, a rule, a list (marker and body per row) and a
// table. Text inside a box is laid out by paragraphs of its own.

#include <QColor>
#include <QVector>
#include <memory>

#include "app_ui_kit/rich_text/rich_paragraph.h"

namespace kit {

class QuoteBox : public InlineBox {
 public:
  QuoteBox(QColor bar, QColor fill, TextSpan content) : _bar(bar), _fill(fill), _content(std::move(content)) {}
  const QColor& barColor() const { return _bar; }
  const QColor& fillColor() const { return _fill; }
  const TextSpan& content() const { return _content; }

  QSizeF layOut(qreal maxWidth, const QFont& baseFont) override;
  QSizeF size() const override { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const override;
  std::optional<SpanLink> linkAt(const QPointF& local) const override;
  QString plainText() const override { return _content.plainText(); }
  // Read from the spans, not from the laid out paragraph, because the direction must be known
  // before layOut can run.
  std::optional<Qt::LayoutDirection> textDirection() const override { return _content.textDirection(); }
  // Before the first layOut there is no paragraph and the answer is true. After it the nested
  // paragraph decides, so one unsteady box deep inside keeps the pictures of the paragraphs around
  // it from being reused.
  bool paintsSteadily() const override { return !_paragraph || _paragraph->paintsSteadily(); }

 private:
  QColor _bar, _fill;
  TextSpan _content;
  // Null until a layout creates it. Sole ownership also makes the box non-copyable: copies of a
  // span share one box through its shared_ptr, and with it the width it was last laid out for.
  std::unique_ptr<RichParagraph> _paragraph;
  QSizeF _size;
};

// Keeps the base class's linkAt, textDirection and paintsSteadily: code yields no links, does not
// decide its paragraph's direction and counts as steady.
class CodeBlockBox : public InlineBox {
 public:
  CodeBlockBox(QColor text, QColor background, QString code, SpanStyle base)
      : _text(text), _background(background), _code(std::move(code)), _base(std::move(base)) {}
  const QString& code() const { return _code; }
  const QColor& textColor() const { return _text; }
  const QColor& background() const { return _background; }

  QSizeF layOut(qreal maxWidth, const QFont& baseFont) override;
  QSizeF size() const override { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const override;
  QString plainText() const override { return _code; }

 private:
  QColor _text, _background;
  QString _code;
  SpanStyle _base;
  std::unique_ptr<RichParagraph> _paragraph;
  QSizeF _size;
};

// A full-width line with space above and below.
class RuleBox : public InlineBox {
 public:
  RuleBox(QColor color, qreal thickness, qreal margin) : _color(color), _thickness(thickness), _margin(margin) {}
  const QColor& color() const { return _color; }

  QSizeF layOut(qreal maxWidth, const QFont&) override {
    // Takes the whole width offered and ignores the font, so the height is the same at any text
    // size: thickness 1 with margin 8 gives 1 + 2 * 8 = 17.
    _size = QSizeF(maxWidth, _thickness + 2 * _margin);
    return _size;
  }
  QSizeF size() const override { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const override;
  QString plainText() const override { return QString(); }

 private:
  QColor _color;
  qreal _thickness, _margin;
  QSizeF _size;
};

class ListBox : public InlineBox {
 public:
  struct Row {
    QString marker;        // empty: no marker box (task items)
    qreal markerWidth = 0;
    bool markerAtEnd = false;  // numbers are aligned to the end of their box
    SpanStyle markerStyle;
    std::vector<TextSpan> body;  // stacked parts; a nested list is a box span
  };
  explicit ListBox(std::vector<Row> rows) : _rows(std::move(rows)) {}
  const std::vector<Row>& rows() const { return _rows; }

  QSizeF layOut(qreal maxWidth, const QFont& baseFont) override;
  QSizeF size() const override { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const override;
  std::optional<SpanLink> linkAt(const QPointF& local) const override;
  QString plainText() const override;
  std::optional<Qt::LayoutDirection> textDirection() const override;
  bool paintsSteadily() const override;

 private:
  struct Part {
    std::unique_ptr<RichParagraph> paragraph;
    QPointF at;
  };
  std::vector<Row> _rows;
  // One flat list for the whole box: an entry has its own position but does not say which row it
  // came from.
  std::vector<Part> _parts;
  // Held as shared and const, unlike the body parts: a marker's paragraph may have other owners,
  // so it cannot be laid out again or fitted through this pointer.
  std::vector<std::pair<std::shared_ptr<const RichParagraph>, QPointF>> _markers;
  QSizeF _size;
};

class TableBox : public InlineBox {
 public:
  enum class Align { start, left, center, right };
  TableBox(std::vector<TextSpan> header, std::vector<std::vector<TextSpan>> rows, std::vector<Align> alignments,
           QColor border, QColor headerFill)
      : _header(std::move(header)), _rows(std::move(rows)), _align(std::move(alignments)), _border(border),
        _headerFill(headerFill) {}
  const std::vector<TextSpan>& header() const { return _header; }
  const std::vector<std::vector<TextSpan>>& rows() const { return _rows; }
  const std::vector<Align>& alignments() const { return _align; }
  // The alignments alone set the count: with three alignments and a header of two cells it is
  // still 3.
  int columnCount() const { return int(_align.size()); }
  const QColor& borderColor() const { return _border; }
  const QColor& headerFill() const { return _headerFill; }

  QSizeF layOut(qreal maxWidth, const QFont& baseFont) override;
  QSizeF size() const override { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const override;
  std::optional<SpanLink> linkAt(const QPointF& local) const override;
  QString plainText() const override;
  std::optional<Qt::LayoutDirection> textDirection() const override;
  bool paintsSteadily() const override;

 private:
  struct LaidCell {
    std::unique_ptr<RichParagraph> paragraph;
    QRectF rect;
    QPointF at;
  };
  std::vector<TextSpan> _header;  // empty: no header row
  std::vector<std::vector<TextSpan>> _rows;
  std::vector<Align> _align;  // one per column
  QColor _border, _headerFill;
  std::vector<LaidCell> _cells;
  std::vector<qreal> _rowBottoms;
  qreal _headerBottom = 0;
  QSizeF _size;
};

}  // namespace kit
