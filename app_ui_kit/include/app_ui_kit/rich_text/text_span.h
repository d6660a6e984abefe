#pragma once
// A tree of styled text spans that one rich paragraph shows: text runs with
// their styles (merged from the root down), links with an optional tap, and
// embedded boxes (quotes, code blocks, tables, lists, rules, pills) that sit
// in the text as one character, centred on their line.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kit {

// Whether the text holds a right-to-left character or an explicit bidi mark
// (then its order depends on the whole paragraph).
bool holdsRightToLeft(QStringView text);
// The direction of the text's first strong character (none when it has none;
// text inside an isolate is passed over, as the bidi algorithm finds a
// paragraph's direction).
std::optional<Qt::LayoutDirection> firstStrongDirection(QStringView text);

// The text fonts that draw symbols whose default presentation is text (a
// ballot box, a small square) when the run's own font has no glyph for them:
// tried after the run's own family, ahead of its colour emoji families. Such
// a symbol followed by U+FE0F, or joined into an emoji sequence, stays with
// the emoji font. The application installs its platform's list at start-up;
// until then none is set and such symbols fall back as any character does.
QStringList textSymbolFontFamilies();
void setTextSymbolFontFamilies(const QStringList& families);

struct SpanStyle {
  std::optional<QColor> color;
  std::optional<qreal> fontSize;  // pixels
  std::optional<int> weight;      // 100 to 900
  std::optional<bool> italic;
  std::optional<bool> lineThrough;
  std::optional<bool> underline;
  std::optional<QColor> decorationColor;
  std::optional<QColor> background;
  QString family;
  std::optional<qreal> lineHeight;  // a factor of the font size

  // This style with what `over` sets put over it.
  SpanStyle merge(const SpanStyle& over) const;
  bool operator==(const SpanStyle&) const = default;
  // `base` with this style's font settings.
  QFont font(const QFont& base) const;
};

// A link's target and what a tap on it does (no tap: drawn, does nothing).
struct SpanLink {
  QString target;
  QString label;             // the text shown for it
  bool handWritten = false;  // written as a markdown link, not found in the text
  std::function<void(const SpanLink& link)> onTap;
  bool tappable() const { return !target.isEmpty() && bool(onTap); }
  void tap() const {
    if (tappable()) onTap(*this);
  }
};

// An embedded box, laid out by the paragraph that holds it.
class InlineBox {
 public:
  virtual ~InlineBox() = default;
  // Lays the box out for the paragraph's width and gives its size.
  virtual QSizeF layOut(qreal maxWidth, const QFont& baseFont) = 0;
  virtual QSizeF size() const = 0;
  // Paints at the box's top left, after layOut.
  virtual void paint(QPainter& painter, const QPointF& topLeft) const = 0;
  // The link under a point relative to the box's top left.
  virtual std::optional<SpanLink> linkAt(const QPointF&) const { return std::nullopt; }
  // The box's text as a selection reads it.
  virtual QString plainText() const = 0;
  // Whether the box paints the same picture until it is laid out again (not:
  // a picture in it may still load), so its paragraph's picture can be kept.
  virtual bool paintsSteadily() const { return true; }
  // The direction of the first strong character of the box's text, when a
  // paragraph takes its direction from its text (none: the box does not
  // decide it, as a user pill or a code block does not).
  virtual std::optional<Qt::LayoutDirection> textDirection() const { return std::nullopt; }
  // The direction of the line that holds the box, given before layOut: right
  // to left puts a box's start (a quote's bar, list markers, a table's first
  // column) at its right.
  void setDirection(Qt::LayoutDirection direction) { _direction = direction; }
  Qt::LayoutDirection direction() const { return _direction; }

 private:
  Qt::LayoutDirection _direction = Qt::LeftToRight;
};

struct TextSpan {
  QString text;
  SpanStyle style;
  std::vector<TextSpan> children;
  std::optional<SpanLink> link;  // applies to the text and children
  std::shared_ptr<InlineBox> box;  // stands in place of text
  // The span ends a block with a line feed (a gap after a paragraph, list or
  // quote): no line or glyph runs across it, so the paragraph may lay out the
  // text on each side apart and share each part with paragraphs showing it.
  bool endsBlock = false;

  static TextSpan ofText(QString text, SpanStyle style = {}) {
    TextSpan s;
    s.text = std::move(text);
    s.style = std::move(style);
    return s;
  }
  static TextSpan ofBox(std::shared_ptr<InlineBox> box) {
    TextSpan s;
    s.box = std::move(box);
    return s;
  }
  // The text of the span and its children in order, boxes as their text.
  QString plainText() const;
  // The direction of the first strong character in that text (a box's as it
  // gives it).
  std::optional<Qt::LayoutDirection> textDirection() const;
};

}  // namespace kit
